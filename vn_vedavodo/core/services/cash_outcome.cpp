#include "core/services/cash_outcome.h"

namespace vn_vedavodo {

CashOutcome judgeCashStatus(const CashGuardDeviceStatusData& data, const QString& tId, std::int64_t amount) {
    if (data.serverIsOffline() || !data.response)
        return CashOutcome::noAnswer;
    const CashGuardDeviceStatusResponse& response = *data.response;
    if (response.webStatus == CashGuardDeviceWebStatus::wrongId || response.tId != tId)
        return CashOutcome::notThisPayment;
    switch (data.status()) {
    case CashGuardDeviceStatus::paymentOngoing:
        return CashOutcome::ongoing;
    case CashGuardDeviceStatus::paymentSuccess:
        return CashOutcome::paid;
    case CashGuardDeviceStatus::deviceReady: {
        // The result may have been shown for a moment only; the amounts still tell.
        const bool covered =
            amount >= 0 ? response.insertedAmount >= amount : response.changeDispensed >= -amount;
        return covered ? CashOutcome::paid : CashOutcome::cancelledAtRecycler;
    }
    case CashGuardDeviceStatus::serverOffline:
    case CashGuardDeviceStatus::unknown:
        return CashOutcome::noAnswer;
    case CashGuardDeviceStatus::deviceFail:
    case CashGuardDeviceStatus::deviceLoggedOut:
    case CashGuardDeviceStatus::paymentFail:
        break;
    }
    return CashOutcome::failed;
}

} // namespace vn_vedavodo
