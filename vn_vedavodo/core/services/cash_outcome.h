#pragma once

#include "core/entities/cash_guard_status.h"

#include <QString>

#include <cstdint>

namespace vn_vedavodo {

// What one status answer of the recycler says about one cash transaction.
enum class CashOutcome {
    ongoing,             // the recycler is collecting (or paying out) this transaction
    paid,                // this transaction was paid: payment success, or ready with the amount covered
    failed,              // this transaction failed at the recycler (payment fail, device fault, logged out)
    cancelledAtRecycler, // ready again for this transaction without the amount: cancelled at the machine
    notThisPayment,      // the answer is about another transaction, or the server knows no such id
    noAnswer,            // the server was not reached or gave no status
};

// Judges `data` for the transaction `tId` asking `amount` cents (negative for a payout). Only an
// answer that names `tId` can be this transaction's result; the recycler's return to "ready"
// alone is not a payment.
[[nodiscard]] CashOutcome judgeCashStatus(const CashGuardDeviceStatusData& data, const QString& tId,
                                          std::int64_t amount);

} // namespace vn_vedavodo
