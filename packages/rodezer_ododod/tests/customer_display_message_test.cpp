/*
 * Checks the message for the customer display in its two forms: a status message with language and
 * autostart, and a basket message with state and payload. Both write the same five keys in the
 * same order, and the half not in use is null. The last test ties each state to its name, which is
 * also what the "state" key carries.
 */
#include "rodezer_ododod/customer_display_payloads/customer_display_message.h"

#include <gtest/gtest.h>

using rodezer_ododod::AppLanguage;
using rodezer_ododod::CustomerDisplayMessage;
using rodezer_ododod::CustomerDisplayState;
using rodezer_ododod::UpdateBasketPayload;
using vn_json::Json;

namespace {

TEST(CustomerDisplayMessage, statusMessageWritesAllFiveKeys) {
    const struct {
        AppLanguage language;
        bool autostart;
        const char* json;
        const char* text;
    } cases[] = {
        {AppLanguage::English, true,
         R"({"state":"unknown","update_basket_payload":null,"app_language_code":"en","app_language_country":"GB","autostart":true})",
         "CustomerDisplayMessage{state: CustomerDisplayState.unknown, _appLanguage: AppLanguage.English, "
         "_autostart: true}"},
        {AppLanguage::Schweizerdeutsch, false,
         R"({"state":"unknown","update_basket_payload":null,"app_language_code":"de","app_language_country":"CH","autostart":false})",
         "CustomerDisplayMessage{state: CustomerDisplayState.unknown, _appLanguage: "
         "AppLanguage.Schweizerdeutsch, "
         "_autostart: false}"},
    };
    for (const auto& c : cases) {
        const CustomerDisplayMessage message = CustomerDisplayMessage::status(c.language, c.autostart);
        // The JSON is compared as text, so key order, the explicit null payload and the number of
        // keys all count.
        EXPECT_EQ(vn_json::dumpJson(message.toJson()), c.json);
        EXPECT_EQ(message.toString(), QString::fromUtf8(c.text));
    }
}

TEST(CustomerDisplayMessage, basketMessageCarriesThePayloadAndNullStatus) {
    UpdateBasketPayload payload;
    // The integer 5 lands in a floating-point member, which is why the JSON below must show 5.0.
    payload.basket.amount = 5;
    payload.order.currency = QStringLiteral("EUR");
    const CustomerDisplayMessage message =
        CustomerDisplayMessage::basket(CustomerDisplayState::displayOrderInfo, payload);

    const Json json = message.toJson();
    std::vector<std::string> keys;
    // Gathers the keys in iteration order, so the comparison fails on a changed order as well as
    // on a missing or extra key.
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"state", "update_basket_payload", "app_language_code",
                                              "app_language_country", "autostart"}));
    EXPECT_EQ(json.at("state"), "displayOrderInfo");
    // Dumped text is compared because it tells 5 from 5.0, which a comparison of JSON numbers may
    // treat as equal.
    EXPECT_EQ(vn_json::dumpJson(json.at("update_basket_payload")), vn_json::dumpJson(payload.toJson()));
    EXPECT_EQ(vn_json::dumpJson(json.at("update_basket_payload").at("basket").at("amount")), "5.0");
    EXPECT_TRUE(json.at("app_language_code").is_null());
    EXPECT_TRUE(json.at("app_language_country").is_null());
    EXPECT_TRUE(json.at("autostart").is_null());
    // The text form leaves the payload out, and unset status values read as null.
    EXPECT_EQ(message.toString(),
              QStringLiteral("CustomerDisplayMessage{state: CustomerDisplayState.displayOrderInfo, "
                             "_appLanguage: null, _autostart: null}"));
}

TEST(CustomerDisplayState, namesAndTextForms) {
    const struct {
        CustomerDisplayState state;
        const char* name;
    } cases[] = {
        {CustomerDisplayState::displayStoreImages, "displayStoreImages"},
        {CustomerDisplayState::displayOrderInfo, "displayOrderInfo"},
        {CustomerDisplayState::displayPaymentInfo, "displayPaymentInfo"},
        {CustomerDisplayState::startPayment, "startPayment"},
        {CustomerDisplayState::unknown, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rodezer_ododod::customerDisplayStateName(c.state), QString::fromUtf8(c.name));
        // The text form is the bare name behind a type prefix, so unknown becomes
        // CustomerDisplayState.unknown.
        EXPECT_EQ(toString(c.state), QStringLiteral("CustomerDisplayState.") + QString::fromUtf8(c.name));
    }
}

} // namespace
