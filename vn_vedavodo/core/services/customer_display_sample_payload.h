#pragma once

#include "rodezer_ododod/request_payloads/update_basket_payload.h"
#include "vn_uuid/vn_uuid.h"

#include <QString>

namespace vn_vedavodo {

// The text of a sample basket push {"payload": {…}, "action": "updateBasket"}, for trying each
// screen of the customer display without a POS: eleven basket lines, a voucher, loyalty points,
// a box, the order and the store. The three store images get new seeds from `ids` on every call.
// With `withPublicFiles` the order carries one public file, a receipt of type "ticket".
[[nodiscard]] QString customerDisplayJsonPayload(vn_uuid::VnUuid& ids, bool withPublicFiles = false);

// The sample's "payload" read as the display receives it.
[[nodiscard]] rodezer_ododod::UpdateBasketPayload customerDisplaySamplePayload(vn_uuid::VnUuid& ids,
                                                                               bool withPublicFiles = false);

} // namespace vn_vedavodo
