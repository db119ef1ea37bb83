/*
 * Holds the four extra charges of an order total and leaves reading, writing, text and hashing to
 * the base, which walks fields().
 */
#pragma once

#include "rodezer_ododod/entities/double_value.h"

namespace rodezer_ododod {

// The parts of the order total beyond the articles; each must be present as an object.
class OrderPriceIncludes final : public PayloadRecord<OrderPriceIncludes> {
public:
    static constexpr std::string_view className = "OrderPriceIncludes";

    OrderPriceIncludes() = default;
    explicit OrderPriceIncludes(const vn_json::Json& json) { readFields(json); }

    DoubleValue shipping;
    DoubleValue tip;
    DoubleValue donation;
    DoubleValue paymentFee;

    // The order given here is the order in written JSON and text, and a member missing from the
    // list would be neither read nor written.
    static constexpr auto fields() {
        return std::tuple{field("shipping", &OrderPriceIncludes::shipping),
                          field("tip", &OrderPriceIncludes::tip),
                          field("donation", &OrderPriceIncludes::donation),
                          field("paymentFee", &OrderPriceIncludes::paymentFee)};
    }

    friend bool operator==(const OrderPriceIncludes&, const OrderPriceIncludes&) = default;
};

} // namespace rodezer_ododod
