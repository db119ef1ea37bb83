/*
 * Turns a display state into its member name, which toString() prefixes for log lines.
 */
#include "rodezer_ododod/customer_display_payloads/customer_display_state.h"

namespace rodezer_ododod {

QString customerDisplayStateName(CustomerDisplayState state) {
    // There is no default branch, so a compiler that checks enum switches can warn about a new
    // state without a case. A number outside the enum ends at the last return, as `unknown` does.
    switch (state) {
    case CustomerDisplayState::displayStoreImages:
        return QStringLiteral("displayStoreImages");
    case CustomerDisplayState::displayOrderInfo:
        return QStringLiteral("displayOrderInfo");
    case CustomerDisplayState::displayPaymentInfo:
        return QStringLiteral("displayPaymentInfo");
    case CustomerDisplayState::startPayment:
        return QStringLiteral("startPayment");
    case CustomerDisplayState::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString toString(CustomerDisplayState state) {
    return QStringLiteral("CustomerDisplayState.") + customerDisplayStateName(state);
}

} // namespace rodezer_ododod
