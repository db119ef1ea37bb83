#pragma once

#include "core/entities/transaction.h"

#include <QString>

namespace vn_vedavodo {

class AppLocalizations;

// What staff read for a transaction's type ("Payment", "Refund", "Reprint"); an unknown type
// reads as a payment.
[[nodiscard]] QString transactionTypeText(TransactionType type, const AppLocalizations& texts);

} // namespace vn_vedavodo
