/*
 * Wraps the loyalty points in an object of their own, matching the nesting of the JSON.
 */
#pragma once

#include "rodezer_ododod/entities/loyalty_points.h"

namespace rodezer_ododod {

class LoyaltySystem final : public PayloadRecord<LoyaltySystem> {
public:
    static constexpr std::string_view className = "LoyaltySystem";

    LoyaltySystem() = default;
    explicit LoyaltySystem(const vn_json::Json& json) { readFields(json); }

    // Points stand two levels below the basket: {"loyaltySystem": {"points": {"overall": 5}}}
    // belongs to `loyaltySystem.points.overall`.
    LoyaltyPoints points;

    static constexpr auto fields() { return std::tuple{field("points", &LoyaltySystem::points)}; }

    friend bool operator==(const LoyaltySystem&, const LoyaltySystem&) = default;
};

} // namespace rodezer_ododod
