#include "transaction_test_bed.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Cash payments and refunds on a CashGuard recycler, through the transactions' facade against a
// fake CashGuard server.

using namespace vn_vedavodo;
using namespace vn_vedavodo::test_bed;

namespace {

// One cash payment against a scripted recycler and the final status it must end with.
struct CashCase {
    const char* name;
    std::vector<ScriptedRecycler::Status> script;
    TransactionStatus status;
    const char* message;
};

TEST_F(TransactionServiceTest, cashPaymentAndRefundAgainstAServer) {
    // Ongoing three times, then success for the payment; the refund pays out at once.
    ScriptedRecycler recycler({{2}, {2}, {2}, {3, 500}, {3, 0, 500}});
    Services s(dir.path());
    const CashGuardDevice drawer = s.addCashGuard(recycler.server.port());
    s.start(drawer.id, R"({"id":"C1","price":500,"type":"payment"})");
    const auto paid = s.awaitFinal(drawer.id, QStringLiteral("C1"));
    EXPECT_EQ(paid.status, TransactionStatus::success);
    EXPECT_FALSE(paid.kasseDruck);
    EXPECT_FALSE(paid.canPrint);
    EXPECT_TRUE(paid.drucktext.isEmpty());

    s.start(drawer.id, R"({"id":"C1","price":500,"type":"refund"})");
    EXPECT_EQ(s.awaitFinal(drawer.id, QStringLiteral("C1"), "refund").status, TransactionStatus::success);
    QList<QByteArray> amounts;
    for (const FakeRequest& request : recycler.server.requests) {
        if (request.endpoint() == "balanceDueCG")
            amounts << request.body;
    }
    ASSERT_EQ(amounts.size(), 2);
    EXPECT_TRUE(amounts[0].contains(R"("amount":500)")) << amounts[0].toStdString();
    EXPECT_TRUE(amounts[1].contains(R"("amount":-500)")) << amounts[1].toStdString();

    // Each keeps what the recycler counted; nothing marks them as tests or simulations.
    const QList<Transaction> kept = s.transactions->cgTransactions(); // newest first
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[1].insertedAmount, 500);
    EXPECT_EQ(kept[1].changeDispensed, 0);
    EXPECT_EQ(kept[0].insertedAmount, 0);
    EXPECT_EQ(kept[0].changeDispensed, 500);
    EXPECT_FALSE(kept[1].test || kept[1].simulated);
}

TEST_F(TransactionServiceTest, cashFailuresEndTheTransactionWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<std::optional<FakeAnswer>(const FakeRequest&)> answer;
        const char* message;
    };
    const Case cases[] = {
        {"unavailable",
         [](const FakeRequest&) {
             return FakeAnswer{200, "false"};
         },
         "CashGuard device is unavailable or busy."},
        {"500 on availability",
         [](const FakeRequest&) {
             return FakeAnswer{500, ""};
         },
         "CashGuard device is not available for unknown reason."},
        {"payment refused, the recycler knows nothing of it",
         [](const FakeRequest& r) {
             if (r.endpoint() == "askStatusCG")
                 return FakeAnswer{200, R"({"webStatus":0,"externalStatus":1,"tID":"an earlier one"})"};
             return FakeAnswer{200, r.endpoint() == "isAvailableCG" ? "true" : "5"};
         },
         "Payment process could not be started."},
        {"garbage status: no word on this payment",
         [](const FakeRequest& r) {
             if (r.endpoint() == "askStatusCG")
                 return FakeAnswer{200, "<html>"};
             return FakeAnswer{200, r.endpoint() == "isAvailableCG" ? "true" : "0"};
         },
         "Cash result unknown: check the recycler before taking the payment again. (last state: Device "
         "offline)"},
    };
    for (const Case& c : cases) {
        QTemporaryDir caseDir;
        FakeCashGuardServer server(c.answer);
        Services s(caseDir.path());
        const CashGuardDevice drawer = s.addCashGuard(server.port());
        s.start(drawer.id, R"({"id":"F1","price":500,"type":"payment"})");
        const auto answer = s.awaitFinal(drawer.id, QStringLiteral("F1"));
        EXPECT_EQ(answer.status, TransactionStatus::error) << c.name;
        EXPECT_EQ(answer.message, QString::fromUtf8(c.message)) << c.name;
        EXPECT_FALSE(s.transactions->cgProcessing()) << c.name;
    }

    // The server goes away: the transaction ends offline instead of hanging.
    Services s(dir.path());
    quint16 closedPort = 0;
    {
        FakeCashGuardServer gone;
        closedPort = gone.port();
    }
    const CashGuardDevice drawer = s.addCashGuard(closedPort);
    s.start(drawer.id, R"({"id":"F2","price":500,"type":"payment"})");
    EXPECT_EQ(s.awaitFinal(drawer.id, QStringLiteral("F2")).message,
              QStringLiteral("CashGuard Server is offline."));
}

// Only the recycler's word on this transaction's tID is its result. A payment whose start got no
// answer is asked of the recycler before it is given up: the server may have taken it, and the
// A payment the recycler reports failed ended there: the POS reads so in words, never a member
// name of the recycler's state.
const char* const failedAtMachine =
    "The payment was ended at the CashGuard machine without success (cancelled or "
    "failed there). Check the machine before taking the payment again.";

// customer may be paying.
TEST_F(TransactionServiceTest, cashResultsComeFromTheRecyclersStatusForThisPayment) {
    struct Run {
        CashCase expected;
        bool balanceDueAnswered;
    };
    // The recycler's last state in words, as staff and the POS read it.
    const auto unknown = [](const char* state) {
        return "Cash result unknown: check the recycler before taking the payment again. (last state: " +
               std::string(state) + ")";
    };
    const std::string unknownOther = unknown("Payment successful");
    const std::string unknownReady = unknown("Available");
    const std::string unknownLoggedOut = unknown("Device logged out");
    const ScriptedRecycler::Status other{3, 500, 0, "other"};
    const Run runs[] = {
        {{"success", {{2}, {3, 500}}, TransactionStatus::success, ""}, true},
        {{"success missed, ready with the amount inserted", {{2}, {1, 500}}, TransactionStatus::success, ""},
         true},
        // Ready again without the amount may follow a success shown to another question: only
        // the recycler's own word on this payment is a failure.
        {{"ready again, nothing inserted", {{2}, {1, 0}}, TransactionStatus::error, unknownReady.c_str()},
         true},
        {{"ready with less than the price", {{1, 300}}, TransactionStatus::error, unknownReady.c_str()},
         true},
        {{"logged out without the amount", {{2}, {5}}, TransactionStatus::error, unknownLoggedOut.c_str()},
         true},
        {{"failure shown", {{2}, {4}}, TransactionStatus::error, failedAtMachine}, true},
        {{"a fault of the machine clears, then success",
          {{2}, {0}, {0}, {3, 500}},
          TransactionStatus::success,
          ""},
         true},
        {{"success of another transaction is no result",
          {other, other, other, other, {2}, {1, 0}},
          TransactionStatus::error,
          unknownReady.c_str()},
         true},
        {{"only other transactions until the limit", {other}, TransactionStatus::error, unknownOther.c_str()},
         true},
        {{"no answer to the balance due, the recycler collects it",
          {{2}, {3, 500}},
          TransactionStatus::success,
          ""},
         false},
        {{"no answer to the balance due, the recycler never got it",
          {{1, 0, 0, "older"}},
          TransactionStatus::error,
          "Payment process could not be started."},
         false},
    };
    for (const Run& run : runs) {
        const CashCase& c = run.expected;
        QTemporaryDir caseDir;
        ScriptedRecycler recycler(c.script, run.balanceDueAnswered);
        Services s(caseDir.path());
        const CashGuardDevice drawer = s.addCashGuard(recycler.server.port());
        s.start(drawer.id, R"({"id":"R1","price":500,"type":"payment"})");
        const auto answer = s.awaitFinal(drawer.id, QStringLiteral("R1"));
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.message, QString::fromUtf8(c.message)) << c.name;
    }
}

// A cash payment whose service is closed while it waits for the recycler goes no further: the
// answer that comes afterwards asks the recycler for no money.
TEST_F(TransactionServiceTest, aCashPaymentEndsWithItsService) {
    FakeCashGuardServer server([](const FakeRequest& request) {
        if (request.endpoint() == "isAvailableCG")
            return FakeAnswer{200, "true", tick * 10};
        return FakeAnswer{200, "0"};
    });
    Services s(dir.path());
    const CashGuardDevice drawer = s.addCashGuard(server.port());
    s.start(drawer.id, R"({"id":"E1","price":500,"type":"payment"})");
    ASSERT_TRUE(vn::test::waitUntil([&] { return !server.requests.isEmpty(); }));
    s.transactions.reset();
    vn::test::spinFor(tick * 40);
    EXPECT_EQ(server.endpoints(), QList<QByteArray>{"isAvailableCG"});
}

// A cash payment an earlier run left pending is asked of the recycler before it is cancelled.
TEST_F(TransactionServiceTest, pendingCashTransactionsOfAnEarlierRunAreAskedOfTheRecycler) {
    const CashCase cases[] = {
        {"still collecting, then paid",
         {{2, 0, 0, "t-cash"}, {3, 500, 0, "t-cash"}},
         TransactionStatus::success,
         ""},
        {"finished while the app was away", {{3, 500, 0, "t-cash"}}, TransactionStatus::success, ""},
        {"failed while the app was away", {{4, 0, 0, "t-cash"}}, TransactionStatus::error, failedAtMachine},
        {"the recycler knows nothing of it",
         {{1, 0, 0, "older"}},
         TransactionStatus::error,
         "Cancelled by KORVA app."},
    };
    for (const CashCase& c : cases) {
        QTemporaryDir caseDir;
        ScriptedRecycler recycler(c.script);
        const Json drawer{{"id", "C1"}, {"name", "Lade"}, {"cId", "CG1"}};
        writeFile(caseDir.filePath(QStringLiteral("cg_devices.json")), Json{{"all", {drawer}}});
        const Json pending{
            {"transactionId", "t-cash"},
            {"timeCreated", "2026-12-15T10:00:00.000"},
            {"startRequest", {{"id", "K1"}, {"terminalId", "C1"}, {"price", 500}, {"type", "payment"}}},
            {"terminal", nullptr},
            {"cashGuardDevice", drawer}};
        writeFile(caseDir.filePath(QStringLiteral("transactions.json")), Json{{"all", {pending}}});
        Services s(caseDir.path(), false, recycler.server.port());
        const auto answer = s.awaitFinal(QStringLiteral("C1"), QStringLiteral("K1"));
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.message, QString::fromUtf8(c.message)) << c.name;
        EXPECT_FALSE(s.transactions->cgProcessing()) << c.name;
    }
}

} // namespace
