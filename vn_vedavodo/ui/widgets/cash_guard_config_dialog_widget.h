#pragma once

#include "core/entities/cash_guard_config.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace vn_vedavodo {

class ButtonWidget;

// Edits the CashGuard server settings and the password on a copy. "Apply" is usable only while
// the edited configuration is valid and either differs from the one the dialog opened with or
// the password field has been edited. The password is shown masked and never leaves the field
// except through `result()`.
class CashGuardConfigDialogWidget final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardConfigDialogWidget)

public:
    CashGuardConfigDialogWidget(const CashGuardConfig& config, const QString& password,
                                QWidget* parent = nullptr);

    // After "Apply": the edited configuration and, when the password field was edited, its text.
    // Nothing after "Cancel" or while the dialog is open.
    [[nodiscard]] std::optional<CashGuardConfigWithPassword> result() const { return _result; }
    [[nodiscard]] const CashGuardConfig& editedConfig() const { return _config; }
    [[nodiscard]] bool applyEnabled() const;

private:
    void _onPortEdited(const QString& text);
    void _updateApply();

    CashGuardConfig _config;
    size_t _initialHash;
    std::optional<QString> _newPassword;
    std::optional<CashGuardConfigWithPassword> _result;
    ButtonWidget* _apply;
};

} // namespace vn_vedavodo
