/*
 * These tests build the transaction records from JSON text and check three things: what each field
 * reads as, whether the request counts as valid, and which JSON or text the record gives back.
 * Nothing is shared between them, so each can run alone and in whatever order. Input that is
 * incomplete or odd is expected to give a record with defaults or empty fields, and a request then
 * answers through valid() whether it can be used.
 */
#include "core/entities/transaction.h"
#include "core/entities/transaction_records.h"

#include <gtest/gtest.h>

using namespace vn_vedavodo;
using vn_json::Json;

namespace {

TEST(TransactionStartRequest, readingAndValidity) {
    // Each type has its own rule. A refund passes without a terminal but needs a price above 0,
    // while a payment needs a terminal and may be negative (-300). A reprint needs neither id nor
    // price, only a cash point other than 0. Types match by exact case, so "Payment" reads as
    // unknown.
    const struct {
        const char* body;
        const char* terminalId;
        bool valid;
        // The price is checked for invalid requests too: a refund of -5 is refused but still reads
        // as -5, whereas 12.5 is no whole number and reads as 0.
        std::int64_t price;
        TransactionType type;
    } cases[] = {
        {R"({"id":"A1","price":"1250","type":"payment"})", "T1", true, 1250, TransactionType::payment},
        {R"({"id":"A1","price":12.5,"type":"payment"})", "T1", false, 0, TransactionType::payment},
        {R"({"id":"A1","price":-300,"type":"payment"})", "T1", true, -300, TransactionType::payment},
        {R"({"id":"A1","price":1250,"type":"payment"})", "", false, 1250, TransactionType::payment},
        {R"({"type":"Payment"})", "T1", false, 0, TransactionType::unknown},
        {R"({"id":"A1","price":0,"type":"refund"})", "T1", false, 0, TransactionType::refund},
        {R"({"id":"A1","price":-5,"type":"refund"})", "T1", false, -5, TransactionType::refund},
        {R"({"id":"A1","price":5,"type":"refund"})", "", true, 5, TransactionType::refund},
        {R"({"type":"reprint","cashPoint":1})", "T1", true, 0, TransactionType::reprint},
        {R"({"type":"reprint","cashPoint":0})", "T1", false, 0, TransactionType::reprint},
    };
    for (const auto& c : cases) {
        Json json = Json::parse(c.body);
        // Set after parsing, so a row can pair its body with an empty terminal id.
        json["terminalId"] = c.terminalId;
        const TransactionStartRequest request(json);
        EXPECT_EQ(request.valid(), c.valid) << c.body;
        EXPECT_EQ(request.price, c.price) << c.body;
        EXPECT_EQ(request.type, c.type) << c.body;
    }
}

TEST(TransactionRecords, jsonAndTextForms) {
    const TransactionStartRequest start(Json::parse(
        R"({"cashPoint":2,"type":"refund","id":"A1","terminalId":"T1","price":500,"transactionId":4711})"));
    // The text is compared, so key order counts: cashPoint comes first in the input but fifth
    // here, because the record sets the order.
    EXPECT_EQ(
        vn_json::dumpJson(start.toJson()),
        R"({"id":"A1","terminalId":"T1","price":500,"type":"refund","cashPoint":2,"transactionId":4711})");
    EXPECT_EQ(start.toString(),
              QStringLiteral("TransactionStartRequest{id: A1, terminalId: T1, price: 500, type: "
                             "refund, cashPoint: 2, transactionId: 4711}"));
    EXPECT_EQ(TransactionStartRequest(start.toJson()), start);

    // The terminal passed as second argument wins over the "X" in the body, and the missing
    // transactionId becomes 0.
    const TransactionStatusRequest status(Json::parse(R"({"id":"A1","type":"payment","terminalId":"X"})"),
                                          "T1");
    EXPECT_EQ(vn_json::dumpJson(status.toJson()),
              R"({"id":"A1","terminalId":"T1","type":"payment","transactionId":0})");
    EXPECT_EQ(
        status.toString(),
        QStringLiteral("TransactionStatusRequest{id: A1, terminalId: T1, type: payment, transactionId: 0}"));

    const auto error = TransactionStatusResponse::error(status, -1, QStringLiteral("Canceled"));
    EXPECT_EQ(error.toString(),
              QStringLiteral(
                  "TransactionStatusResponse{id: A1, status: error, transactionId: -1, message: Canceled}"));
    const TransactionStartResponse response(QStringLiteral("A1"), TransactionStartStatus::error,
                                            QStringLiteral("no"));
    EXPECT_EQ(vn_json::dumpJson(response.toJson()), R"({"id":"A1","status":"error","message":"no"})");
}

TEST(TransactionStatusRequest, validity) {
    // Only a reprint may be asked for without an id; an unknown type is refused even with one.
    const struct {
        const char* body;
        bool valid;
    } cases[] = {{R"({"type":"reprint"})", true},
                 {R"({"type":"payment"})", false},
                 {R"({"id":"A","type":"refund"})", true},
                 {R"({"id":"A","type":"x"})", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TransactionStatusRequest(Json::parse(c.body), "T1").valid(), c.valid) << c.body;
}

TEST(TransactionStatusResponse, readsStatusAndDefaultsAndCopiesWithNewRequest) {
    // "failed" matches no status name and must end as an error, never as pending or success.
    const struct {
        const char* json;
        TransactionStatus status;
    } cases[] = {{R"({"status":"cancel"})", TransactionStatus::cancel},
                 {R"({"status":"failed"})", TransactionStatus::error},
                 {R"({"status":"pending"})", TransactionStatus::pending},
                 {R"({"status":"success"})", TransactionStatus::success}};
    for (const auto& c : cases)
        EXPECT_EQ(TransactionStatusResponse(Json::parse(c.json)).status, c.status) << c.json;
    // Without the key, canPrint is true.
    EXPECT_TRUE(TransactionStatusResponse(Json::parse(R"({"status":"success"})")).canPrint);

    // The id is empty so that the one seen later can only come from the poll. The 14-digit
    // transactionId does not fit in 32 bits, so a narrower field would show here.
    TransactionStatusResponse stored(Json::parse(
        R"({"id":"","status":"success","transactionId":20240301123045,"kasseDruck":true,"drucktext":"K"})"));
    const TransactionStatusRequest poll(Json::parse(R"({"id":"POS-7","type":"payment"})"), "T1");
    const auto answered = TransactionStatusResponse::withNewStatusRequest(stored, poll);
    EXPECT_EQ(answered.id, QStringLiteral("POS-7"));
    EXPECT_EQ(answered.transactionId, 20240301123045);
    EXPECT_TRUE(answered.kasseDruck);
    EXPECT_EQ(answered.drucktext, QStringLiteral("K"));
    const auto pending = TransactionStatusResponse::pending(poll);
    EXPECT_EQ(pending.status, TransactionStatus::pending);
    EXPECT_EQ(pending.transactionId, 0);
    EXPECT_TRUE(pending.canPrint);
}

} // namespace

// A card transaction keeps what the terminal said; a file written by hand or by an older version
// with odd values reads without them instead of failing.
TEST(Transaction, keepsTheTerminalsZvtRecord) {
    const Json stored = Json::parse(R"({"transactionId":"t1","timeCreated":"2026-12-16T10:00:00.000",
        "startRequest":{"id":"P1","terminalId":"T1","price":1250,"type":"payment"},"terminal":{"terminalId":"T1"},
        "cashGuardDevice":null,
        "zvt":{"receiptNumber":17,"trace":4711,"terminalId":"52500038","maskedPan":"6805XXXXXXXXX0044",
               "cardType":"girocard","aid":"A0000003591010028001","dateTime":"2026-12-16T10:00:05","resultCode":0}})");
    const Transaction transaction(stored);
    ASSERT_TRUE(transaction.zvt.has_value());
    EXPECT_EQ(transaction.zvt->receiptNumber, 17);
    EXPECT_EQ(transaction.zvt->trace, 4711);
    // The field is optional: 0 is a result the terminal gave, and an empty field would fail this
    // comparison.
    EXPECT_EQ(transaction.zvt->resultCode, 0);
    // Whole objects are compared, so a key written for a field that was never set, such as the
    // notice, would fail as well.
    EXPECT_EQ(transaction.toJson()["zvt"], stored["zvt"]);

    const Transaction odd(
        Json::parse(R"({"transactionId":"t2","zvt":{"receiptNumber":"x","resultCode":999}})"));
    // The record itself stays although both of its values are dropped: "x" is no number, and 999
    // is above 255.
    ASSERT_TRUE(odd.zvt.has_value());
    EXPECT_FALSE(odd.zvt->receiptNumber.has_value());
    EXPECT_FALSE(odd.zvt->resultCode.has_value()) << "a result code is one byte";
    // Without a record the key is left out altogether, not written as null.
    EXPECT_FALSE(Transaction(Json::parse(R"({"transactionId":"t3"})")).toJson().contains("zvt"));
}
