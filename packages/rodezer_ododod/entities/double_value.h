/*
 * Reads and holds a single number under the key "value".
 */
#pragma once

#include "rodezer_ododod/entities/payload_record.h"

namespace rodezer_ododod {

// An amount wrapped in an object {"value": …}.
class DoubleValue final : public PayloadRecord<DoubleValue> {
public:
    static constexpr std::string_view className = "DoubleValue";

    DoubleValue() = default;
    explicit DoubleValue(const vn_json::Json& json) { readFields(json); }

    // {"value": 2.5} gives 2.5 here. The defaulted == compares exactly, with no tolerance for
    // rounding.
    double value = 0.0;

    static constexpr auto fields() { return std::tuple{field("value", &DoubleValue::value)}; }

    friend bool operator==(const DoubleValue&, const DoubleValue&) = default;
};

} // namespace rodezer_ododod
