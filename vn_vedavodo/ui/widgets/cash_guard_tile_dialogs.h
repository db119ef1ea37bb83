#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

namespace vn_vedavodo {

// Asks for the amount of a test payment on a CashGuard device, in cents, prefilled with 2173.
// The field takes an optional minus sign followed by digits and nothing else.
class CashGuardTestDialogWidget final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardTestDialogWidget)

public:
    static constexpr const char* defaultAmount = "2173";
    static constexpr const char* amountPattern = "^-?[0-9]*";

    explicit CashGuardTestDialogWidget(const QString& deviceName, QWidget* parent = nullptr);

    // The amount text after "Proceed"; nothing after "Cancel" or while open.
    [[nodiscard]] std::optional<QString> result() const { return _result; }
    [[nodiscard]] QLineEdit* amountField() const { return _amount; }

private:
    QLineEdit* _amount;
    std::optional<QString> _result;
};

// "Delete <name>?" with a red "Delete" (accepts) and "Cancel" (rejects).
class CashGuardDeleteDialogWidget final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashGuardDeleteDialogWidget)

public:
    explicit CashGuardDeleteDialogWidget(const QString& deviceName, QWidget* parent = nullptr);
};

} // namespace vn_vedavodo
