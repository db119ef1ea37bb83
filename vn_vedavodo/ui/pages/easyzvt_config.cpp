/*
 * Shows the easyZVT driver's input and output values in two tables and lets staff edit the input,
 * start a run and cancel it. The page draws from its own copies of the driver's state, which
 * _reloadEasyZvtState() renews after each change and build() puts on screen. An edit travels the
 * other way, from the table through _inputChanged() into the copy and on to the driver. The
 * activity callbacks follow a run, and _runStartedHere decides whether its output becomes the
 * result that _showRunNote() reports.
 */
#include "ui/pages/easyzvt_config.h"

#include "core/logging/log_categories.h"

#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cards.h"
#include "ui/widgets/easyzvt_param_tables.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace vn_vedavodo {

using vn_easyzvt::EasyZvtRegInput;

// Takes the driver's state first, then creates the widgets, then connects, and rebuilds last.
// build() uses the widgets and the timer without null checks, so they must all exist by then.
EasyZvtConfig::EasyZvtConfig(EasyZvtConfigServices services, QWidget* parent)
    : AppPage(parent)
    , SafeSetState(static_cast<AppPage&>(*this))
    , _easyzvt(services.easyzvt) {
    setObjectName(QStringLiteral("easyzvtconf"));
    // Both reads come before the copies below, so that the page starts with current values.
    // Nothing is connected yet, so a notification cannot reach a page without widgets.
    _easyzvt.readRegInput();
    _easyzvt.readRegOutput();
    _ezInstalled = _easyzvt.isEasyZvt();
    _ezActive = _easyzvt.active();
    _ezRegInput = _easyzvt.regInputCopy();
    _ezRegOutput = _easyzvt.regOutput();

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);

    auto* registry = new QWidget();
    auto* registryColumn = new QVBoxLayout(registry);
    registryColumn->setContentsMargins(0, 0, 0, 0);
    registryColumn->setSpacing(8);
    auto infoLabel = [](const QString& name) {
        auto* label = new QLabel();
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        setTextRole(label, TextRole::bodyMedium);
        return label;
    };
    _infoRegistry = infoLabel(QStringLiteral("easyzvtInfoRegistry"));
    _infoStart = infoLabel(QStringLiteral("easyzvtInfoStart"));
    // Where easyZVT is not installed: a plain grey note, not an alarm. Terminals the app drives
    // itself need no easyZVT.
    _notFoundNote = infoLabel(QStringLiteral("easyzvtNotFoundNote"));
    _notFoundNote->setStyleSheet(themedStyleSheet(QStringLiteral("QLabel { color: @textGrey; }")));
    // While a simulated run lasts, when it ends; after a run started here, what it produced.
    _runNote = infoLabel(QStringLiteral("easyzvtRunNote"));
    registryColumn->addWidget(_infoRegistry);
    registryColumn->addWidget(_infoStart);
    registryColumn->addWidget(_notFoundNote);
    registryColumn->addWidget(_runNote);
    _progress = new QProgressBar();
    _progress->setObjectName(QStringLiteral("easyzvtProgress"));
    // An empty range makes QProgressBar show a moving busy bar, as no percentage is known for a
    // run.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    registryColumn->addWidget(_progress);

    const QColor blue(app_colors::accentBlue);
    // Start and Cancel get their actions in build(), together with their enabled state. Update
    // does the same thing in each state, so its action is set once here.
    _startButton = new ButtonWidget(QString(), {}, blue);
    _startButton->setObjectName(QStringLiteral("easyzvtStartButton"));
    _cancelButton = new ButtonWidget(QString(), {}, blue);
    _cancelButton->setObjectName(QStringLiteral("easyzvtCancelButton"));
    _updateButton = new ButtonWidget(
        QString(), [this] { _reloadEasyZvtState(); }, blue);
    _updateButton->setObjectName(QStringLiteral("easyzvtUpdateButton"));
    _chip = new QLabel();
    _chip->setObjectName(QStringLiteral("easyzvtStatusChip"));
    _chip->setTextFormat(Qt::PlainText);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(_startButton);
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_updateButton);
    buttons->addStretch(1);
    buttons->addWidget(_chip);
    registryColumn->addLayout(buttons);
    _registryCard = new ContentCard(QString(), registry);
    _registryCard->setObjectName(QStringLiteral("easyzvtRegistryCard"));
    column->addWidget(_registryCard);

    // `row` is the position in EasyZvtRegInput::fields(), which _inputChanged() uses to find the
    // field to set.
    _inputTable =
        new InputParamsDatatableWidget([this](int row, const QVariant& value) { _inputChanged(row, value); });
    _outputTable = new OutputParamsDatatableWidget();
    _tabs = new QTabWidget();
    _tabs->setObjectName(QStringLiteral("easyzvtTabs"));
    _tabs->setDocumentMode(true);
    _tabs->addTab(_inputTable, QString());
    _tabs->addTab(_outputTable, QString());
    _tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* tablesCard = new ContentCard(std::nullopt, _tabs);
    tablesCard->setObjectName(QStringLiteral("easyzvtTablesCard"));
    column->addWidget(tablesCard, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(body, this));

    // Followed at once: the driver notifies once per edit, start, cancel or poll (never in bursts
    // as a terminal's status messages do), and staff see their edit and their cancel right away.
    connect(&_easyzvt, &vn_easyzvt::VnEasyzvt::changed, this, &EasyZvtConfig::_reloadEasyZvtState);
    _easyzvt.addActivityAwareListener(this);
    // Counts the simulated run down once a second.
    _countdown = new QTimer(this);
    // Only sets the interval. _showRunNote() starts and stops the timer, so it does not tick
    // without a simulated run.
    _countdown->setInterval(1000);
    connect(_countdown, &QTimer::timeout, this, &EasyZvtConfig::_showRunNote);
    // Has to follow the creation of _countdown, because build() ends with _showRunNote(), which
    // uses it.
    rebuild();
}

// The listener entry does not end by itself as the signal connection does, so it is removed here,
// before the driver could call a destroyed page. The driver must outlive the page.
EasyZvtConfig::~EasyZvtConfig() {
    _easyzvt.removeActivityAwareListener(this);
}

// Serves both the driver's change signal and the Update button. All four copies are replaced
// within one safeSetState, so a build does not mix an old value with new ones.
void EasyZvtConfig::_reloadEasyZvtState() {
    _easyzvt.readRegInput();
    _easyzvt.readRegOutput();
    safeSetState([this] {
        _ezInstalled = _easyzvt.isEasyZvt();
        _ezRegInput = _easyzvt.regInputCopy();
        _ezRegOutput = _easyzvt.regOutput();
        _ezActive = _easyzvt.active();
    });
}

void EasyZvtConfig::easyzvtBecameActive() {
    safeSetState([this] { _ezActive = _easyzvt.active(); });
    _easyzvt.notifyWhenInactive();
}

// std::exchange reads and clears the flag in one step, so a second notice without a new start does
// not replace the result. After a cancel the flag is already false and no result is kept.
void EasyZvtConfig::easyzvtBecameInactive() {
    safeSetState([this] {
        _ezActive = _easyzvt.active();
        // The driver has just read the output values: they are what this run produced.
        if (std::exchange(_runStartedHere, false))
            _lastRunOutput = _easyzvt.regOutput();
    });
}

// Chooses between the time left of a simulated run, the result of the last run started here, and
// no note at all. Called by build() and by the timer, it also decides whether the timer goes on.
void EasyZvtConfig::_showRunNote() {
    const AppLocalizations& texts = uiTexts();
    const std::optional<std::chrono::milliseconds> remaining =
        _ezActive ? _easyzvt.simulatedRunRemaining() : std::nullopt;
    QString note;
    // Adding 999 before the whole-number division rounds up: 4200 ms gives 5199 / 1000 = 5, while
    // exactly 4000 ms gives 4999 / 1000 = 4.
    if (remaining) {
        // Rounded up: "0 s" would read as already over.
        note = texts.easyzvtSimulationEndsIn(static_cast<int>((remaining->count() + 999) / 1000));
    } else if (!_ezActive && _lastRunOutput) {
        // Zero counts as success; any other number is shown as "Ergebnis" with the number,
        // followed by a dash and the driver's text if there is one.
        if (_lastRunOutput->ergebnis == 0) {
            note = texts.easyzvtRunSucceeded();
        } else {
            QString detail = QStringLiteral("Ergebnis ") + QString::number(_lastRunOutput->ergebnis);
            if (!_lastRunOutput->ergebnisText.isEmpty())
                detail += QStringLiteral(" – ") + _lastRunOutput->ergebnisText;
            note = texts.easyzvtRunFailed(detail);
        }
    }
    _runNote->setText(note);
    _runNote->setVisible(!note.isEmpty());
    // Started only when idle, because QTimer::start() on a running timer begins its interval
    // again, and frequent builds would then delay the tick. Once no time is reported, the next
    // call stops it, even when that call came from the timer.
    if (remaining && !_countdown->isActive())
        _countdown->start();
    else if (!remaining)
        _countdown->stop();
}

// Ignores a row outside the field list, where fields.at() would throw. The edit goes into the
// page's copy first, and the driver then receives the whole copy, not just the one field.
void EasyZvtConfig::_inputChanged(int row, const QVariant& value) {
    const auto& fields = EasyZvtRegInput::fields();
    if (row < 0 || row >= static_cast<int>(fields.size()))
        return;
    fields.at(static_cast<std::size_t>(row)).set(_ezRegInput, value);
    // Logs the name of the edited value but not its content.
    qCDebug(lcEasyZvtConfig).noquote()
        << QStringLiteral("_inputChanged(): ") + fields.at(static_cast<std::size_t>(row)).valueName;
    _easyzvt.updateRegInput(_ezRegInput);
}

void EasyZvtConfig::build() {
    const AppLocalizations& texts = uiTexts();
    const QColor blue(app_colors::accentBlue);
    _registryCard->setTitle(texts.easyzvtRegistryValues());
    _infoRegistry->setText(texts.easyzvtInfoTextRegistry());
    _infoStart->setText(texts.easyzvtInfoTextStart());
    _progress->setVisible(_ezActive);

    _startButton->setLabel(_ezInstalled ? texts.buttonStart() : texts.buttonStartSimulation());
    // Configured again on each build because the enabled state follows _ezActive: Start is usable
    // without a run and Cancel during one, so never both at once.
    _startButton->configure(
        [this] {
            qCInfo(lcEasyZvtConfig).noquote() << QStringLiteral("build(): ") + _ezRegInput.toString();
            // Set before start(), so that a run ending at once is already known as started here.
            // Clearing the last output keeps an earlier result from showing again after this run.
            _runStartedHere = true;
            _lastRunOutput.reset();
            _easyzvt.start();
        },
        blue, !_ezActive);
    _cancelButton->setLabel(texts.buttonCancel());
    _cancelButton->configure(
        [this] {
            // Cleared before the cancel, so that easyzvtBecameInactive() does not present the
            // output of a stopped run as its result.
            _runStartedHere = false;
            _easyzvt.cancelNotifyWhenInactive();
        },
        blue, _ezActive);
    _updateButton->setLabel(texts.buttonUpdate());

    _chip->setText(_ezInstalled ? texts.statusEasyZvtInstalled() : texts.statusEasyZvtNotFound());
    _chip->setProperty("installed", _ezInstalled);
    // Installed: a green chip. Not found: grey text, since nothing is wrong for terminals the app
    // drives itself; the note says what easyZVT is needed for.
    _chip->setStyleSheet(themedStyleSheet(
        _ezInstalled
            ? QStringLiteral("QLabel { background: @statusGreen; color: @cardWhite; border-radius: 12px;"
                             " padding: 4px 12px; font-weight: 600; }")
            : QStringLiteral("QLabel { color: @textGrey; padding: 4px 0px; }")));
    _notFoundNote->setText(texts.easyzvtNotFoundNote());
    _notFoundNote->setVisible(!_ezInstalled);
    // Reads _ezActive and _lastRunOutput as they stand now, so the note changes together with the
    // buttons.
    _showRunNote();

    _tabs->setTabText(0, texts.easyzvtTabInputParams());
    _tabs->setTabText(1, texts.easyzvtTabOutputParams());
    _inputTable->setHeadings(texts.datatableParameter(), texts.datatableValue());
    _outputTable->setHeadings(texts.datatableParameter(), texts.datatableValue());
    // The second argument allows editing only while no run is active.
    _inputTable->setInput(_ezRegInput, !_ezActive);
    _outputTable->setOutput(_ezRegOutput);
}

} // namespace vn_vedavodo
