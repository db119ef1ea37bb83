#pragma once

#include "core/entities/transaction.h"
#include "core/l10n/shop_currency.h"

#include <QList>
#include <QString>

#include <functional>

namespace vn_vedavodo {

class AppLocalizations;
class LocaleFormats;

// What staff are asked before the app quits. While the app is closed the POS cannot take payments
// through it; a transaction that runs when it quits never gets its end from the app, so the
// question names it (what, how much, on which device) and staff check the device afterwards.
class QuitCheck final {
public:
    // The transactions that run now (TransactionService::pendingTransactions()).
    using Running = std::function<QList<Transaction>()>;

    explicit QuitCheck(Running running);

    [[nodiscard]] QList<Transaction> running() const;
    [[nodiscard]] bool somethingRuns() const { return !running().isEmpty(); }

    // "Payment 12,50 € · Theke", one line per running transaction, oldest first.
    [[nodiscard]] static QStringList describe(const QList<Transaction>& running,
                                              const AppLocalizations& texts, const LocaleFormats& formats,
                                              ShopCurrency currency);
    // The question: that the POS cannot take payments while the app is closed, and what runs.
    [[nodiscard]] QString question(const AppLocalizations& texts, const LocaleFormats& formats,
                                   ShopCurrency currency) const;

private:
    Running _running;
};

} // namespace vn_vedavodo
