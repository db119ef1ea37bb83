/*
 * Feeds raw request bodies to readCustomerDisplayBasketPush and checks the HTTP status, message
 * and error that come back. The bodies are built around one minimal payload, so a case differs
 * from a good push just in the part it tests. A known action gives 200 and a message with its
 * display state. An unknown action and an unreadable body both give 406, and only the error text
 * tells them apart.
 */
#include "core/services/customer_display_service.h"

#include <gtest/gtest.h>

using rodezer_ododod::CustomerDisplayState;
using vn_vedavodo::readCustomerDisplayBasketPush;

namespace {

// The smallest payload that reads: every object present, everything else defaulted.
const QByteArray minimalPayload =
    R"({"basket":{"loyaltySystem":{"points":{}}},)"
    R"("order":{"amount":{"includes":{"shipping":{},"tip":{},"donation":{},"paymentFee":{}}},"currencyCode":"€"},)"
    R"("store":{}})";

// The action is inserted as raw JSON, so the caller brings the quotes: "1" becomes a number, while
// a name needs its own quotation marks to become a string.
QByteArray body(const QByteArray& action) {
    return R"({"action":)" + action + R"(,"payload":)" + minimalPayload + "}";
}

TEST(CustomerDisplayBasketPush, knownActionsChooseTheDisplayState) {
    const struct {
        const char* action;
        CustomerDisplayState state;
    } cases[] = {
        {"updateBasket", CustomerDisplayState::displayOrderInfo},
        {"cancelPayment", CustomerDisplayState::displayOrderInfo},
        {"finishOrder", CustomerDisplayState::displayPaymentInfo},
        {"newOrder", CustomerDisplayState::displayStoreImages},
        {"startPayment", CustomerDisplayState::startPayment},
    };
    for (const auto& c : cases) {
        const auto push = readCustomerDisplayBasketPush(body('"' + QByteArray(c.action) + '"'));
        ASSERT_TRUE(push.message.has_value()) << c.action;
        EXPECT_EQ(push.httpStatus(), 200) << c.action;
        EXPECT_EQ(push.message->state(), c.state) << c.action;
        // The body carries neither a language nor an autostart, and both must stay absent instead
        // of taking a default.
        EXPECT_FALSE(push.message->appLanguage().has_value()) << c.action;
        EXPECT_FALSE(push.message->autostart().has_value()) << c.action;
        // The body is UTF-8: "€" stays one character.
        EXPECT_EQ(push.message->updateBasketPayload()->order.currencyCode, QStringLiteral("€")) << c.action;
        EXPECT_TRUE(push.error.isEmpty()) << c.action;
    }
}

// Names are compared with their case, so "UpdateBasket" is unknown. An empty, non-string or
// missing action counts the same, and the payload text is still handed back.
TEST(CustomerDisplayBasketPush, unknownActionsAre406WithoutAnError) {
    for (const QByteArray& action :
         {QByteArray(R"("UpdateBasket")"), QByteArray(R"("")"), QByteArray("1"), QByteArray("null")}) {
        const auto push = readCustomerDisplayBasketPush(body(action));
        EXPECT_EQ(push.httpStatus(), 406) << action.constData();
        EXPECT_FALSE(push.message.has_value()) << action.constData();
        EXPECT_TRUE(push.error.isEmpty()) << action.constData();
        EXPECT_FALSE(push.payloadText.isEmpty()) << action.constData();
    }
    EXPECT_EQ(readCustomerDisplayBasketPush(R"({"payload":)" + minimalPayload + "}").httpStatus(), 406);
}

TEST(CustomerDisplayBasketPush, unreadableBodiesAre406WithAnError) {
    QByteArray payloadWithoutIncludes = minimalPayload;
    // The result is still valid JSON, so the case fails for the missing "includes" object and not
    // for its syntax. The search text must match minimalPayload exactly, or nothing is replaced
    // and the payload stays readable.
    payloadWithoutIncludes.replace(R"("includes":{"shipping":{},"tip":{},"donation":{},"paymentFee":{}})",
                                   R"("value":5)");
    // Several rows hide one fault in an otherwise good push: the list wraps a complete body, and
    // the byte E4 followed by a quotation mark is an incomplete UTF-8 sequence.
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"empty body", QByteArray()},
        {"not JSON", "action=updateBasket"},
        {"a JSON list", "[" + body(R"("updateBasket")") + "]"},
        {"no payload", R"({"action":"updateBasket"})"},
        {"payload a string", R"({"action":"updateBasket","payload":"basket"})"},
        {"payload unreadable", R"({"action":"updateBasket","payload":)" + payloadWithoutIncludes + "}"},
        {"bytes that are not UTF-8",
         R"({"action":"updateBasket","x":")" + QByteArray("\xE4") + R"(","payload":)" + minimalPayload + "}"},
    };
    for (const auto& c : cases) {
        const auto push = readCustomerDisplayBasketPush(c.body);
        EXPECT_EQ(push.httpStatus(), 406) << c.what;
        EXPECT_FALSE(push.message.has_value()) << c.what;
        EXPECT_FALSE(push.error.isEmpty()) << c.what;
    }
}

} // namespace
