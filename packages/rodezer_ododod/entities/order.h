/*
 * Holds an order read from JSON: its price, currency, comment, change and public files.
 */
#pragma once

#include "rodezer_ododod/entities/file_url.h"
#include "rodezer_ododod/entities/order_price.h"

namespace rodezer_ododod {

class Order final : public PayloadRecord<Order> {
public:
    static constexpr std::string_view className = "Order";

    Order() = default;
    explicit Order(const vn_json::Json& json) { readFields(json); }

    // An object and not a number: the total is `amount.value`, from JSON such as {"amount":
    // {"value": 12.5}}.
    OrderPrice amount;
    QString currency;
    QString currencyCode;
    QString comment;
    // A whole number, unlike `changeAmount`, which is a double and can hold a fraction.
    std::int64_t minOrderAmount = 0;
    double changeAmount = 0.0;
    std::vector<FileUrl> publicFileUrls;

    // The keys equal the member names, but they are separate strings: renaming a member leaves its
    // key as it is.
    static constexpr auto fields() {
        return std::tuple{field("amount", &Order::amount),
                          field("currency", &Order::currency),
                          field("currencyCode", &Order::currencyCode),
                          field("comment", &Order::comment),
                          field("minOrderAmount", &Order::minOrderAmount),
                          field("changeAmount", &Order::changeAmount),
                          field("publicFileUrls", &Order::publicFileUrls)};
    }

    friend bool operator==(const Order&, const Order&) = default;
};

} // namespace rodezer_ododod
