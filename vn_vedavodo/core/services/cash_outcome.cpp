#include "core/services/cash_outcome.h"

#include "core/l10n/app_localizations.h"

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
    case CashGuardDeviceStatus::paymentFail:
        return CashOutcome::failed;
    case CashGuardDeviceStatus::deviceReady:
    case CashGuardDeviceStatus::deviceLoggedOut: {
        // The result may have been shown for a moment only; the amounts still tell a payment.
        // Without them nothing tells a cancellation either: the success may have been shown in
        // an answer this transaction did not see.
        const bool covered =
            amount >= 0 ? response.insertedAmount >= amount : response.changeDispensed >= -amount;
        return covered ? CashOutcome::paid : CashOutcome::unclear;
    }
    case CashGuardDeviceStatus::deviceFail:
        // A fault of the machine says nothing about the money; it may clear and show the result.
    case CashGuardDeviceStatus::serverOffline:
    case CashGuardDeviceStatus::unknown:
        break;
    }
    return CashOutcome::noAnswer;
}

bool isFinal(CashOutcome outcome) {
    return outcome == CashOutcome::paid || outcome == CashOutcome::failed || outcome == CashOutcome::unclear;
}

CashStatusWords cashStatusWords(CashGuardDeviceStatus status) {
    switch (status) {
    case CashGuardDeviceStatus::unknown:
        break;
    case CashGuardDeviceStatus::serverOffline:
        return {&AppLocalizations::cgStatusServerOffline, "Server offline"};
    case CashGuardDeviceStatus::deviceFail:
        return {&AppLocalizations::cgStatusDeviceOffline, "Device offline"};
    case CashGuardDeviceStatus::deviceLoggedOut:
        return {&AppLocalizations::cgStatusLoggedOut, "Device logged out"};
    case CashGuardDeviceStatus::deviceReady:
        return {&AppLocalizations::cgStatusAvailable, "Available"};
    case CashGuardDeviceStatus::paymentOngoing:
        return {&AppLocalizations::cgStatusPaymentOngoing, "Payment ongoing"};
    case CashGuardDeviceStatus::paymentSuccess:
        return {&AppLocalizations::cgStatusPaymentSuccess, "Payment successful"};
    case CashGuardDeviceStatus::paymentFail:
        return {&AppLocalizations::cgStatusPaymentFailed, "Payment failed at the machine"};
    }
    return {&AppLocalizations::cgStatusNoData, "No data"};
}

} // namespace vn_vedavodo
