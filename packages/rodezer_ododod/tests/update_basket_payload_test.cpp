/*
 * Drives the whole payload tree, from raw POS JSON through the records and back to JSON, and
 * checks what survives. One sample payload serves all but the non-object test: it is written back
 * and compared with a normalized twin, damaged one place at a time, and read twice for equality,
 * hash and text. The rule behind the expectations is that a failing object passes its failure up
 * to the record that holds it, while a list absorbs the failure and comes out empty.
 */
#include "rodezer_ododod/request_payloads/update_basket_payload.h"

#include <gtest/gtest.h>

using rodezer_ododod::BasketArticle;
using rodezer_ododod::UpdateBasketPayload;
using vn_json::Json;

namespace {

// A POS payload with every record kind, integers where floating-point fields are expected, a
// number as string and keys the app does not know ("extra", "doCutAll", "payments").
const char* const posPayload = R"({
  "basket": {
    "models": [{
      "quantity": 2, "id": "126", "singleAmount": 4.99, "amount": 9.98, "deposit": 1,
      "article": {"name": "Cola", "amount": 5, "extra": true,
                  "toppings": [{"name": "Eis", "quantity": 1, "amount": 0}]},
      "comment": "ohne Eis", "box_id": 981,
      "menuSlots": [{"name": "Pommes", "amount": "2.5"}]
    }],
    "vouchers": [{"name": "10€ Rabatt", "amount": -10, "quantity": 1}],
    "quantity": 2, "amount": 9.98, "doCutAll": 0,
    "loyaltySystem": {"points": {"articles": 900, "basketValue": 34, "overall": 934}},
    "boxes": [{"id": 981, "name": "Box 1"}]
  },
  "order": {
    "amount": {"value": 9.98, "includes": {"shipping": {"value": 0}, "tip": {"value": 1.5},
                                           "donation": {"value": 0}, "paymentFee": {"value": 0}}},
    "currency": "EUR", "currencyCode": "€", "minOrderAmount": 16, "changeAmount": 2.41,
    "publicFileUrls": [{"type": "ticket", "url": "https://receipts.example.com/r.pdf"}]
  },
  "payments": [],
  "store": {"name": "Orvento Pizza", "images": ["https://images.example.org/a"]},
  "paymentQrCodeUrl": "https://checkout.example.com/pay"
})";

// The same payload as written to the display: every key in order, defaults filled in,
// floating-point fields with a fraction, unknown keys gone.
const char* const writtenPayload = R"({
  "basket": {
    "models": [{
      "quantity": 2, "id": 126, "singleAmount": 4.99, "amount": 9.98, "deposit": 1.0,
      "article": {"name": "Cola", "amount": 5.0, "quantity": 0, "deposit": 0.0, "comment": "", "doCut": 0,
                  "toppings": [{"name": "Eis", "quantity": 1, "amount": 0.0}], "removeables": []},
      "comment": "ohne Eis", "box_id": 981,
      "menuSlots": [{"name": "Pommes", "amount": 2.5, "quantity": 0, "deposit": 0.0, "comment": "",
                     "doCut": 0, "toppings": [], "removeables": []}]
    }],
    "vouchers": [{"name": "10€ Rabatt", "amount": -10.0, "quantity": 1}],
    "quantity": 2, "amount": 9.98,
    "loyaltySystem": {"points": {"articles": 900, "basketValue": 34, "overall": 934}},
    "boxes": [{"id": 981, "name": "Box 1"}]
  },
  "order": {
    "amount": {"value": 9.98, "includes": {"shipping": {"value": 0.0}, "tip": {"value": 1.5},
                                           "donation": {"value": 0.0}, "paymentFee": {"value": 0.0}}},
    "currency": "EUR", "currencyCode": "€", "comment": "", "minOrderAmount": 16, "changeAmount": 2.41,
    "publicFileUrls": [{"type": "ticket", "url": "https://receipts.example.com/r.pdf"}]
  },
  "store": {"name": "Orvento Pizza", "images": ["https://images.example.org/a"]},
  "paymentQrCodeUrl": "https://checkout.example.com/pay"
})";

// Serializes for comparison, so differences in key order or between 1 and 1.0 show up.
std::string text(const Json& json) {
    return vn_json::dumpJson(json);
}

TEST(UpdateBasketPayload, writesAPosPayloadBackNormalized) {
    const UpdateBasketPayload payload(Json::parse(posPayload));
    ASSERT_TRUE(payload.valid());
    // Parsing the expectation keeps 1.0 a floating-point number and 16 an integer, so the texts
    // differ whenever a field is written with the wrong kind of number.
    EXPECT_EQ(text(payload.toJson()), text(Json::parse(writtenPayload)));
    // The POS sent "2.5" as a string; it is read into a double, and 2.5 has an exact binary form,
    // so plain equality holds.
    EXPECT_EQ(payload.basket.models.at(0).menuSlots->at(0).amount, 2.5);
    // Reading the written form again must give an equal record, so normalizing a second time
    // changes nothing. Equality covers the validity flag too, as the base compares it.
    EXPECT_EQ(UpdateBasketPayload(payload.toJson()), payload);
}

// One change to the POS payload and what it does: the whole payload fails, or the written
// payload holds `written` at `writtenAt`.
struct Change {
    const char* what;
    // JSON pointer into the POS payload; a list index one past the end appends, so /store/images/1
    // adds a second image.
    const char* pointer;
    const char* value; // JSON text; nullptr removes the key
    // Expected valid(); rows with false leave out the two fields below, as a failed payload's JSON
    // is not compared.
    bool valid;
    // May point somewhere other than the changed place: the voucher row looks at the id of the
    // first line to show that the lines survive.
    const char* writtenAt = nullptr;
    const char* written = nullptr;
};

// A bad line is traced like this: without its comment, reading models[0] gives an invalid record,
// recordElement throws, and the list reader returns an empty list, so the payload stays valid with
// "models": []. For menuSlots the outcome depends on the kind: {} is no list and becomes null,
// whereas [1] is a list with a bad element and becomes [].
const Change changes[] = {
    {"line without comment empties the lines", "/basket/models/0/comment", nullptr, true, "/basket/models",
     "[]"},
    {"line with null comment", "/basket/models/0/comment", "null", true, "/basket/models", "[]"},
    {"line with a number as comment", "/basket/models/0/comment", "7", true, "/basket/models", "[]"},
    {"line without article", "/basket/models/0/article", nullptr, true, "/basket/models", "[]"},
    {"line whose article is a list", "/basket/models/0/article", "[]", true, "/basket/models", "[]"},
    {"line that is not an object", "/basket/models/0", "\"Cola\"", true, "/basket/models", "[]"},
    {"bad topping empties only the toppings", "/basket/models/0/article/toppings/0", "\"Eis\"", true,
     "/basket/models/0/article/toppings", "[]"},
    {"bad voucher empties only the vouchers", "/basket/vouchers/0", "1", true, "/basket/models/0/id", "126"},
    {"box id as digits", "/basket/models/0/box_id", "\"12\"", true, "/basket/models/0/box_id", "12"},
    {"box id not a number", "/basket/models/0/box_id", "\"x\"", true, "/basket/models/0/box_id", "null"},
    {"box id missing", "/basket/models/0/box_id", nullptr, true, "/basket/models/0/box_id", "null"},
    {"menu slots an empty object", "/basket/models/0/menuSlots", "{}", true, "/basket/models/0/menuSlots",
     "null"},
    {"menu slots an empty list", "/basket/models/0/menuSlots", "[]", true, "/basket/models/0/menuSlots",
     "[]"},
    {"menu slot not an object", "/basket/models/0/menuSlots", "[1]", true, "/basket/models/0/menuSlots",
     "[]"},
    {"store image a number", "/store/images/1", "1", true, "/store/images", "[]"},
    {"qr code url missing", "/paymentQrCodeUrl", nullptr, true, "/paymentQrCodeUrl", "\"\""},
    {"qr code url a number", "/paymentQrCodeUrl", "5", true, "/paymentQrCodeUrl", "\"\""},
    {"basket amount as text", "/basket/amount", "\"34.13\"", true, "/basket/amount", "34.13"},
    {"basket quantity with a fraction", "/basket/quantity", "2.5", true, "/basket/quantity", "0"},
    {"order without includes", "/order/amount/includes", nullptr, false},
    {"includes without tip", "/order/amount/includes/tip", nullptr, false},
    {"tip null", "/order/amount/includes/tip", "null", false},
    {"tip a number", "/order/amount/includes/tip", "1.5", false},
    {"basket without loyalty system", "/basket/loyaltySystem", nullptr, false},
    {"loyalty points a list", "/basket/loyaltySystem/points", "[]", false},
    {"no store", "/store", nullptr, false},
    {"order a string", "/order", "\"order\"", false},
    {"basket null", "/basket", "null", false},
};

TEST(UpdateBasketPayload, objectsFailThePayloadListsOnlyThemselves) {
    for (const Change& change : changes) {
        // Parsed afresh for each row, so one row's damage does not leak into the next.
        Json json = Json::parse(posPayload);
        const Json::json_pointer pointer(change.pointer);
        // A null value means removal. Erasing goes through the parent object by key name, so a
        // removing row has to point at an object member, not at a list element.
        if (change.value)
            json[pointer] = Json::parse(change.value);
        else
            json[pointer.parent_pointer()].erase(pointer.back());

        const UpdateBasketPayload payload(json);
        EXPECT_EQ(payload.valid(), change.valid) << change.what;
        if (change.writtenAt && payload.valid()) {
            const Json written = payload.toJson();
            const Json::json_pointer at(change.writtenAt);
            // Ends the test before at() would throw on a missing place; the remaining rows are
            // then not run.
            ASSERT_TRUE(written.contains(at)) << change.what;
            EXPECT_EQ(text(written.at(at)), change.written) << change.what;
        }
    }
}

TEST(UpdateBasketPayload, aNonObjectDoesNotRead) {
    // An array is turned away before a field is read; an empty object fails because basket, order
    // and store must be present.
    EXPECT_FALSE(UpdateBasketPayload(Json::array()).valid());
    EXPECT_FALSE(UpdateBasketPayload(Json::object()).valid());
}

TEST(UpdateBasketPayload, equalityHashAndTextForm) {
    const Json json = Json::parse(posPayload);
    const UpdateBasketPayload a(json);
    const UpdateBasketPayload b(json);
    EXPECT_EQ(a, b);
    // Equal records must hash alike, or lookups in a QHash would miss them.
    EXPECT_EQ(qHash(a), qHash(b));

    Json changed = json;
    // A change deep inside two nested lists must still make the payloads unequal: 0 becomes 0.5 in
    // the topping of the first line.
    changed["basket"]["models"][0]["article"]["toppings"][0]["amount"] = 0.5;
    EXPECT_NE(UpdateBasketPayload(changed), a);

    const BasketArticle line(json.at("basket").at("models").at(0));
    // The text form uses field names, not JSON keys, so box_id appears as boxId; an empty comment
    // leaves nothing after its colon.
    EXPECT_EQ(line.toString(),
              QStringLiteral(
                  "BasketArticle{quantity: 2, id: 126, singleAmount: 4.99, amount: 9.98, deposit: 1.0, "
                  "article: Article{name: Cola, amount: 5.0, quantity: 0, deposit: 0.0, comment: , "
                  "doCut: 0, toppings: [Topping{name: Eis, quantity: 1, amount: 0.0}], removeables: []}, "
                  "comment: ohne Eis, boxId: 981, menuSlots: [Article{name: Pommes, amount: 2.5, "
                  "quantity: 0, deposit: 0.0, comment: , doCut: 0, toppings: [], removeables: []}]}"));
}

} // namespace
