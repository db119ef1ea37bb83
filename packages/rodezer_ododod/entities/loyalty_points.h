/*
 * Holds three whole-number point counts, read from JSON under keys equal to the member names.
 */
#pragma once

#include "rodezer_ododod/entities/payload_record.h"

namespace rodezer_ododod {

// Loyalty points the customer collects with this basket.
class LoyaltyPoints final : public PayloadRecord<LoyaltyPoints> {
public:
    static constexpr std::string_view className = "LoyaltyPoints";

    LoyaltyPoints() = default;
    explicit LoyaltyPoints(const vn_json::Json& json) { readFields(json); }

    std::int64_t articles = 0;
    std::int64_t basketValue = 0;
    // Read from its own key and not calculated here, so it need not equal `articles` +
    // `basketValue`: no code in this class compares them.
    std::int64_t overall = 0;

    static constexpr auto fields() {
        return std::tuple{field("articles", &LoyaltyPoints::articles),
                          field("basketValue", &LoyaltyPoints::basketValue),
                          field("overall", &LoyaltyPoints::overall)};
    }

    friend bool operator==(const LoyaltyPoints&, const LoyaltyPoints&) = default;
};

} // namespace rodezer_ododod
