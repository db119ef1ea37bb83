#pragma once

#include "rodezer_ododod/entities/payload_record.h"

namespace rodezer_ododod {

// The store's name and the images the display shows between orders.
class Store final : public PayloadRecord<Store> {
public:
    static constexpr std::string_view className = "Store";

    Store() = default;
    explicit Store(const vn_json::Json& json) { readFields(json); }

    QString name;
    std::vector<QString> images;

    static constexpr auto fields() {
        return std::tuple{field("name", &Store::name), field("images", &Store::images)};
    }

    friend bool operator==(const Store&, const Store&) = default;
};

} // namespace rodezer_ododod
