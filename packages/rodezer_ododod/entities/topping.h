#pragma once

#include "rodezer_ododod/entities/payload_record.h"

namespace rodezer_ododod {

// An extra on an article, or (in an article's removables) an ingredient left out.
class Topping final : public PayloadRecord<Topping> {
public:
    static constexpr std::string_view className = "Topping";

    Topping() = default;
    explicit Topping(const vn_json::Json& json) { readFields(json); }

    QString name;
    std::int64_t quantity = 0;
    double amount = 0.0;

    static constexpr auto fields() {
        return std::tuple{field("name", &Topping::name), field("quantity", &Topping::quantity),
                          field("amount", &Topping::amount)};
    }

    friend bool operator==(const Topping&, const Topping&) = default;
};

} // namespace rodezer_ododod
