/*
 * Holds one article with its toppings, read from JSON by the constructor, while fields() ties each
 * JSON key to its member.
 */
#pragma once

#include "rodezer_ododod/entities/topping.h"

namespace rodezer_ododod {

// The article of a basket line, or one slot of a menu.
class Article final : public PayloadRecord<Article> {
public:
    static constexpr std::string_view className = "Article";

    Article() = default;
    // The default values below are set before readFields() runs, so a member it does not touch
    // keeps 0 or stays empty.
    explicit Article(const vn_json::Json& json) { readFields(json); }

    QString name;
    double amount = 0.0;
    std::int64_t quantity = 0;
    double deposit = 0.0;
    QString comment;
    std::int64_t doCut = 0;
    std::vector<Topping> toppings;
    std::vector<Topping> removeables;

    // A new member needs an entry here to get a JSON key, while the defaulted == compares it
    // without one.
    static constexpr auto fields() {
        return std::tuple{field("name", &Article::name),         field("amount", &Article::amount),
                          field("quantity", &Article::quantity), field("deposit", &Article::deposit),
                          field("comment", &Article::comment),   field("doCut", &Article::doCut),
                          field("toppings", &Article::toppings), field("removeables", &Article::removeables)};
    }

    friend bool operator==(const Article&, const Article&) = default;
};

} // namespace rodezer_ododod
