#pragma once

#include "rodezer_ododod/config/app_language.h"
#include "rodezer_ododod/customer_display_payloads/customer_display_state.h"
#include "rodezer_ododod/request_payloads/update_basket_payload.h"

#include <optional>

namespace rodezer_ododod {

// One message to the customer display. Two kinds occur: basket messages (a state other than
// `unknown` with the POS's payload) and status messages (`unknown` with language and autostart).
// The app only writes messages; the display reads them.
class CustomerDisplayMessage final {
public:
    explicit CustomerDisplayMessage(CustomerDisplayState state,
                                    std::optional<UpdateBasketPayload> updateBasketPayload = std::nullopt,
                                    std::optional<AppLanguage> appLanguage = std::nullopt,
                                    std::optional<bool> autostart = std::nullopt);

    [[nodiscard]] static CustomerDisplayMessage basket(CustomerDisplayState state,
                                                       UpdateBasketPayload payload);
    [[nodiscard]] static CustomerDisplayMessage status(AppLanguage appLanguage, bool autostart);

    [[nodiscard]] CustomerDisplayState state() const { return _state; }
    [[nodiscard]] const std::optional<UpdateBasketPayload>& updateBasketPayload() const {
        return _updateBasketPayload;
    }
    [[nodiscard]] std::optional<AppLanguage> appLanguage() const { return _appLanguage; }
    [[nodiscard]] std::optional<bool> autostart() const { return _autostart; }

    // Always the five keys "state", "update_basket_payload", "app_language_code",
    // "app_language_country", "autostart"; what the message lacks is written as null.
    [[nodiscard]] vn_json::Json toJson() const;
    // For log lines; leaves out the payload.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const CustomerDisplayMessage&, const CustomerDisplayMessage&) = default;

private:
    CustomerDisplayState _state;
    std::optional<UpdateBasketPayload> _updateBasketPayload;
    std::optional<AppLanguage> _appLanguage;
    std::optional<bool> _autostart;
};

} // namespace rodezer_ododod
