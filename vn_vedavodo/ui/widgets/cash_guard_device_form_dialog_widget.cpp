/*
 * Edits a copy of the device: each change to the name or cId field goes into _device, and
 * _updateConfirm() then decides whether the confirm button has an action. Confirming stores the
 * copy in _result and closes the dialog; Cancel leaves _result empty. The title and the button
 * text come from the caller, so one dialog serves for creating and for editing.
 */
#include "ui/widgets/cash_guard_device_form_dialog_widget.h"

#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/dialog_frame.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vn_vedavodo {

CashGuardDeviceFormDialogWidget::CashGuardDeviceFormDialogWidget(const CashGuardDevice& device,
                                                                 const QString& title,
                                                                 const QString& confirmText, QWidget* parent)
    : QDialog(parent)
    , _device(device)
    , _initialHash(device.dataHashCode()) {
    const AppLocalizations& texts = uiTexts();
    setWindowTitle(title);

    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("cashGuardDeviceFormTitle"));
    heading->setTextFormat(Qt::PlainText);
    setTextRole(heading, TextRole::titleLarge);

    // The id is shown but cannot be edited, so the result carries the id the device came with,
    // which stays empty for a new one.
    auto* id = new QLabel(device.id.isEmpty() ? texts.cgNew() : device.id);
    id->setObjectName(QStringLiteral("cashGuardDeviceFormId"));
    id->setTextFormat(Qt::PlainText);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* name = new QLineEdit(device.name);
    name->setObjectName(QStringLiteral("cashGuardDeviceFormName"));
    name->setMinimumWidth(300);
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
        _device.name = text;
        _updateConfirm();
    });
    auto* cId = new QLineEdit(device.cId);
    cId->setObjectName(QStringLiteral("cashGuardDeviceFormCId"));
    connect(cId, &QLineEdit::textChanged, this, [this](const QString& text) {
        _device.cId = text;
        _updateConfirm();
    });

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->addRow(texts.cgDevId(), id);
    form->addRow(texts.cgDevName(), name);
    form->addRow(QStringLiteral("cID:"), cId);

    auto* cancel = dialogButton(
        texts.buttonCancel(), [this] { reject(); }, QColor(app_colors::accentBlue),
        QStringLiteral("cashGuardDeviceFormCancel"), this);
    // Starts unusable and stays so after the first _updateConfirm(), because the hash still equals
    // _initialHash.
    _confirm = new ButtonWidget(confirmText, {}, QColor(app_colors::accentBlue), false);
    _confirm->setObjectName(QStringLiteral("cashGuardDeviceFormConfirm"));
    QHBoxLayout* buttons = endAlignedRow({cancel, _confirm});

    QVBoxLayout* column = setUpDialogFrame(this, QStringLiteral("cashGuardDeviceFormDialog"), 16);
    column->addWidget(heading);
    column->addLayout(form);
    column->addLayout(buttons);
    _updateConfirm();
}

// Changing a name from Bar to Bar 2 and back gives the original hash again, so the button turns
// unusable. A device that is not valid is refused even when it differs.
bool CashGuardDeviceFormDialogWidget::confirmEnabled() const {
    return _device.valid() && _device.dataHashCode() != _initialHash;
}

void CashGuardDeviceFormDialogWidget::_updateConfirm() {
    _confirm->configure(
        [this] {
            // Stored before accept(), so that result() is filled when close handlers run.
            _result = _device;
            accept();
        },
        QColor(app_colors::accentBlue), confirmEnabled());
}

} // namespace vn_vedavodo
