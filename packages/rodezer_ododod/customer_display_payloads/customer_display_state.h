#pragma once

#include <QString>

namespace rodezer_ododod {

// What the customer display is to show. Its JSON form is the member name.
enum class CustomerDisplayState {
    displayStoreImages,
    displayOrderInfo,
    displayPaymentInfo,
    startPayment,
    unknown,
};

// The member name, e.g. "displayOrderInfo".
[[nodiscard]] QString customerDisplayStateName(CustomerDisplayState state);
// "CustomerDisplayState." and the member name, for log lines.
[[nodiscard]] QString toString(CustomerDisplayState state);

} // namespace rodezer_ododod
