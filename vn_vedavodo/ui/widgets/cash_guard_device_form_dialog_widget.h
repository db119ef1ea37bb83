#pragma once

#include "core/entities/cash_guard_device.h"

#include <QDialog>

#include <optional>

namespace vn_vedavodo {

class ButtonWidget;

// Creates or edits a CashGuard device on a copy: the id (or "New"), the name and the cID. The
// confirm button is usable only while name and cID are filled in and something differs from
// the device the dialog opened with.
class CashGuardDeviceFormDialogWidget final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardDeviceFormDialogWidget)

public:
    CashGuardDeviceFormDialogWidget(const CashGuardDevice& device, const QString& title,
                                    const QString& confirmText, QWidget* parent = nullptr);

    // The edited device after the confirm button; nothing after "Cancel" or while open.
    [[nodiscard]] std::optional<CashGuardDevice> result() const { return _result; }
    [[nodiscard]] bool confirmEnabled() const;

private:
    void _updateConfirm();

    CashGuardDevice _device;
    size_t _initialHash;
    std::optional<CashGuardDevice> _result;
    ButtonWidget* _confirm;
};

} // namespace vn_vedavodo
