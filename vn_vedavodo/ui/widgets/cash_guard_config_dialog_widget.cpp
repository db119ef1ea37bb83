/*
 * Builds a form whose fields write each edit into _config, a copy of the settings passed in, and
 * then call _updateApply(). That method gives the Apply button its action while applyEnabled()
 * holds and takes it away otherwise. Apply stores the copy and the optional new password in
 * _result and closes the dialog; Cancel closes it with _result still empty.
 */
#include "ui/widgets/cash_guard_config_dialog_widget.h"

#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/dialog_frame.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vn_vedavodo {

namespace {

// The text is selectable so that it can be copied. The weight is also given as a style sheet,
// since a font rule in an inherited style sheet takes precedence over setFont().
QLabel* boldLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

// Fills in the text before the caller connects textChanged, so the initial value triggers no slot.
// This matters because the slots use _apply, which is created only after the fields.
QLineEdit* field(const QString& name, const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setMinimumWidth(260);
    return edit;
}

} // namespace

CashGuardConfigDialogWidget::CashGuardConfigDialogWidget(const CashGuardConfig& config,
                                                         const QString& password, QWidget* parent)
    : QDialog(parent)
    , _config(config)
    , _initialHash(qHash(config)) {
    const AppLocalizations& texts = uiTexts();
    setWindowTitle(texts.cgConfig());

    auto* title = new QLabel(texts.cgConfig());
    title->setObjectName(QStringLiteral("cashGuardConfigDialogTitle"));
    setTextRole(title, TextRole::titleLarge);

    auto* endpointRow = new QHBoxLayout();
    auto* endpointCaption = new QLabel(texts.cgConfigEndpointUrl());
    auto* endpoint = boldLabel(config.endpointUrl());
    endpoint->setObjectName(QStringLiteral("cashGuardConfigEndpointUrl"));
    endpointRow->addWidget(endpointCaption);
    endpointRow->addWidget(endpoint, 1);

    auto* server = field(QStringLiteral("cashGuardConfigServer"), config.server);
    connect(server, &QLineEdit::textChanged, this, [this](const QString& text) {
        _config.server = text;
        _updateApply();
    });
    auto* port = field(QStringLiteral("cashGuardConfigPort"), QString::number(config.port));
    // The pattern accepts an empty text too, so the field can be cleared while typing. The
    // validator belongs to the field and is deleted with it.
    port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port));
    port->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(port, &QLineEdit::textChanged, this, &CashGuardConfigDialogWidget::_onPortEdited);
    auto* path = field(QStringLiteral("cashGuardConfigPath"), config.path);
    connect(path, &QLineEdit::textChanged, this, [this](const QString& text) {
        _config.path = text;
        _updateApply();
    });
    auto* username = field(QStringLiteral("cashGuardConfigUsername"), config.username);
    connect(username, &QLineEdit::textChanged, this, [this](const QString& text) {
        _config.username = text;
        _updateApply();
    });
    auto* passwordField = field(QStringLiteral("cashGuardConfigPassword"), password);
    passwordField->setEchoMode(QLineEdit::Password);
    // U+2022 BULLET as the mask character.
    passwordField->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    passwordField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // textEdited reports input by the user and not setText(). Retyping the old password or
    // clearing the field also sets _newPassword and so counts as a change, in the second case with
    // an empty text.
    connect(passwordField, &QLineEdit::textEdited, this, [this](const QString& text) {
        _newPassword = text;
        _updateApply();
    });

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->addRow(texts.cgConfigServer(), server);
    form->addRow(texts.cgConfigPort(), port);
    form->addRow(texts.cgConfigPath(), path);
    form->addRow(texts.cgConfigUsername(), username);
    form->addRow(texts.cgConfigPassword(), passwordField);

    auto* cancel = dialogButton(
        texts.buttonCancel(), [this] { reject(); }, QColor(app_colors::accentBlue),
        QStringLiteral("cashGuardConfigCancel"), this);
    _apply = new ButtonWidget(texts.buttonApply(), {}, QColor(app_colors::accentBlue), false);
    _apply->setObjectName(QStringLiteral("cashGuardConfigApply"));
    QHBoxLayout* buttons = endAlignedRow({cancel, _apply});

    QVBoxLayout* column = setUpDialogFrame(this, QStringLiteral("cashGuardConfigDialog"), 16);
    column->addWidget(title);
    column->addLayout(endpointRow);
    column->addLayout(form);
    column->addLayout(buttons);
    _updateApply();
}

// Clearing 8080 in one go leaves 8080 in _config; deleting it digit by digit passes through 808,
// 80 and 8, and leaves 8. A number above 9223372036854775807 does not fit qlonglong, so ok is
// false and the port stays.
void CashGuardConfigDialogWidget::_onPortEdited(const QString& text) {
    // An emptied field, or a text too long to be a number, keeps the last port.
    if (!text.isEmpty()) {
        bool ok = false;
        const qlonglong port = text.toLongLong(&ok);
        if (ok)
            _config.port = port;
    }
    _updateApply();
}

// The current hash is compared with the one taken at opening, so changing port 80 to 81 and back
// makes Apply unusable again, unless the password was edited.
bool CashGuardConfigDialogWidget::applyEnabled() const {
    return _config.valid() && (qHash(_config) != _initialHash || _newPassword.has_value());
}

void CashGuardConfigDialogWidget::_updateApply() {
    _apply->configure(
        [this] {
            // Set before accept(), so that result() is already filled for handlers that run when
            // the dialog closes.
            _result = CashGuardConfigWithPassword{_config, _newPassword};
            accept();
        },
        QColor(app_colors::accentBlue), applyEnabled());
}

} // namespace vn_vedavodo
