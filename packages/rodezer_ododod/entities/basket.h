/*
 * Gathers a whole basket from JSON: its lines, vouchers, boxes, loyalty data and totals.
 */
#pragma once

#include "rodezer_ododod/entities/basket_article.h"
#include "rodezer_ododod/entities/box.h"
#include "rodezer_ododod/entities/loyalty_system.h"
#include "rodezer_ododod/entities/voucher.h"

namespace rodezer_ododod {

class Basket final : public PayloadRecord<Basket> {
public:
    static constexpr std::string_view className = "Basket";

    Basket() = default;
    explicit Basket(const vn_json::Json& json) { readFields(json); }

    // The basket's lines. As one unreadable line empties the list, an empty list does not prove
    // that the basket had none.
    std::vector<BasketArticle> models;
    std::vector<Voucher> vouchers;
    // This and `amount` have keys of their own; nothing here adds them up from the lines.
    std::int64_t quantity = 0;
    double amount = 0.0;
    LoyaltySystem loyaltySystem;
    // A line points to its box through BasketArticle::boxId, which is to be matched with Box::id.
    std::vector<Box> boxes;

    static constexpr auto fields() {
        return std::tuple{field("models", &Basket::models),
                          field("vouchers", &Basket::vouchers),
                          field("quantity", &Basket::quantity),
                          field("amount", &Basket::amount),
                          field("loyaltySystem", &Basket::loyaltySystem),
                          field("boxes", &Basket::boxes)};
    }

    friend bool operator==(const Basket&, const Basket&) = default;
};

} // namespace rodezer_ododod
