/*
 * These checks decide from their arguments alone whether a start request may go ahead, and nothing
 * is kept between calls. For a refund they build on each other: refundedOrOpen adds up what is
 * already claimed from a payment, and refundFits takes that sum off the amount paid.
 */
#include "core/services/transaction_start_rules.h"

#include <algorithm>

namespace vn_vedavodo::start_rules {

bool supports(DeviceKind kind, TransactionType type) {
    switch (type) {
    case TransactionType::payment:
    case TransactionType::refund:
        return true;
    case TransactionType::reprint:
        return kind != DeviceKind::cashRecycler;
    case TransactionType::unknown:
        break;
    }
    return false;
}

OpenMatch matchOpen(const TransactionStartRequest& request,
                    const std::vector<TransactionStartRequest>& open) {
    for (const TransactionStartRequest& other : open) {
        // The first entry with the same id, type and terminal decides; later entries are not
        // compared.
        if (other.id != request.id || other.type != request.type || other.terminalId != request.terminalId)
            continue;
        return other == request ? OpenMatch::retry : OpenMatch::conflict;
    }
    return OpenMatch::none;
}

bool queueHasRoom(std::size_t waiting, std::size_t maxWaiting) {
    // With a maximum of 3, a third request still gets in beside 2 waiting ones; a maximum of 0
    // refuses every request.
    return waiting < maxWaiting;
}

std::int64_t refundedOrOpen(const Transaction& source, const std::vector<TransactionStartRequest>& open,
                            const QList<Transaction>& finished) {
    if (!source.finalStatusResponse)
        return 0;
    const std::int64_t receipt = source.finalStatusResponse->transactionId;
    const auto refundsSource = [&](const TransactionStartRequest& request) {
        // The receipt number must match as well as the id, so refunds of another payment under the
        // same id are not counted.
        return request.type == TransactionType::refund && request.id == source.startRequest.id &&
               request.transactionId == receipt;
    };
    std::int64_t total = 0;
    // Open refunds count in full before their outcome is known; otherwise two queued together
    // could exceed the payment.
    for (const TransactionStartRequest& request : open) {
        if (refundsSource(request))
            total += request.price;
    }
    for (const Transaction& t : finished) {
        if (t.valid() && !t.isPending() && refundsSource(t.startRequest) &&
            t.finalStatusResponse->status == TransactionStatus::success)
            total += t.startRequest.price;
    }
    return total;
}

bool refundFits(std::int64_t refund, std::int64_t paid, std::int64_t refundedOrOpen) {
    // Of 1000 paid with 700 already claimed, 300 still fits and 301 does not.
    return refund > 0 && refund <= paid - refundedOrOpen;
}

bool reversalOnOtherTerminal(const TransactionStartRequest& refund, const Transaction& source,
                             DeviceKind kind) {
    const bool whole = refund.price == source.startRequest.price;
    // A source without a terminal gives false, as there is nothing to compare with.
    return whole && kind == DeviceKind::zvtCard && source.terminal &&
           source.terminal->terminalId != refund.terminalId;
}

} // namespace vn_vedavodo::start_rules
