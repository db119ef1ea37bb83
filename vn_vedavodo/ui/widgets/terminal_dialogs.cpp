/*
 * Builds the dialogs for setting up, testing and deleting card terminals and for changing a port
 * number. The two form dialogs work in a loop: an editor's change goes into a working copy, then
 * _redraw() configures the editors and the confirming button from that copy, so what is shown and
 * whether it can be saved come from one state. Their openFor() functions hand the copy to a
 * callback, or no value after a cancel. The test dialog stays open while its actions run, and
 * follows a payment by looking it up again whenever the transaction service reports a change.
 */
#include "ui/widgets/terminal_dialogs.h"

#include "core/l10n/locale_formats.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/editable_binaryfield.h"
#include "ui/widgets/editable_combofield.h"
#include "ui/widgets/editable_textfield.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace vn_vedavodo {

using vn_easyzvt::EasyZvtCom;
using vn_easyzvt::EasyZvtTyp;
using InputFilter = EditableTextField::InputFilter;

namespace {

// The terminal form's table is never narrower than this.
constexpr int minimumTableWidth = 560;

const QColor blue(app_colors::accentBlue);
const QColor green(app_colors::statusGreen);
const QColor red(app_colors::statusRed);

// The number in `text`, when it is one.
std::optional<qint64> numberIn(const QString& text) {
    // `ok` ends up false for empty text, for text that is no whole number and for values beyond 64
    // bits. Callers can then tell "no number" from a real 0.
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

// --- EcTerminalFormDialogWidget

EcTerminalFormDialogWidget::EcTerminalFormDialogWidget(EcTerminal terminal, const QString& title,
                                                       const QString& saveText, QWidget* parent,
                                                       Purpose purpose)
    : QDialog(parent)
    , _terminal(std::move(terminal))
    , _originalDataHash(0)
    , _driverFollowsConnection(purpose == Purpose::create)
    , _creating(purpose == Purpose::create) {
    // Comes before the hash is taken and the editors are filled, so the driver derived for a new
    // terminal counts as part of its starting state. An edited terminal keeps its stored driver,
    // because the call returns at once for it.
    _followConnection();
    _originalDataHash = _terminal.dataHashCode();
    QVBoxLayout* column = setUpDialogFrame(this, QStringLiteral("terminalFormDialog"));
    column->addWidget(dialogText(title, TextRole::titleLarge, QStringLiteral("terminalFormTitle"), this));

    // The table only lays out pairs of label and editor. Selection, item editing and focus are
    // switched off below, so that clicks and the keyboard act on the editors in the second column
    // and not on table cells.
    _table = new QTableWidget(rowCount, 2, this);
    _table->setObjectName(QStringLiteral("terminalFormTable"));
    _table->setHorizontalHeaderLabels({QString(), QString()});
    _table->horizontalHeader()->hide();
    _table->verticalHeader()->hide();
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setFocusPolicy(Qt::NoFocus);
    _table->setShowGrid(false);
    _table->setStyleSheet(QStringLiteral("QTableWidget { border: none; }"
                                         " QTableWidget::item { border-bottom: 1px solid %1; }")
                              .arg(QColor(app_colors::divider).name()));
    _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _table->verticalHeader()->setDefaultSectionSize(44);
    // No scrolling is needed vertically because _redraw() fixes the table's height to the rows it
    // shows, and the end of this constructor sets a minimum width that fits both columns.
    _table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto textField = [](const QString& name) {
        // Created without a parent: setCellWidget() below hands the editor over to the table, and
        // the two serial port editors belong to the row widget that holds them.
        auto* field = new EditableTextField({});
        field->setObjectName(QStringLiteral("terminalField_") + name);
        return field;
    };
    _name = textField(QStringLiteral("name"));
    _com = new EditableComboField({});
    _com->setObjectName(QStringLiteral("terminalField_com"));
    _comSpeed = textField(QStringLiteral("comSpeed"));
    _comStop = textField(QStringLiteral("comStop"));
    _serialPortChoice = new EditableComboField({});
    _serialPortChoice->setObjectName(QStringLiteral("terminalField_serialPortChoice"));
    _serialPort = textField(QStringLiteral("serialPort"));
    _serialPort->setPlaceholderText(uiTexts().terminalSerialPortPath());
    // The two lists are filled in step, so one index serves both: _serialPortChoiceConfig() shows
    // the name and stores the location. A port "/dev/ttyUSB0" described as "USB Serial" is listed
    // as "/dev/ttyUSB0 (USB Serial)". The ports are read once, when the dialog is built, so a
    // device plugged in later is not listed.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        _listedPorts.append(info.systemLocation());
        _listedPortNames.append(info.description().isEmpty() ? info.systemLocation()
                                                             : info.systemLocation() + QStringLiteral(" (") +
                                                                   info.description() + QLatin1Char(')'));
    }
    // A stored port that is not among the listed ones, such as an adapter now unplugged, counts as
    // a typed path. The drop-down then shows the own-path entry and the stored value is kept.
    _ownSerialPort = !_terminal.serialPort.isEmpty() && !_listedPorts.contains(_terminal.serialPort);
    // The drop-down and, next to it, the port or path itself.
    auto* serialPortRow = new QWidget;
    serialPortRow->setObjectName(QStringLiteral("terminalField_serialPortRow"));
    auto* serialPortLayout = new QHBoxLayout(serialPortRow);
    serialPortLayout->setContentsMargins(0, 0, 0, 0);
    serialPortLayout->addWidget(_serialPortChoice);
    serialPortLayout->addWidget(_serialPort, 1);
    _ip = textField(QStringLiteral("ip"));
    _port = textField(QStringLiteral("port"));
    _typ = new EditableComboField({});
    _typ->setObjectName(QStringLiteral("terminalField_typ"));
    _password = textField(QStringLiteral("password"));
    _kasseNr = textField(QStringLiteral("kasseNr"));
    _kasseDruck = new EditableBinaryField({});
    _kasseDruck->setObjectName(QStringLiteral("terminalField_kasseDruck"));
    _driver = new EditableComboField({});
    _driver->setObjectName(QStringLiteral("terminalField_driver"));
    _charset = new EditableComboField({});
    _charset->setObjectName(QStringLiteral("terminalField_charset"));

    const AppLocalizations& labels = uiTexts();
    // The position in this array is the table row. The order must agree with typRow, by which
    // _redraw() hides the terminal type, so a row added or moved here may need that constant and
    // rowCount changed too.
    const std::array<std::pair<QString, QWidget*>, rowCount> rows{{
        {labels.terminalFieldName(), _name},
        {labels.terminalFieldConnection(), _com},
        {labels.terminalFieldComSpeed(), _comSpeed},
        {labels.terminalFieldComStop(), _comStop},
        {labels.terminalSerialPortLabel(), serialPortRow},
        {labels.terminalFieldIp(), _ip},
        {labels.terminalFieldPort(), _port},
        {labels.terminalFieldTyp(), _typ},
        {labels.terminalFieldPassword(), _password},
        {labels.terminalFieldKasseNr(), _kasseNr},
        {labels.terminalFieldKasseDruck(), _kasseDruck},
        {labels.terminalDriverLabel(), _driver},
        {labels.terminalCharsetLabel(), _charset},
    }};
    for (int row = 0; row < rowCount; ++row) {
        const auto& [label, editor] = rows.at(static_cast<std::size_t>(row));
        auto* item = new QTableWidgetItem(label);
        item->setFlags(Qt::ItemIsEnabled);
        _table->setItem(row, 0, item);
        _table->setCellWidget(row, 1, editor);
    }
    column->addWidget(_table);
    // Each says why Save stays off (red), or what staff should look at (orange).
    const auto problemLine = [this, column](const QString& text, const QString& name, QRgb colour) {
        QLabel* line = dialogText(text, TextRole::bodyMedium, name, this);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(colour).name()));
        // Keeps a long message from asking for more width than the table's minimum. Whether a line
        // is visible at all is decided in _redraw(), which runs before this constructor ends.
        line->setMaximumWidth(minimumTableWidth);
        column->addWidget(line);
        return line;
    };
    _hostError = problemLine(labels.terminalHostInvalid(), QStringLiteral("terminalFormHostError"),
                             app_colors::statusRed);
    _portError = problemLine(labels.terminalsPortOutOfRange(), QStringLiteral("terminalFormPortError"),
                             app_colors::statusRed);
    _passwordError = problemLine(labels.terminalPasswordInvalid(),
                                 QStringLiteral("terminalFormPasswordError"), app_colors::statusRed);
    _driverError = problemLine(labels.terminalZvtNeedsNetwork(), QStringLiteral("terminalFormDriverError"),
                               app_colors::statusRed);
    _kasseNrWarning =
        problemLine(QString(), QStringLiteral("terminalFormKasseNrWarning"), app_colors::statusOrange);

    // The text fields show the values the dialog opened with; later draws keep what they show.
    _name->setText(_terminal.name);
    _comSpeed->setText(QString::number(_terminal.comSpeed));
    _comStop->setText(QString::number(_terminal.comStop));
    _serialPort->setText(_terminal.serialPort);
    _ip->setText(_terminal.ip);
    _port->setText(QString::number(_terminal.port));
    _password->setText(_terminal.password);
    _kasseNr->setText(QString::number(_terminal.kasseNr));

    _cancel = dialogButton(
        uiTexts().buttonCancel(), [this] { reject(); }, blue, QStringLiteral("terminalFormCancel"), this);
    // The button starts without an action. _redraw() gives it accept() and sets whether it is
    // enabled, and does so again after each change to the terminal.
    _save = dialogButton(saveText, {}, green, QStringLiteral("terminalFormSave"), this);
    column->addLayout(endAlignedRow({_cancel, _save}));
    _redraw();

    // Once the editors hold their entries, the value column gets the width the widest of them
    // needs: the drop-downs show their longest entry (a terminal type's full name) in full.
    int valueWidth = 0;
    for (int row = 0; row < rowCount; ++row) {
        QWidget* editor = _table->cellWidget(row, 1);
        // Style sheet fonts and padding take effect when a widget is polished, which otherwise
        // happens only on first showing. Without this call sizeHint() could measure the unstyled
        // editor and the column would come out too narrow.
        editor->ensurePolished();
        valueWidth = std::max(valueWidth, editor->sizeHint().width());
    }
    _table->resizeColumnToContents(0);
    const int labelWidth = _table->columnWidth(0);
    // The frame counts twice, for the left and the right edge. With labels 180 wide, a widest
    // editor of 420 and no frame, the minimum becomes 600; with a widest editor of 300 the sum is
    // 480 and the lower limit of 560 applies.
    _table->setMinimumWidth(std::max(minimumTableWidth, labelWidth + valueWidth + 2 * _table->frameWidth()));
}

EcTerminalFormDialogWidget* EcTerminalFormDialogWidget::openFor(QWidget* parent, EcTerminal terminal,
                                                                const QString& title, const QString& saveText,
                                                                Done done, Purpose purpose,
                                                                QList<EcTerminal> others) {
    auto* dialog = new EcTerminalFormDialogWidget(std::move(terminal), title, saveText, parent, purpose);
    // The constructor has already drawn the form without the other terminals, so this call draws
    // it again and the register number warning can appear from the start.
    dialog->setOtherTerminals(std::move(others));
    return openDialog(dialog, parent,
                      [done = std::move(done)](EcTerminalFormDialogWidget& dialog, bool accepted) {
                          // The terminal is read only now, at closing, so it carries the edits
                          // made up to then. A cancelled dialog reports nullopt, which a caller
                          // must tell apart from an accepted terminal; an empty callback is
                          // allowed.
                          if (done)
                              done(accepted ? std::optional<EcTerminal>(dialog.terminal()) : std::nullopt);
                      });
}

void EcTerminalFormDialogWidget::_followConnection() {
    // A new terminal takes ZVT wherever its connection has a ZVT link, and is simulated elsewhere.
    if (!_driverFollowsConnection)
        return;
    // The check looks at the driver stored in the terminal, so ZVT has to be set first and is
    // taken back if the check finds no link for it. Starting from ZVT each time also lets a new
    // terminal return to it when the connection is switched back.
    _terminal.driver = CardDriver::zvt;
    if (checkEcTerminal(_terminal).driverWithoutLink)
        _terminal.driver = CardDriver::simulated;
}

void EcTerminalFormDialogWidget::setOtherTerminals(QList<EcTerminal> others) {
    _others = std::move(others);
    _redraw();
}

QStringList EcTerminalFormDialogWidget::sameRegisterNumber() const {
    QStringList names;
    for (const EcTerminal& other : _others) {
        // The terminal's own id is skipped, or an edited terminal would clash with its stored
        // self. With register number 3 here and others A (3), B (4) and C (3), the result is A and
        // C. The result feeds a warning only; canSave() does not ask for it.
        if (other.terminalId != _terminal.terminalId && other.kasseNr == _terminal.kasseNr)
            names.append(other.name);
    }
    return names;
}

bool EcTerminalFormDialogWidget::addressOk() const {
    // The address counts only for a LAN connection. A half-typed address left behind before
    // switching to COM, where its field is disabled, therefore does not block saving.
    return _terminal.com != EasyZvtCom::LAN || isTerminalAddress(_terminal.ip);
}

bool EcTerminalFormDialogWidget::passwordOk() const {
    // A simulated terminal passes its password to easyZVT as it is; only the ZVT client needs six
    // digits, and it cannot register without them.
    return _terminal.driver != CardDriver::zvt || isZvtPassword(_terminal.password);
}

bool EcTerminalFormDialogWidget::portInRange() const {
    // The range rule lives in checkEcTerminal(), which canSave() consults as well, so the red line
    // and the Save button judge the port from the same check.
    return checkEcTerminal(_terminal).portOk;
}

bool EcTerminalFormDialogWidget::driverFitsConnection() const {
    return !checkEcTerminal(_terminal).driverWithoutLink;
}

EditableComboField::Config EcTerminalFormDialogWidget::_serialPortChoiceConfig() {
    const AppLocalizations& texts = uiTexts();
    // Entry 0 stands for no port chosen yet, the listed ports follow in the order of _listedPorts,
    // and the entry for a typed path comes last. The index arithmetic below depends on this order.
    QList<EditableComboField::Entry> entries{{QString(), texts.terminalSerialPortSearch()}};
    for (const QString& name : std::as_const(_listedPortNames))
        entries.append({QString(), name});
    // Taken before the last entry is appended, so it is that entry's index: with two listed ports
    // the list holds three entries at this point and the typed path becomes number 3.
    const int own = static_cast<int>(entries.size());
    entries.append({QString(), texts.terminalSerialPortPath()});
    const qsizetype listed = _listedPorts.indexOf(_terminal.serialPort);
    // The flag is tested first, so that the own-path entry stays selected right after staff pick
    // it, even while the path is empty or still names a listed port. Otherwise an empty port
    // selects entry 0, and a port at position 1 of the list selects entry 2.
    const int index = _ownSerialPort                   ? own
                      : _terminal.serialPort.isEmpty() ? 0
                      : listed >= 0                    ? static_cast<int>(listed) + 1
                                                       : own;
    return {index, entries, true,
            [this, own](int chosen) {
                _ownSerialPort = chosen == own;
                if (!_ownSerialPort) {
                    // Undoes the shift by one: choice 2 takes the port at position 1. Choice 0, or
                    // a negative index for no selection, clears the port, and value() yields an
                    // empty string for a position outside the list.
                    _terminal.serialPort =
                        chosen <= 0 ? QString() : _listedPorts.value(static_cast<qsizetype>(chosen) - 1);
                    // A redraw leaves the text a field already shows, so the path field has to be
                    // given the chosen port explicitly.
                    _serialPort->setText(_terminal.serialPort);
                } else {
                    // Picking the own-path entry changes no value: the port set so far stays as a
                    // starting point and the cursor moves to the field where it can be edited.
                    _serialPort->setFocus();
                }
                _redraw();
            },
            _terminal.com == EasyZvtCom::COM};
}

bool EcTerminalFormDialogWidget::canSave() const {
    // (The hash alone cannot tell a new terminal's changes: switching to COM also switches its
    // driver, and the two changes cancel out in the hash.)
    const EcTerminalCheck check = checkEcTerminal(_terminal);
    // A new terminal may be saved just as it was offered, while an edited one needs a hash that
    // differs from the one taken at opening. Changing a name and then typing the old one back
    // turns Save off again. The other conditions hold for both kinds.
    return check.usable() && !check.driverWithoutLink && addressOk() && passwordOk() &&
           (_creating || _terminal.dataHashCode() != _originalDataHash);
}

// Shared by the number fields through a pointer to the member. Empty text stores `emptyValue` when
// there is one and otherwise keeps the last number: clearing the speed field, which passes 0,
// turns 9600 into 0, while clearing the register number, which passes nullopt, leaves a 5 in
// place. Text that does not fit into 64 bits changes nothing.
void EcTerminalFormDialogWidget::_setNumber(qint64 EcTerminal::*field, const QString& text,
                                            std::optional<qint64> emptyValue) {
    if (text.isEmpty()) {
        if (emptyValue)
            _terminal.*field = *emptyValue;
        return;
    }
    if (const std::optional<qint64> number = numberIn(text))
        _terminal.*field = *number;
}

void EcTerminalFormDialogWidget::_redraw() {
    // Decides which half of the connection fields is enabled: address and port for LAN, speed,
    // stop bits and serial port otherwise. The values of the disabled half stay in the terminal,
    // so switching back and forth loses no entry.
    const bool lan = _terminal.com == EasyZvtCom::LAN;
    // Every commit changes the terminal and draws the dialog again.
    auto commit = [this](std::function<void(const QString&)> change) {
        // The returned function is called long after this method has ended, so it owns `change`
        // and captures nothing local by reference. The change is applied before the redraw, which
        // reads the terminal afresh.
        return [this, change = std::move(change)](const QString& text) {
            change(text);
            _redraw();
        };
    };
    auto number = [this, commit](qint64 EcTerminal::*field, std::optional<qint64> emptyValue) {
        return commit(
            [this, field, emptyValue](const QString& text) { _setNumber(field, text, emptyValue); });
    };
    const auto digits = InputFilter::digitsOnly;
    // Every text field of the dialog has the outline of a form field, and Save takes what it
    // shows even before the focus leaves it.
    const auto live = [](EditableTextField::Config config) {
        config.decorated = true;
        config.commitWhileTyping = true;
        return config;
    };
    _name->configure(live({_terminal.name, commit([this](const QString& text) { _terminal.name = text; })}));
    const AppLocalizations& texts = uiTexts();
    // The stored codes "LAN" and "COM" with the kind of connection in staff's language.
    _com->configure({_terminal.com.index(),
                     {{EasyZvtCom(EasyZvtCom::LAN).value(), texts.terminalComLan()},
                      {EasyZvtCom(EasyZvtCom::COM).value(), texts.terminalComSerial()}},
                     false,
                     [this](int index) {
                         // The entries above must be in the order of EasyZvtCom::values(), since
                         // the list index picks the value directly. The test keeps -1, which means
                         // no selection, and positions past the end out of that array.
                         if (index < 0 || index >= static_cast<int>(EasyZvtCom::count))
                             return;
                         _terminal.com = EasyZvtCom::values()[static_cast<std::size_t>(index)];
                         // Has to come between the new connection and the redraw: the driver list,
                         // its error line and the hidden type row are all drawn from the driver
                         // that this call may change.
                         _followConnection();
                         _redraw();
                     }});
    _comSpeed->configure(
        live({QString::number(_terminal.comSpeed), number(&EcTerminal::comSpeed, 0), digits, !lan}));
    _comStop->configure(
        live({QString::number(_terminal.comStop), number(&EcTerminal::comStop, 0), digits, !lan}));
    _serialPortChoice->configure(_serialPortChoiceConfig());
    _serialPort->configure(live({_terminal.serialPort, commit([this](const QString& text) {
                                     _terminal.serialPort = text.trimmed();
                                     // Keeps the drop-down in step with the typing. While
                                     // "/dev/ttyUSB" is typed the own-path entry is selected; once
                                     // the text reads "/dev/ttyUSB0" and that port is listed, the
                                     // selection moves to it. An emptied field goes back to entry
                                     // 0.
                                     _ownSerialPort = !_terminal.serialPort.isEmpty() &&
                                                      !_listedPorts.contains(_terminal.serialPort);
                                 }),
                                 InputFilter::none, !lan}));
    _ip->configure(live({_terminal.ip, commit([this](const QString& text) { _terminal.ip = text.trimmed(); }),
                         InputFilter::none, lan}));
    _port->configure(
        live({QString::number(_terminal.port), number(&EcTerminal::port, emptyPortValue), digits, lan}));
    _typ->configure(EditableComboField::configFor<EasyZvtTyp>(_terminal.typ, [this](EasyZvtTyp typ) {
        _terminal.typ = typ;
        _redraw();
    }));
    _password->configure(
        live({_terminal.password, commit([this](const QString& text) { _terminal.password = text; }),
              InputFilter::none, true, false, true}));
    _kasseNr->configure(
        live({QString::number(_terminal.kasseNr), number(&EcTerminal::kasseNr, std::nullopt), digits}));
    _kasseDruck->configure({_terminal.kasseDruck,
                            [this](bool on) {
                                _terminal.kasseDruck = on;
                                _redraw();
                            },
                            true, texts.terminalKasseDruckRegister(), texts.terminalKasseDruckTerminal(),
                            texts.switchOn(), texts.switchOff()});
    _driver->configure(
        {_terminal.driver == CardDriver::zvt ? 1 : 0,
         {{QString(), texts.terminalDriverSimulated()}, {QString(), texts.terminalDriverZvt()}},
         true,
         [this](int index) {
             // The position in the list carries the meaning, as the entries have empty codes: 1 is
             // ZVT, and 0 or no selection is the simulated driver. After this choice
             // _followConnection() does nothing, so a driver that does not suit a later connection
             // is reported in red and not replaced.
             _terminal.driver = index == 1 ? CardDriver::zvt : CardDriver::simulated;
             _driverFollowsConnection = false; // staff's choice stays
             _redraw();
         }});
    _charset->configure(
        {_terminal.charset == ReceiptCharset::latin1 ? 1 : 0,
         {{QString(), texts.terminalCharsetCp437()}, {QString(), texts.terminalCharsetLatin1()}},
         true,
         [this](int index) {
             // The entries have no codes here either, so their order has to match the index
             // computed for the current charset above: 0 for CP437 and 1 for Latin-1.
             _terminal.charset = index == 1 ? ReceiptCharset::latin1 : ReceiptCharset::cp437;
             _redraw();
         },
         _terminal.driver == CardDriver::zvt});
    // The terminal type tells easyZVT how to talk to the terminal; the app's own ZVT client has no
    // use for it.
    const bool typMatters = _terminal.driver != CardDriver::zvt;
    _table->setRowHidden(typRow, !typMatters);
    // The table has no scroll bars, so its height must follow the number of visible rows. With 13
    // rows of 44 pixels it is 13 * 44 + 4 = 576, and with the type row hidden 12 * 44 + 4 = 532.
    _table->setFixedHeight(
        (typMatters ? rowCount : rowCount - 1) * _table->verticalHeader()->defaultSectionSize() + 4);
    _hostError->setVisible(!addressOk());
    _portError->setVisible(!portInRange());
    _passwordError->setVisible(!passwordOk());
    _driverError->setVisible(!driverFitsConnection());
    // A shared register number is pointed out but does not keep Save off. The text is built anew
    // on each draw because it names the terminals concerned, while the red lines above have fixed
    // texts and only appear or vanish.
    const QStringList sameNumber = sameRegisterNumber();
    _kasseNrWarning->setText(
        sameNumber.isEmpty() ? QString() : texts.terminalKasseNrTaken(sameNumber.join(QStringLiteral(", "))));
    _kasseNrWarning->setVisible(!sameNumber.isEmpty());
    _save->configure([this] { accept(); }, green, canSave());
}

// --- PortFormDialogWidget

PortFormDialogWidget::PortFormDialogWidget(int currentPort, QWidget* parent)
    : QDialog(parent)
    , _currentPort(currentPort)
    , _editedPort(currentPort) {
    const AppLocalizations& texts = uiTexts();
    QVBoxLayout* column = setUpDialogFrame(this, QStringLiteral("portFormDialog"));
    column->addWidget(dialogText(texts.networkPortDialogTitle() + QLatin1Char(':'), TextRole::titleLarge,
                                 QStringLiteral("portFormTitle"), this));
    QLabel* warning = dialogText(texts.networkPortDialogWarning(), TextRole::bodyMedium,
                                 QStringLiteral("portFormWarning"), this);
    warning->setMaximumWidth(520);
    column->addWidget(warning);
    _portField = new EditableTextField({QString::number(_editedPort)}, this);
    _portField->setObjectName(QStringLiteral("portFormField"));
    column->addWidget(_portField);
    _cancel = dialogButton(
        texts.buttonCancel(), [this] { reject(); }, blue, QStringLiteral("portFormCancel"), this);
    // Created without an action, like Save in the terminal form; the _redraw() at the end of the
    // constructor supplies accept() and disables the button, as the port is still unchanged.
    _apply = dialogButton(texts.buttonApply(), {}, green, QStringLiteral("portFormApply"), this);
    column->addLayout(endAlignedRow({_cancel, _apply}));
    _redraw();
}

PortFormDialogWidget* PortFormDialogWidget::openFor(QWidget* parent, int currentPort, Done done) {
    return openDialog(new PortFormDialogWidget(currentPort, parent), parent,
                      [done = std::move(done)](PortFormDialogWidget& dialog, bool accepted) {
                          // The edited port is held in a wider type while staff type. Apply is
                          // enabled only for values within the port range, so the cast to int
                          // loses nothing on an accepted dialog.
                          if (done)
                              done(accepted ? std::optional<int>(static_cast<int>(dialog.editedPort()))
                                            : std::nullopt);
                      });
}

// Both ends of the range are allowed, and the port in use is refused because applying it would
// change nothing. If 8080 is in use, typing 8081 enables Apply and typing 8080 again disables it.
bool PortFormDialogWidget::canApply() const {
    // A port above 65535 cannot be bound: the POS interface would stop listening altogether.
    return _editedPort != _currentPort && _editedPort >= smallestPort && _editedPort <= largestPort;
}

void PortFormDialogWidget::_setEditedPort(const QString& text) {
    if (const std::optional<qint64> port = numberIn(text))
        _editedPort = *port;
    _redraw();
}

void PortFormDialogWidget::_redraw() {
    _portField->configure({.text = QString::number(_editedPort),
                           .onChanged = [this](const QString& text) { _setEditedPort(text); },
                           .filter = InputFilter::digitsOnly,
                           .enabled = true,
                           .decorated = true,
                           .commitWhileTyping = true});
    _apply->configure([this] { accept(); }, green, canApply());
}

// --- confirmations

QString terminalReportText(const TransactionService::ZvtTerminalReport& report) {
    const AppLocalizations& texts = uiTexts();
    // A failed request shows its error alone, whatever other fields the report carries, so this
    // test comes before the two kinds of successful answer.
    if (!report.ok)
        return report.error;
    // The presence of a total marks the answer to an end of day, so a day with a total of 0 still
    // gets its total line. The receipt, if there is one, follows after a blank line. A report
    // without a total is the answer to a connection check.
    if (report.totalCents) {
        const QString total =
            LocaleFormats::of(uiLanguage()).currencyFromCents(*report.totalCents, report.currency);
        return texts.zvtDayTotal(total) +
               (report.receipt.isEmpty() ? QString() : QStringLiteral("\n\n") + report.receipt);
    }
    return QStringList{texts.zvtTerminalIdLine(report.terminalId), texts.zvtSoftwareLine(report.software),
                       texts.zvtStatusLine(report.status)}
        .join(QLatin1Char('\n'));
}

TerminalTestState terminalTestState(const Transaction& payment, const QString& deviceStatus, bool real) {
    const AppLocalizations& texts = uiTexts();
    // A payment that cannot be found yet comes in as an invalid Transaction and reads as waiting.
    // This must be tested first, before the payment is asked whether it is pending.
    if (!payment.valid())
        return {texts.terminalsTestWaiting()};
    // The text from the device is preferred while the payment runs; the general "running" text
    // fills in as long as the device has reported none.
    if (payment.isPending())
        return {deviceStatus.isEmpty() ? texts.terminalsTestRunning() : deviceStatus};
    // Relies on the two tests above: a valid payment that is no longer pending must carry its
    // final response, which is dereferenced here without a further check.
    const TransactionStatusResponse& result = *payment.finalStatusResponse;
    if (result.status == TransactionStatus::success)
        return {real ? texts.terminalsTestSucceededReal() : texts.terminalsTestSucceeded(), true, false};
    const QString reason = result.message.isEmpty() ? texts.transactionNoReason() : result.message;
    // An unknown outcome says so itself and sends staff to the terminal: it is not a decline.
    if (payment.zvt && payment.zvt->outcomeUnknown)
        return {reason, true, true};
    return {texts.terminalsTestFailed(reason), true, true};
}

// The dialog has two independent parts. The terminal's own actions, connection check and end of
// day, appear only when `zvt` is given; the test payment below them is there in either case. The
// handlers capture copies and widget pointers, since they run after this function has returned.
QDialog* openTerminalTestDialog(QWidget* parent, const QString& terminalName, TerminalTestPayment payment,
                                std::optional<TerminalZvtActions> zvt) {
    const AppLocalizations& texts = uiTexts();
    auto* dialog = new QDialog(parent);
    QVBoxLayout* column = setUpDialogFrame(dialog, QStringLiteral("terminalTestDialog"));
    column->addWidget(dialogText(texts.terminalsTestTitle(), TextRole::titleLarge,
                                 QStringLiteral("terminalTestTitle"), dialog));
    column->addWidget(
        dialogText(payment.real ? texts.terminalsTestDescriptionReal() : texts.terminalsTestDescription(),
                   TextRole::bodyMedium, QStringLiteral("terminalTestDescription"), dialog));
    column->addWidget(dialogText(texts.terminalsTerminal(terminalName), TextRole::bodyMedium,
                                 QStringLiteral("terminalTestTerminal"), dialog));
    const QString errorColour = QStringLiteral("color: %1;").arg(QColor(app_colors::statusRed).name());
    if (zvt) {
        // The terminal's answer: its id, software and status, or the day's totals and receipt.
        QLabel* report =
            dialogText(QString(), TextRole::bodyMedium, QStringLiteral("terminalTestReport"), dialog);
        report->setTextInteractionFlags(Qt::TextSelectableByMouse);
        report->setVisible(false);
        const auto setAsking = [dialog](bool asking) {
            // The buttons are created further down, so they are looked up by name at the time of
            // the call. The pattern is anchored at both ends: it finds "terminalTestEndOfDay" but
            // not "terminalTestEndOfDayYes" or "terminalTestEndOfDayNo", which must stay usable
            // while the question is open.
            const QList<ButtonWidget*> buttons = dialog->findChildren<ButtonWidget*>(
                QRegularExpression(QStringLiteral("^terminalTest(Check|EndOfDay)$")));
            for (ButtonWidget* button : buttons)
                button->setEnabled(!asking);
        };
        // Turns a terminal request into a click handler with the same course for both requests:
        // lock the buttons, show that the terminal is being asked, then show the answer and
        // unlock. `action` is copied into the handler because `zvt` is gone by the time of the
        // click.
        const auto ask = [dialog, report, setAsking, errorColour](
                             const std::function<QFuture<TransactionService::ZvtTerminalReport>()>& action) {
            return [dialog, report, setAsking, errorColour, action] {
                // Locked before the request starts, so a second click cannot send another one
                // while the terminal is still busy with the first.
                setAsking(true);
                report->setText(uiTexts().zvtAsking());
                report->setStyleSheet(QString());
                report->setVisible(true);
                // With the dialog as context, the continuation runs in the dialog's thread, where
                // widgets may be touched, and is not run once the dialog has been destroyed. The
                // captured pointers are therefore still valid when the answer arrives.
                action().then(dialog, [dialog, report, setAsking,
                                       errorColour](const TransactionService::ZvtTerminalReport& answer) {
                    report->setText(terminalReportText(answer));
                    report->setStyleSheet(answer.ok ? QString() : errorColour);
                    setAsking(false);
                    // The answer can be several lines longer than the waiting text, above all with
                    // a receipt, so the dialog is fitted to it again.
                    dialog->adjustSize();
                });
            };
        };
        // The end of day sends the day's payments off and cannot be taken back: staff confirm it.
        auto* confirm = new QWidget(dialog);
        confirm->setObjectName(QStringLiteral("terminalTestEndOfDayConfirm"));
        auto* confirmColumn = new QVBoxLayout(confirm);
        confirmColumn->setContentsMargins(0, 0, 0, 0);
        confirmColumn->addWidget(dialogText(texts.terminalsEndOfDayQuestion(), TextRole::bodyMedium,
                                            QStringLiteral("terminalTestEndOfDayQuestion"), confirm));
        const std::function<void()> endOfDay = ask(zvt->endOfDay);
        confirmColumn->addLayout(
            endAlignedRow({dialogButton(
                               texts.buttonCancel(),
                               [confirm, setAsking] {
                                   // Declining sends nothing to the terminal; it only takes the
                                   // question away and frees the two buttons that were locked when
                                   // it opened.
                                   confirm->setVisible(false);
                                   setAsking(false);
                               },
                               blue, QStringLiteral("terminalTestEndOfDayNo"), confirm),
                           dialogButton(
                               texts.terminalEndOfDay(),
                               [confirm, endOfDay] {
                                   // The buttons are still locked from opening the question, and
                                   // endOfDay() locks them again before it asks, so there is no
                                   // gap in which a connection check could slip in. They are freed
                                   // when the answer arrives.
                                   confirm->setVisible(false);
                                   endOfDay();
                               },
                               red, QStringLiteral("terminalTestEndOfDayYes"), confirm)}));
        confirm->setVisible(false);
        column->addLayout(
            endAlignedRow({dialogButton(texts.terminalCheckConnection(), ask(zvt->checkConnection), blue,
                                        QStringLiteral("terminalTestCheck"), dialog),
                           dialogButton(
                               texts.terminalEndOfDay(),
                               [dialog, confirm, setAsking] {
                                   // This button only opens the question. Locking both buttons
                                   // meanwhile keeps the connection check from running beside an
                                   // open end-of-day question; one of the two answers leads to the
                                   // unlocking.
                                   setAsking(true);
                                   confirm->setVisible(true);
                                   dialog->adjustSize();
                               },
                               blue, QStringLiteral("terminalTestEndOfDay"), dialog)}));
        column->addWidget(confirm);
        column->addWidget(report);
    }
    // The test payment: what its terminal shows while it runs, then its outcome.
    QLabel* status =
        dialogText(QString(), TextRole::bodyMedium, QStringLiteral("terminalTestPaymentStatus"), dialog);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->setVisible(false);
    column->addWidget(status);
    ButtonWidget* cancel = dialogButton(
        texts.buttonCancel(), [dialog] { dialog->reject(); }, blue, QStringLiteral("terminalTestCancel"),
        dialog);
    // Created first and configured afterwards, because the action captures the button itself in
    // order to disable it after a start.
    ButtonWidget* proceed =
        dialogButton(texts.buttonProceed(), {}, green, QStringLiteral("terminalTestProceed"), dialog);
    const auto show = [dialog, status, errorColour](const QString& text, bool failed) {
        status->setText(text);
        status->setStyleSheet(failed ? errorColour : QString());
        status->setVisible(true);
        dialog->adjustSize();
    };
    proceed->configure(
        [dialog, cancel, proceed, show, payment] {
            // A missing start function is treated like a failed start, so the click still gives a
            // visible message. The response then has no message of its own and the "no reason"
            // text is used.
            const TransactionStartResponse started =
                payment.start ? payment.start()
                              : TransactionStartResponse(QString(), TransactionStartStatus::error);
            if (started.status != TransactionStartStatus::success) {
                show(uiTexts().terminalsTestNotStarted(
                         started.message.isEmpty() ? uiTexts().transactionNoReason() : started.message),
                     true);
                // Leaving here keeps Proceed enabled and the other button labelled Cancel, so
                // staff can try again after a failed start. There is no running payment to follow.
                return;
            }
            // One test payment per opening; the dialog stays to show how it goes.
            proceed->configure({}, green, false);
            // Only the label changes. The button still just rejects the dialog, and nothing in its
            // action stops the payment that has been started.
            cancel->setLabel(uiTexts().buttonClose());
            // Without a transaction service there is nothing to look the payment up in, so the
            // dialog shows no progress.
            if (payment.transactions == nullptr)
                return;
            TransactionService* transactions = payment.transactions;
            const QString id = started.id;
            const bool real = payment.real;
            // Keeps the id and not a Transaction, and looks the payment up again on each change,
            // so the text reflects the service's present state and not a copy from the start.
            const auto follow = [transactions, id, real, show] {
                Transaction current = transactions->findTransaction(id);
                if (!current.valid()) {
                    // The id returned by the start may not be found directly. The pending payments
                    // are then searched for a test payment whose start request bears that id; if
                    // none matches, `current` stays invalid and the dialog shows the waiting text.
                    for (const Transaction& pending : transactions->pendingTransactions())
                        if (pending.test && pending.startRequest.id == id)
                            current = pending;
                }
                // The device text is asked for with the id of the payment that was found, which
                // need not be the id returned by the start, and only when one was found.
                const TerminalTestState state = terminalTestState(
                    current, current.valid() ? transactions->statusText(current.transactionId) : QString(),
                    real);
                show(state.text, state.failed);
            };
            // The dialog is the context object, so the connection ends with it and `follow` cannot
            // write to a destroyed label while the payment runs on.
            QObject::connect(transactions, &TransactionService::changed, dialog, follow);
            // Called once directly after connecting, as the payment may already have changed or
            // finished, in which case no further signal might come to fill in the status.
            follow();
        },
        green, true);
    column->addLayout(endAlignedRow({cancel, proceed}));
    return openDialog(dialog, parent, [](QDialog&, bool) {});
}

QDialog* openTerminalDeleteDialog(QWidget* parent, const QString& terminalName,
                                  std::function<void(bool)> done) {
    const AppLocalizations& texts = uiTexts();
    auto* dialog = new QDialog(parent);
    QVBoxLayout* column = setUpDialogFrame(dialog, QStringLiteral("terminalDeleteDialog"));
    column->addWidget(dialogText(texts.terminalsConfirmDelete(), TextRole::titleLarge,
                                 QStringLiteral("terminalDeleteTitle"), dialog));
    QLabel* question = dialogText(texts.terminalsDeleteQuestion(terminalName), TextRole::bodyMedium,
                                  QStringLiteral("terminalDeleteQuestion"), dialog);
    question->setMaximumWidth(480);
    column->addWidget(question);
    auto* remove = dialogButton(
        texts.buttonDelete(), [dialog] { dialog->accept(); }, red, QStringLiteral("terminalDeleteConfirm"),
        dialog);
    auto* cancel = dialogButton(
        texts.buttonCancel(), [dialog] { dialog->reject(); }, blue, QStringLiteral("terminalDeleteCancel"),
        dialog);
    for (ButtonWidget* button : {remove, cancel}) {
        // Lets each button take the full width of the dialog, as they stand one below the other
        // here and not in an end-aligned row.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(button);
    }
    // The dialog deletes nothing itself: the callback gets true for Delete and false for any other
    // way of closing, so the caller must test the value before it removes the terminal.
    return openDialog(dialog, parent, [done = std::move(done)](QDialog&, bool accepted) {
        if (done)
            done(accepted);
    });
}

} // namespace vn_vedavodo
