/*
 * Builds the question shown before quitting from a supplied function that lists the running
 * transactions. The list is fetched anew for each question, not stored. Each transaction becomes
 * one short text, and these are added to the plain question, which stands alone when nothing runs.
 */
#include "core/services/quit_check.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_formats.h"
#include "core/services/transaction_type_text.h"

#include <algorithm>

namespace vn_vedavodo {

QuitCheck::QuitCheck(Running running)
    : _running(std::move(running)) {}

QList<Transaction> QuitCheck::running() const {
    return _running ? _running() : QList<Transaction>();
}

QStringList QuitCheck::describe(const QList<Transaction>& running, const AppLocalizations& texts,
                                const LocaleFormats& formats, ShopCurrency currency) {
    QList<Transaction> oldestFirst = running;
    // Swapping the arguments turns newest-first into oldest-first and keeps the comparison strict,
    // as std::sort requires; negating the result would not.
    std::sort(oldestFirst.begin(), oldestFirst.end(),
              [](const Transaction& a, const Transaction& b) { return Transaction::newerFirst(b, a); });
    QStringList lines;
    for (const Transaction& transaction : std::as_const(oldestFirst)) {
        const TransactionStartRequest& request = transaction.startRequest;
        QString line = transactionTypeText(request.type, texts);
        if (request.type != TransactionType::reprint)
            line += QLatin1Char(' ') + formats.currencyFromCents(request.price, currency);
        // The id is used only when neither device record is set. A record with an empty name does
        // not fall back to it; the device part is then left out.
        const QString device = transaction.terminal          ? transaction.terminal->name
                               : transaction.cashGuardDevice ? transaction.cashGuardDevice->name
                                                             : transaction.deviceId();
        if (!device.isEmpty())
            line += QStringLiteral(" · ") + device;
        lines << line;
    }
    return lines;
}

QString QuitCheck::question(const AppLocalizations& texts, const LocaleFormats& formats,
                            ShopCurrency currency) const {
    // Fetched once, so the emptiness test and the text describe the same list even if a
    // transaction ends in between.
    const QList<Transaction> now = running();
    if (now.isEmpty())
        return texts.quitQuestion();
    return texts.quitQuestion() + QStringLiteral("\n\n") +
           texts.quitWhileRunning(describe(now, texts, formats, currency).join(QStringLiteral("; ")));
}

} // namespace vn_vedavodo
