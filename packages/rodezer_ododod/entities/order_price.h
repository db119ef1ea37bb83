/*
 * Pairs the total with a nested record of what it includes, both read from JSON.
 */
#pragma once

#include "rodezer_ododod/entities/order_price_includes.h"

namespace rodezer_ododod {

// The order total and what it includes.
class OrderPrice final : public PayloadRecord<OrderPrice> {
public:
    static constexpr std::string_view className = "OrderPrice";

    OrderPrice() = default;
    explicit OrderPrice(const vn_json::Json& json) { readFields(json); }

    double value = 0.0;
    // Kept beside `value`; nothing here adds it to the total or takes it off.
    OrderPriceIncludes includes;

    static constexpr auto fields() {
        return std::tuple{field("value", &OrderPrice::value), field("includes", &OrderPrice::includes)};
    }

    friend bool operator==(const OrderPrice&, const OrderPrice&) = default;
};

} // namespace rodezer_ododod
