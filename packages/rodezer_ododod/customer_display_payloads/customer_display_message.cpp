/*
 * Builds messages for the customer display and writes them as JSON or as a log line. The factories
 * basket() and status() fill only the fields of their own kind and leave the others empty. Both
 * outputs show an empty field as null, so a reader can tell "not given" from a value.
 */
#include "rodezer_ododod/customer_display_payloads/customer_display_message.h"

namespace rodezer_ododod {

CustomerDisplayMessage::CustomerDisplayMessage(CustomerDisplayState state,
                                               std::optional<UpdateBasketPayload> updateBasketPayload,
                                               std::optional<AppLanguage> appLanguage,
                                               std::optional<bool> autostart)
    : _state(state)
    , _updateBasketPayload(std::move(updateBasketPayload))
    , _appLanguage(appLanguage)
    , _autostart(autostart) {}

// The state is stored as passed, so the caller has to choose one other than `unknown`, which marks
// a status message.
CustomerDisplayMessage CustomerDisplayMessage::basket(CustomerDisplayState state,
                                                      UpdateBasketPayload payload) {
    return CustomerDisplayMessage(state, std::move(payload));
}

// The empty payload has to be passed explicitly, because it stands before the language in the
// constructor's parameters.
CustomerDisplayMessage CustomerDisplayMessage::status(AppLanguage appLanguage, bool autostart) {
    return CustomerDisplayMessage(CustomerDisplayState::unknown, std::nullopt, appLanguage, autostart);
}

vn_json::Json CustomerDisplayMessage::toJson() const {
    vn_json::Json json = vn_json::Json::object();
    json["state"] = vn_json::toJsonString(customerDisplayStateName(_state));
    json["update_basket_payload"] =
        _updateBasketPayload ? _updateBasketPayload->toJson() : vn_json::Json(nullptr);
    json["app_language_code"] =
        _appLanguage ? vn_json::toJsonString(_appLanguage->languageCode()) : vn_json::Json(nullptr);
    json["app_language_country"] =
        _appLanguage ? vn_json::toJsonString(_appLanguage->countryCode()) : vn_json::Json(nullptr);
    // The condition asks whether a value is present, not whether it is true: a stored false is
    // written as false, and only a missing value as null.
    json["autostart"] = _autostart ? vn_json::Json(*_autostart) : vn_json::Json(nullptr);
    return json;
}

QString CustomerDisplayMessage::toString() const {
    const QString language = _appLanguage ? _appLanguage->toString() : QStringLiteral("null");
    const QString autostart = _autostart ? (*_autostart ? QStringLiteral("true") : QStringLiteral("false"))
                                         : QStringLiteral("null");
    // The namespace must be named, because inside the class the member toString() hides the free
    // function for the state. A status message with English and false ends in "_appLanguage:
    // AppLanguage.English, _autostart: false}".
    return QStringLiteral("CustomerDisplayMessage{state: ") + rodezer_ododod::toString(_state) +
           QStringLiteral(", _appLanguage: ") + language + QStringLiteral(", _autostart: ") + autostart +
           QLatin1Char('}');
}

} // namespace rodezer_ododod
