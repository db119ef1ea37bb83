#pragma once

#include "core/entities/cash_guard_status.h"

#include <QString>

#include <cstdint>

namespace vn_vedavodo {

class AppLocalizations;

// What one status answer of the recycler says about one cash transaction.
enum class CashOutcome {
    ongoing,        // the recycler is collecting (or paying out) this transaction
    paid,           // this transaction was paid: payment success, or ready with the amount covered
    failed,         // the recycler says this transaction failed (payment fail)
    unclear,        // the recycler is done with this transaction (ready, or logged out) without the
                    // amount and without a result: it may have been paid in an answer nobody saw
    notThisPayment, // the answer is about another transaction, or the server knows no such id
    noAnswer,       // the server was not reached, gave no status, or the recycler reports a fault
};

// Judges `data` for the transaction `tId` asking `amount` cents (negative for a payout). Only an
// answer that names `tId` can be this transaction's result; the recycler's return to "ready"
// alone is neither a payment nor a cancellation.
[[nodiscard]] CashOutcome judgeCashStatus(const CashGuardDeviceStatusData& data, const QString& tId,
                                          std::int64_t amount);

// Whether the outcome ends the transaction: the recycler will tell nothing more about it.
[[nodiscard]] bool isFinal(CashOutcome outcome);

// The words for a recycler's state that staff and the POS read: a text key and its English, used
// where no UI context exists. Every state has its own words; none is a member name.
struct CashStatusWords {
    QString (AppLocalizations::*key)() const;
    const char* english;
};
[[nodiscard]] CashStatusWords cashStatusWords(CashGuardDeviceStatus status);

} // namespace vn_vedavodo
