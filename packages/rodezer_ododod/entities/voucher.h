/*
 * Keeps one redeemed voucher, its fields() list driving both directions of JSON. No field is
 * required, so an empty object reads as a valid voucher with defaults, while a non-object element
 * empties the whole voucher list.
 */
#pragma once

#include "rodezer_ododod/entities/payload_record.h"

namespace rodezer_ododod {

// A voucher redeemed on the basket; its amount is usually negative.
class Voucher final : public PayloadRecord<Voucher> {
public:
    static constexpr std::string_view className = "Voucher";

    Voucher() = default;
    explicit Voucher(const vn_json::Json& json) { readFields(json); }

    QString name;
    double amount = 0.0;
    std::int64_t quantity = 0;

    static constexpr auto fields() {
        return std::tuple{field("name", &Voucher::name), field("amount", &Voucher::amount),
                          field("quantity", &Voucher::quantity)};
    }

    friend bool operator==(const Voucher&, const Voucher&) = default;
};

} // namespace rodezer_ododod
