#pragma once

#include "core/l10n/shop_currency.h"
#include "core/services/quit_check.h"

#include <QDialog>

#include <functional>

class QLabel;

namespace vn_vedavodo {

class ButtonWidget;

// "Quit KORVA?": says that the POS cannot take payments while the app is closed and names what
// runs (QuitCheck). The question follows the transactions while it is open: once the last one
// has ended it asks the plain question. `done(true)` when staff chose to quit; Cancel, Wait
// and Escape keep the app running.
class QuitDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitDialog)

public:
    QuitDialog(QuitCheck check, ShopCurrency currency, QWidget* parent = nullptr);

    // Opens the dialog over `parent`; `changed` (may be null) tells when the running work changes.
    template <typename Sender, typename Signal>
    static QuitDialog* openFor(QWidget* parent, QuitCheck check, ShopCurrency currency, const Sender* sender,
                               Signal changed, std::function<void(bool)> done) {
        auto* dialog = new QuitDialog(std::move(check), currency, parent);
        if (sender)
            connect(sender, changed, dialog, &QuitDialog::refresh);
        return start(dialog, parent, std::move(done));
    }

    // Asks the check again and shows its answer.
    void refresh();
    [[nodiscard]] QString question() const;

private:
    static QuitDialog* start(QuitDialog* dialog, QWidget* parent, std::function<void(bool)> done);

    QuitCheck _check;
    ShopCurrency _currency;
    QLabel* _text;
    ButtonWidget* _stay;
    ButtonWidget* _quit;
};

} // namespace vn_vedavodo
