#pragma once

#include "vn_json/vn_json_encodable.h"

#include <QString>

namespace display_monitor {

// One line for a customer display message, e.g.
// "state: displayOrderInfo | language: null | autostart: null | basket: 11 lines, total 34.13 EUR"
// or "state: unknown | language: en-GB | autostart: true | basket: none". A payload that the
// display could not read shows as "basket: unreadable".
[[nodiscard]] QString displayMessageSummary(const vn_json::Json& message);

} // namespace display_monitor
