/*
 * Checks the rules that decide on a transaction start: which device runs which type, whether a
 * request repeats or contradicts an open one, whether the queue has room, how much of a payment is
 * already refunded and whether a refund fits. The helper start() builds a request from JSON and
 * transaction() wraps one into a stored transaction, finished or pending. Each test then runs a
 * table of cases through a single rule, which works on the values and lists handed to it, so no
 * service, device or timer is needed here. The tests share no state.
 */
#include "core/services/transaction_start_rules.h"

#include "vn_json/vn_json_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace vn_vedavodo;
using namespace vn_vedavodo::start_rules;
using vn_json::Json;

namespace {

// The defaults describe one sale: id P1, 1000 on terminal T1 at cash point 1. A case names just
// the arguments it changes, so a changed default shifts the meaning of many rows below.
TransactionStartRequest start(const char* type, const char* id = "P1", std::int64_t price = 1000,
                              const char* terminalId = "T1", std::int64_t cashPoint = 1,
                              std::int64_t receipt = 0) {
    Json json{
        {"id", id}, {"terminalId", terminalId}, {"price", price}, {"type", type}, {"cashPoint", cashPoint}};
    // A receipt of 0 stands for none: the key is left out altogether instead of being sent as 0.
    if (receipt != 0)
        json["transactionId"] = receipt;
    return TransactionStartRequest(json);
}

// A finished transaction of `request` on terminal `terminalId` (nullptr: on a recycler), or a
// pending one when `status` is null.
Transaction transaction(const TransactionStartRequest& request, const char* status, std::int64_t number = 77,
                        const char* terminalId = "T1") {
    // The id is made of the request's id and price, so a payment of 1000 becomes "tx-P1-1000" and
    // a refund of 250 for it "tx-P1-250", and the two stay distinct.
    Json json{{"transactionId", "tx-" + request.id.toStdString() + "-" + std::to_string(request.price)},
              {"timeCreated", "2026-12-15T10:00:00.000"},
              {"startRequest", request.toJson()}};
    // The device is told by which of the two objects is filled; the other is set to null. The
    // request keeps its own terminalId, so a payment on the recycler C1 still carries T1 from
    // start().
    if (terminalId) {
        json["terminal"] = {
            {"terminalId", terminalId}, {"com", "LAN"}, {"ip", "192.0.2.1"}, {"port", 1}, {"kasseNr", 1}};
        json["cashGuardDevice"] = nullptr;
    } else {
        json["terminal"] = nullptr;
        json["cashGuardDevice"] = {{"id", "C1"}, {"name", "Lade"}, {"cId", "CG1"}};
    }
    // Without this object the transaction has no result and no receipt number. Its transactionId
    // is the receipt that a refund names, not the "tx-" id above.
    if (status)
        json["finalStatusResponse"] = {{"status", status}, {"transactionId", number}};
    return Transaction(json);
}

TEST(TransactionStartRulesTest, whichDeviceRunsWhichType) {
    struct Case {
        DeviceKind kind;
        TransactionType type;
        bool supported;
    };
    // Each kind is listed with each of the four types, refused pairs included. A new kind or type
    // goes untested until it gets its rows here.
    const Case cases[] = {
        {DeviceKind::simulatedCard, TransactionType::payment, true},
        {DeviceKind::simulatedCard, TransactionType::refund, true},
        {DeviceKind::simulatedCard, TransactionType::reprint, true},
        {DeviceKind::simulatedCard, TransactionType::unknown, false},
        {DeviceKind::zvtCard, TransactionType::payment, true},
        {DeviceKind::zvtCard, TransactionType::refund, true},
        {DeviceKind::zvtCard, TransactionType::reprint, true},
        {DeviceKind::zvtCard, TransactionType::unknown, false},
        {DeviceKind::cashRecycler, TransactionType::payment, true},
        {DeviceKind::cashRecycler, TransactionType::refund, true},
        {DeviceKind::cashRecycler, TransactionType::reprint, false},
        {DeviceKind::cashRecycler, TransactionType::unknown, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(supports(c.kind, c.type), c.supported)
            << static_cast<int>(c.kind) << " " << transactionTypeName(c.type).toStdString();
    }
}

// The very same request again is a retry; the same id, type and device with anything else is
// another sale; another id, type or device is no match at all.
TEST(TransactionStartRulesTest, aStartMatchesTheOpenRequests) {
    const TransactionStartRequest sale = start("payment");
    struct Case {
        const char* name;
        std::vector<TransactionStartRequest> open;
        OpenMatch match;
    };
    // Price and cash point are varied one at a time, since a difference in either turns a retry
    // into a conflict. The last two rows put the deciding request behind others, so a search that
    // stops at the first open request fails them.
    const Case cases[] = {
        {"nothing open", {}, OpenMatch::none},
        {"the same request", {sale}, OpenMatch::retry},
        {"another price", {start("payment", "P1", 999)}, OpenMatch::conflict},
        {"another cash point", {start("payment", "P1", 1000, "T1", 2)}, OpenMatch::conflict},
        {"another id", {start("payment", "P2")}, OpenMatch::none},
        {"a refund with the id", {start("refund")}, OpenMatch::none},
        {"the id on another device", {start("payment", "P1", 1000, "T2")}, OpenMatch::none},
        {"the same among others", {start("refund"), start("payment", "P2"), sale}, OpenMatch::retry},
        {"a conflict among others", {start("payment", "P2"), start("payment", "P1", 5)}, OpenMatch::conflict},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchOpen(sale, c.open), c.match) << c.name;
}

TEST(TransactionStartRulesTest, queueHasRoomBelowTheLimit) {
    struct Case {
        std::size_t waiting;
        std::size_t max;
        bool room;
    };
    // The limit itself is already full: 19 of 20 has room, 20 of 20 has none. 21 covers a queue
    // that is over its limit, and a limit of 0 admits nothing even when nobody waits.
    const Case cases[] = {{0, 20, true}, {19, 20, true}, {20, 20, false}, {21, 20, false}, {0, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(queueHasRoom(c.waiting, c.max), c.room) << c.waiting << "/" << c.max;
}

// What counts against a payment: its refunds that succeeded and those still queued or running,
// matched by the POS's id and the payment's receipt number.
TEST(TransactionStartRulesTest, refundedOrOpenCountsThisPaymentsRefundsOnly) {
    // The receipt 77 here has to equal the default receipt of the refund helper below, otherwise
    // no row would count anything.
    const Transaction paid = transaction(start("payment"), "success", 77);
    const auto refund = [](std::int64_t price, const char* id = "P1", std::int64_t receipt = 77) {
        return start("refund", id, price, "T1", 1, receipt);
    };
    struct Case {
        const char* name;
        std::vector<TransactionStartRequest> open;
        QList<Transaction> finished;
        std::int64_t counted;
    };
    // Open refunds count with their price before they have a result, finished ones just when they
    // succeeded: 100 open and 250 succeeded make 350. A pending entry in the finished list adds 0,
    // because open refunds are counted from the first list and could otherwise be taken twice.
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"an open refund", {refund(200)}, {}, 200},
        {"two open refunds", {refund(200), refund(300)}, {}, 500},
        {"an open payment with the id", {start("payment", "P1", 400)}, {}, 0},
        {"an open refund of another id", {refund(200, "P2")}, {}, 0},
        {"an open refund of another receipt", {refund(200, "P1", 78)}, {}, 0},
        {"a refund that succeeded", {}, {transaction(refund(250), "success")}, 250},
        {"a refund that failed", {}, {transaction(refund(250), "error")}, 0},
        {"a refund still pending in the list", {}, {transaction(refund(250), nullptr)}, 0},
        {"a refund of another receipt that succeeded",
         {},
         {transaction(refund(250, "P1", 78), "success")},
         0},
        {"open and finished", {refund(100)}, {transaction(refund(250), "success")}, 350},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refundedOrOpen(paid, c.open, c.finished), c.counted) << c.name;

    // The refund names id P1 and receipt 77, but a payment without a result has no receipt to
    // match, so the sum stays 0.
    const Transaction notFinished = transaction(start("payment"), nullptr);
    EXPECT_EQ(refundedOrOpen(notFinished, {refund(200)}, {}), 0) << "a payment without a result";
}

// A refund fits when it is above zero and no larger than the paid amount less what is already
// refunded. With 1000 paid and 500 refunded, 500 still fits and 501 does not.
TEST(TransactionStartRulesTest, aRefundFitsWhatIsLeftOfThePayment) {
    // The largest amount guards the arithmetic: adding 500 already refunded to it would overflow a
    // signed 64-bit integer, and a sum wrapped to a negative number would seem to fit. The rule
    // has to refuse it without relying on that sum.
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t refund;
        std::int64_t paid;
        std::int64_t already;
        bool fits;
    };
    const Case cases[] = {
        {1000, 1000, 0, true}, {1, 1000, 0, true},      {1001, 1000, 0, false},  {0, 1000, 0, false},
        {-5, 1000, 0, false},  {500, 1000, 500, true},  {501, 1000, 500, false}, {1, 1000, 1000, false},
        {max, 1000, 0, false}, {max, 1000, 500, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refundFits(c.refund, c.paid, c.already), c.fits)
            << c.refund << " of " << c.paid << " after " << c.already;
}

// A real terminal reverses a whole payment by its receipt number, which means another payment
// on another terminal. Parts, simulated terminals and recyclers may refund anywhere.
TEST(TransactionStartRulesTest, aWholeReversalBelongsToThePaymentsTerminal) {
    // Both payments are over 1000, so a refund of 1000 is the whole and 400 a part. The cases hold
    // references to these two, which therefore have to outlive the table.
    const Transaction onT1 = transaction(start("payment"), "success");
    const Transaction cash = transaction(start("payment"), "success", 77, nullptr);
    struct Case {
        const char* name;
        TransactionStartRequest refund;
        const Transaction& source;
        DeviceKind kind;
        bool refused;
    };
    // Refusal needs all of it together: a whole refund, a ZVT terminal and a payment from a
    // different terminal. The other rows each lack one of these; the cash payment has no terminal
    // that could differ.
    const Case cases[] = {
        {"whole, on the same terminal", start("refund", "P1", 1000, "T1"), onT1, DeviceKind::zvtCard, false},
        {"whole, on another terminal", start("refund", "P1", 1000, "T2"), onT1, DeviceKind::zvtCard, true},
        {"a part, on another terminal", start("refund", "P1", 400, "T2"), onT1, DeviceKind::zvtCard, false},
        {"whole, on another simulated terminal", start("refund", "P1", 1000, "T2"), onT1,
         DeviceKind::simulatedCard, false},
        {"whole, on a recycler", start("refund", "P1", 1000, "C1"), onT1, DeviceKind::cashRecycler, false},
        {"a cash payment, whole, on a terminal", start("refund", "P1", 1000, "T2"), cash, DeviceKind::zvtCard,
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reversalOnOtherTerminal(c.refund, c.source, c.kind), c.refused) << c.name;
}

} // namespace
