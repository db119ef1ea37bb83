#pragma once

#include "rodezer_ododod/entities/basket.h"
#include "rodezer_ododod/entities/order.h"
#include "rodezer_ododod/entities/store.h"

namespace rodezer_ododod {

// What the POS pushes for the customer display: basket, order, store and the payment QR code.
// Not valid when "basket", "order" or "store" (or an object inside them) is missing or fails;
// such a payload is not sent.
class UpdateBasketPayload final : public PayloadRecord<UpdateBasketPayload> {
public:
    static constexpr std::string_view className = "UpdateBasketPayload";

    UpdateBasketPayload() = default;
    explicit UpdateBasketPayload(const vn_json::Json& json) { readFields(json); }

    Basket basket;
    Order order;
    Store store;
    QString paymentQrCodeUrl;

    static constexpr auto fields() {
        return std::tuple{field("basket", &UpdateBasketPayload::basket),
                          field("order", &UpdateBasketPayload::order),
                          field("store", &UpdateBasketPayload::store),
                          field("paymentQrCodeUrl", &UpdateBasketPayload::paymentQrCodeUrl)};
    }

    friend bool operator==(const UpdateBasketPayload&, const UpdateBasketPayload&) = default;
};

} // namespace rodezer_ododod
