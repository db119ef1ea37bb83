/*
 * Holds one basket line: its own quantity, amounts and comment around the article, plus an
 * optional box and optional menu slots.
 */
#pragma once

#include "rodezer_ododod/entities/article.h"

namespace rodezer_ododod {

// One line of the basket. It fails to read without an "article" object or without a string
// "comment", which empties the basket's whole line list.
class BasketArticle final : public PayloadRecord<BasketArticle> {
public:
    static constexpr std::string_view className = "BasketArticle";

    BasketArticle() = default;
    explicit BasketArticle(const vn_json::Json& json) { readFields(json); }

    std::int64_t quantity = 0;
    std::int64_t id = 0;
    double singleAmount = 0.0;
    double amount = 0.0;
    double deposit = 0.0;
    Article article;
    // The comment on the line, separate from the one inside `article`.
    QString comment;
    // Optional, so that a line without a box differs from a line in a box with id 0. `menuSlots`
    // likewise tells a missing list from an empty one.
    std::optional<std::int64_t> boxId;
    std::optional<std::vector<Article>> menuSlots;

    // "comment" is the one entry marked as required, and `boxId` the one listed with two key
    // names, "boxId" and "box_id".
    static constexpr auto fields() {
        return std::tuple{field("quantity", &BasketArticle::quantity),
                          field("id", &BasketArticle::id),
                          field("singleAmount", &BasketArticle::singleAmount),
                          field("amount", &BasketArticle::amount),
                          field("deposit", &BasketArticle::deposit),
                          field("article", &BasketArticle::article),
                          field("comment", &BasketArticle::comment, Presence::Required),
                          field("boxId", "box_id", &BasketArticle::boxId),
                          field("menuSlots", &BasketArticle::menuSlots)};
    }

    friend bool operator==(const BasketArticle&, const BasketArticle&) = default;
};

} // namespace rodezer_ododod
