/*
 * Builds one hand-written basket push as JSON. Small helpers shape toppings, articles and basket
 * lines, sampleModels() joins them into the basket, and customerDisplayJsonPayload() adds the
 * order, store and payment data and writes the whole as text. customerDisplaySamplePayload()
 * parses that same text again, so both entry points share one structure. The image seeds differ
 * between calls, and the public file depends on the flag.
 */
#include "core/services/customer_display_sample_payload.h"

#include <string>

namespace vn_vedavodo {

using vn_json::Json;

namespace {

// Amounts are given as the POS writes them: whole values often without a fraction.
Json topping(const std::string& name, const Json& amount) {
    // A braced list of pairs that each start with a string becomes a JSON object, not an array.
    return {{"name", name}, {"quantity", 1}, {"amount", amount}};
}

// A null `deposit` leaves the key out, while 0.25, as on the cola of the burger menu, writes it.
Json article(const std::string& name, const Json& amount, Json toppings = Json::array(),
             Json removeables = Json::array(), const Json& deposit = nullptr) {
    Json json = {{"name", name}, {"amount", amount}, {"quantity", 1}};
    if (!deposit.is_null())
        json["deposit"] = deposit;
    json["comment"] = "";
    json["doCut"] = 0;
    json["toppings"] = std::move(toppings);
    json["removeables"] = std::move(removeables);
    return json;
}

// sampleModels() fills this by position, so a new member belongs at the end with a default;
// anywhere else it would shift the values of the existing lines.
struct Line {
    int quantity;
    int id;
    Json singleAmount;
    Json amount;
    Json deposit;
    Json article;
    Json boxId = nullptr;
    Json menuSlots = nullptr;
};

Json line(const Line& line) {
    Json json = {{"quantity", line.quantity},
                 {"id", line.id},
                 {"singleAmount", line.singleAmount},
                 {"amount", line.amount},
                 {"deposit", line.deposit},
                 {"article", line.article},
                 {"comment", ""}};
    // Null means no key at all, but 0 is a number and gets written: the 5 € voucher line carries
    // box_id 0, the Coca-Cola line has no box_id.
    if (!line.boxId.is_null())
        json["box_id"] = line.boxId;
    if (!line.menuSlots.is_null())
        json["menuSlots"] = line.menuSlots;
    return json;
}

// The first slot of both half-and-half lines; the base and its two toppings cost 0.
Json halfAndHalfBase(const std::string& name) {
    return article(name, 0, Json::array({topping("Tomatensoße", 0), topping("Mozzarella", 0)}));
}

Json sampleModels() {
    // Has to equal the id under "boxes" in customerDisplayJsonPayload(), where 981 is written out
    // again.
    constexpr int box = 981;
    return Json::array({
        line({2, 126, 4.99, 9.98, 0.50, article("Coca-Cola 0,5 l", 4.99)}),
        line({1, 55712, 5, 5, 0, article("Gutschein-Guthaben 5 €", 5), 0}),
        line({1, 127, 12.99, 12.99, 0,
              article("Tiramisu", 12.99,
                      Json::array({topping("Sahne", 1.1), topping("Schokosplitter", 0.15)}))}),
        line({1, 125, 3.99, 3.99, 0, article("Fanta 0,33 l", 3.99), box}),
        line({1, 195, 7.7, 8.95, 0,
              article("Pizza Salami Ø 30 cm", 8.95,
                      Json::array({topping("Extra Käse", 1.1), topping("Oregano", 0.15)}),
                      Json::array({topping("Zwiebeln", 0)})),
              box}),
        line({2, 591, 8, 16, 0, article("Gutschein-Guthaben 8 €", 8), box}),
        line({1, 650, 0, 5.19, 0, article("Pizza halb/halb Ø 30 cm", 0), box,
              Json::array({halfAndHalfBase("Pizzaboden Ø 30 cm"),
                           article("Hälfte Salami", 4.5, Json::array({topping("Peperoni", 0.55)})),
                           article("Hälfte Hawaii", 3.69,
                                   Json::array({topping("Ananas", 0.61), topping("Schinken", 0.08)}))})}),
        line({1, 132, 4.99, 4.99, 0.25, article("Sprite 0,5 l", 4.99), box}),
        line({1, 650, 0, 5.19, 0, article("Pizza halb/halb Ø 26 cm", 0), box,
              Json::array({halfAndHalfBase("Pizzaboden Ø 26 cm")})}),
        line({1, 650, 0, 5.19, 0, article("Burger-Menü", 0), nullptr,
              Json::array({article("Cheeseburger", 0),
                           article("Pommes frites groß", 4.5, Json::array({topping("Ketchup", 0.55)})),
                           article("Cola 0,5 l", 3.69, Json::array(), Json::array(), 0.25)})}),
        line({1, 126, 4.99, 4.99, 0.25, article("Apfelschorle 0,5 l", 4.99)}),
    });
}

// Draws a new id per call, so the three calls for one store give three different addresses.
std::string imageUrl(vn_uuid::VnUuid& ids) {
    return "https://images.example.org/seed/" + ids.v1().toStdString() + "/600/800";
}

} // namespace

QString customerDisplayJsonPayload(vn_uuid::VnUuid& ids, bool withPublicFiles) {
    Json publicFileUrls = Json::array();
    if (withPublicFiles) {
        // The two pairs form one object, so the array grows by one entry. Without the flag the key
        // is still sent, with an empty array.
        publicFileUrls.push_back(
            {{"type", "ticket"},
             {"url", "https://receipts.example.com/receipts/3f2a9c1e8b7d6a5f4e3d2c1b0a9f8e7d6c5b4a39.pdf"}});
    }
    const Json includes = {{"shipping", {{"value", 0}}},
                           {"tip", {{"value", 0}}},
                           {"donation", {{"value", 0}}},
                           {"paymentFee", {{"value", 0}}}};
    // The totals are literals too: 34.13 stands in both the basket and the order and has to be
    // changed in both places, and the overall points 934 are 900 for articles plus 34 for the
    // basket value.
    const Json payload = {
        {"basket",
         {{"models", sampleModels()},
          {"vouchers", Json::array({{{"name", "10€ Rabatt"}, {"amount", -10}, {"quantity", 1}}})},
          {"quantity", 4},
          {"amount", 34.13},
          {"doCutAll", 0},
          {"loyaltySystem", {{"points", {{"articles", 900}, {"basketValue", 34}, {"overall", 934}}}}},
          {"boxes", Json::array({{{"id", 981}, {"name", "Box 1"}}})}}},
        {"order",
         {{"amount", {{"value", 34.13}, {"includes", includes}}},
          {"currency", "EUR"},
          {"currencyCode", "€"},
          {"comment", ""},
          {"minOrderAmount", 16},
          {"changeAmount", 2.41},
          {"publicFileUrls", std::move(publicFileUrls)}}},
        {"payments", Json::array()},
        {"store",
         {{"name", "Orvento Pizza (OR1)"},
          {"images", Json::array({imageUrl(ids), imageUrl(ids), imageUrl(ids)})}}},
        {"paymentQrCodeUrl", "https://checkout.example.com/c/pay/"
                             "cs_test_a1Qw2Er3Ty4Ui5Op6As7Df8Gh9Jk0Lz1Xc2Vb3Nm4Qa5Ws6Ed7Rf8Tg9Yh0Uj"
                             "#fidkdWxOYHwnPyd1blpxYHZ2cWpEYWxYbmFmZ2hUdj1JS0xEfGZ9"},
    };
    const Json sample = {{"payload", payload}, {"action", "updateBasket"}};
    return QString::fromStdString(vn_json::dumpJson(sample));
}

rodezer_ododod::UpdateBasketPayload customerDisplaySamplePayload(vn_uuid::VnUuid& ids, bool withPublicFiles) {
    // Parsing and at() throw on bad text or a missing key; neither is expected here, as the text
    // was just written with a "payload".
    const Json sample = Json::parse(customerDisplayJsonPayload(ids, withPublicFiles).toStdString());
    return rodezer_ododod::UpdateBasketPayload(sample.at("payload"));
}

} // namespace vn_vedavodo
