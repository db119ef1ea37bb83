/*
 * Maps a transaction type to its localized name; payment and unknown leave the switch for the
 * shared last return, which also catches values outside the enumerators.
 */
#include "core/services/transaction_type_text.h"

#include "core/l10n/app_localizations.h"

namespace vn_vedavodo {

QString transactionTypeText(TransactionType type, const AppLocalizations& texts) {
    switch (type) {
    case TransactionType::refund:
        return texts.transactionTypeRefund();
    case TransactionType::reprint:
        return texts.transactionTypeReprint();
    case TransactionType::payment:
    case TransactionType::unknown:
        break;
    }
    return texts.transactionTypePayment();
}

} // namespace vn_vedavodo
