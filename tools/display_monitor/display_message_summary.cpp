#include "display_monitor/display_message_summary.h"

#include "rodezer_ododod/request_payloads/update_basket_payload.h"
#include "vn_json/vn_json_impl.h"

namespace display_monitor {

namespace {
QString textOrNull(const vn_json::Json& message, const char* key) {
    const auto entry = message.find(key);
    if (entry == message.end() || entry->is_null())
        return QStringLiteral("null");
    return QString::fromStdString(vn_json::jsonValueText(*entry));
}

QString language(const vn_json::Json& message) {
    const auto code = message.find("app_language_code");
    const auto country = message.find("app_language_country");
    // Both parts have to be strings, as get would throw on another type: "de" and "CH" give
    // "de-CH", "de" alone gives null.
    if (code == message.end() || country == message.end() || !code->is_string() || !country->is_string())
        return QStringLiteral("null");
    return QString::fromStdString(code->get<std::string>() + "-" + country->get<std::string>());
}

QString basket(const vn_json::Json& message) {
    const auto entry = message.find("update_basket_payload");
    if (entry == message.end() || entry->is_null())
        return QStringLiteral("none");
    const rodezer_ododod::UpdateBasketPayload payload(*entry);
    if (!payload.valid())
        return QStringLiteral("unreadable");
    const auto lines = payload.basket.models.size();
    // One model gives "1 line", none "0 lines". An empty currency leaves a blank after the amount.
    return QStringLiteral("%1 %2, total %3 %4")
        .arg(lines)
        .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(payload.order.amount.value, 0, 'f', 2)
        .arg(payload.order.currency);
}
} // namespace

QString displayMessageSummary(const vn_json::Json& message) {
    if (!message.is_object())
        return QStringLiteral("not a JSON object");
    return QStringLiteral("state: ") + textOrNull(message, "state") + QStringLiteral(" | language: ") +
           language(message) + QStringLiteral(" | autostart: ") + textOrNull(message, "autostart") +
           QStringLiteral(" | basket: ") + basket(message);
}

} // namespace display_monitor
