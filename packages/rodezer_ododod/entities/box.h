/*
 * Holds the id and name of one box, read from JSON.
 */
#pragma once

#include "rodezer_ododod/entities/payload_record.h"

namespace rodezer_ododod {

// A box that groups basket lines (their `boxId`).
class Box final : public PayloadRecord<Box> {
public:
    static constexpr std::string_view className = "Box";

    Box() = default;
    explicit Box(const vn_json::Json& json) { readFields(json); }

    // A default-made Box has id 0, so 0 alone does not show that an id was read.
    std::int64_t id = 0;
    QString name;

    static constexpr auto fields() { return std::tuple{field("id", &Box::id), field("name", &Box::name)}; }

    friend bool operator==(const Box&, const Box&) = default;
};

} // namespace rodezer_ododod
