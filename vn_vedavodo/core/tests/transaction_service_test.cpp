#include "transaction_test_bed.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vn_vedavodo;
using namespace vn_vedavodo::test_bed;

namespace {

TEST_F(TransactionServiceTest, cardPaymentsRunOneAfterAnotherAndAlternate) {
    Services s(dir.path());
    const EcTerminal terminal = s.addTerminal();
    EXPECT_EQ(s.start(terminal.terminalId, R"({"id":"A1","price":1250,"type":"payment"})").status,
              TransactionStartStatus::success);
    EXPECT_EQ(s.start(terminal.terminalId, R"({"id":"A2","price":300,"type":"payment"})").status,
              TransactionStartStatus::success);
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("A1")).status, TransactionStatus::pending);

    const TransactionStatusResponse first = s.awaitFinal(terminal.terminalId, QStringLiteral("A1"));
    EXPECT_EQ(first.status, TransactionStatus::success);
    // A simulated terminal's success says that no money moved.
    EXPECT_EQ(first.message, QStringLiteral("Simulated: no card was charged."));
    EXPECT_EQ(first.id, QStringLiteral("A1"));
    EXPECT_EQ(QString::number(first.transactionId).size(), 14);
    EXPECT_TRUE(first.kasseDruck);
    EXPECT_TRUE(first.drucktext.contains(QStringLiteral("Betrag: 12.50\nZahlung erfolgt\n")));
    EXPECT_TRUE(first.drucktext2.endsWith(QStringLiteral("\n\n\n\n______________________\nUnterschrift\n")));
    EXPECT_EQ(first.haendlerbeleg, first.drucktext2);

    const TransactionStatusResponse second = s.awaitFinal(terminal.terminalId, QStringLiteral("A2"));
    EXPECT_EQ(second.status, TransactionStatus::error);
    // A simulated decline says that it is one.
    EXPECT_EQ(second.message, QStringLiteral("Declined (simulated card result, no card was charged)."));
    EXPECT_TRUE(second.drucktext.contains(QStringLiteral("Betrag: 3.00\nKarte nicht lesbar\n")));
    EXPECT_EQ(s.easyzvt.regInput().betrag, 300);
    EXPECT_EQ(s.easyzvt.regInput().passwort, QStringLiteral("000000"));

    // Querying a finished transaction again answers the same and stores the POS's id.
    const TransactionStatusResponse again = s.status(terminal.terminalId, QStringLiteral("A1"));
    EXPECT_EQ(again.toJson(), first.toJson());
    ASSERT_TRUE(vn::test::waitUntil([&] { return !s.transactions->storageManager().writeMutex(); }));
    vn::test::spinFor(tick * 5);
    const Json stored = readFile(file());
    ASSERT_EQ(stored["all"].size(), 2U);
    // The polls while A1 and A2 were pending saved them pending; the file holds their ends.
    std::map<std::string, std::string> finalStatus;
    for (const Json& transaction : stored["all"])
        finalStatus[transaction["startRequest"]["id"].get<std::string>()] =
            transaction["finalStatusResponse"]["status"].get<std::string>();
    EXPECT_EQ(finalStatus, (std::map<std::string, std::string>{{"A1", "success"}, {"A2", "error"}}));
    EXPECT_EQ(stored.dump().find("000000"), std::string::npos)
        << "no terminal password in the transaction file";
}

#ifdef Q_OS_UNIX
TEST_F(TransactionServiceTest, pollsOfAFinishedTransactionWriteOnlyWhileTheFileLagsBehind) {
    Services s(dir.path());
    const EcTerminal terminal = s.addTerminal();
    ASSERT_EQ(s.start(terminal.terminalId, R"({"id":"A1","price":1250,"type":"payment"})").status,
              TransactionStartStatus::success);
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("A1")).status, TransactionStatus::success);
    ElementStorageManager& storage = s.transactions->storageManager();
    const auto settled = [&] {
        return vn::test::waitUntil([&] { return !storage.writeMutex() && storage.pendingRetries() == 0; });
    };
    ASSERT_TRUE(settled());
    ASSERT_TRUE(storage.lastWriteSucceeded());
    // Every write replaces the file by a new one, so a rewrite shows as a new inode.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(file()).constData(), &info) == 0 ? info.st_ino : 0;
    };
    const auto written = inode();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("A1")).status, TransactionStatus::success);
    ASSERT_TRUE(settled());
    vn::test::spinFor(ElementStorageManager::retryDelay + tick);
    EXPECT_EQ(inode(), written) << "polls that change nothing leave the file alone";

    // A write that fails (a folder in the file's place) leaves the file behind the store: the
    // result is not told while it is not on disk, and the file is written again by itself once
    // it can be.
    ASSERT_TRUE(QFile::remove(file()) && QDir().mkdir(file()));
    ASSERT_EQ(s.start(terminal.terminalId, R"({"id":"A2","price":300,"type":"payment"})").status,
              TransactionStartStatus::success);
    ASSERT_TRUE(
        vn::test::waitUntil([&] { return s.transactions->findTransaction(QStringLiteral("A2")).valid(); }));
    ASSERT_TRUE(vn::test::waitUntil([&] { return !storage.writeMutex() && !storage.lastWriteSucceeded(); }));
    EXPECT_FALSE(storage.problem().isEmpty());
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("A2")).status, TransactionStatus::pending)
        << "a result that is not on disk is not told";
    ASSERT_TRUE(QDir().rmdir(file()));
    ASSERT_TRUE(vn::test::waitUntil([&] { return !storage.writeMutex() && storage.lastWriteSucceeded(); }));
    EXPECT_TRUE(storage.problem().isEmpty());
    EXPECT_EQ(readFile(file())["all"].size(), 2U);
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("A2")).status, TransactionStatus::error);
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("A1")).status, TransactionStatus::success);
}

// A disk that stays unwritable does not keep the POS waiting for good.
TEST_F(TransactionServiceTest, aResultThatCannotBeWrittenIsToldAfterTheLimit) {
    Services s(dir.path());
    const EcTerminal terminal = s.addTerminal();
    ElementStorageManager& storage = s.transactions->storageManager();
    ASSERT_TRUE(vn::test::waitUntil([&] { return !storage.writeMutex(); }));
    ASSERT_TRUE(QFile::remove(file()) && QDir().mkdir(file()));
    s.start(terminal.terminalId, R"({"id":"B1","price":300,"type":"payment"})");
    ASSERT_TRUE(
        vn::test::waitUntil([&] { return s.transactions->findTransaction(QStringLiteral("B1")).valid(); }));
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("B1")).status, TransactionStatus::pending);
    EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("B1")).status, TransactionStatus::success);
    EXPECT_FALSE(storage.problem().isEmpty()) << "the file stays behind, and says so";
}
#endif

TEST_F(TransactionServiceTest, refundsNeedASuccessfulPaymentAndCarryItsReceiptNumber) {
    Services s(dir.path());
    const EcTerminal terminal = s.addTerminal(false);
    s.start(terminal.terminalId, R"({"id":"P1","price":500,"type":"payment"})");
    const TransactionStatusResponse paid = s.awaitFinal(terminal.terminalId, QStringLiteral("P1"));
    ASSERT_EQ(paid.status, TransactionStatus::success);
    EXPECT_TRUE(paid.drucktext.isEmpty());
    s.start(terminal.terminalId, R"({"id":"P2","price":700,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("P2")).status, TransactionStatus::error);

    const auto refusedAfterError = s.start(terminal.terminalId, R"({"id":"P2","price":700,"type":"refund"})");
    EXPECT_EQ(refusedAfterError.status, TransactionStartStatus::error);
    EXPECT_EQ(refusedAfterError.message, QStringLiteral("Source transaction for refund not found."));

    EXPECT_EQ(s.start(terminal.terminalId, R"({"id":"P1","price":500,"type":"refund"})").status,
              TransactionStartStatus::success);
    ASSERT_TRUE(vn::test::waitUntil([&] { return s.transactions->hasPendingTransaction(); }));
    EXPECT_EQ(s.easyzvt.regInput().funktion, vn_easyzvt::EasyZvtFunktion::StornoEC);
    EXPECT_EQ(s.easyzvt.regInput().stornoBelegNr, paid.transactionId);
    EXPECT_EQ(s.easyzvt.regInput().stornoBetrag, 500);
    s.awaitFinal(terminal.terminalId, QStringLiteral("P1"), "refund");

    // The refund itself is no source for another refund, and the payment is paid back once.
    const Transaction refund = s.transactions->findTransaction(QStringLiteral("P1"));
    EXPECT_EQ(refund.startRequest.type, TransactionType::refund);
    ASSERT_EQ(refund.finalStatusResponse->status, TransactionStatus::success);
    const auto second = s.start(terminal.terminalId, R"({"id":"P1","price":500,"type":"refund"})");
    EXPECT_EQ(second.status, TransactionStartStatus::error);
    EXPECT_EQ(second.message, QStringLiteral("The refund is larger than what is left of the payment."));
}

TEST_F(TransactionServiceTest, repeatedStartIsNotQueuedTwiceButARetryAfterTheEndIs) {
    Services s(dir.path());
    const EcTerminal terminal = s.addTerminal();
    for (int i = 0; i < 3; ++i)
        s.start(terminal.terminalId, R"({"id":"D1","price":100,"type":"payment"})");
    s.awaitFinal(terminal.terminalId, QStringLiteral("D1"));
    vn::test::spinFor(tick * 20);
    EXPECT_EQ(s.transactions->allTransactions().size(), 1);
    EXPECT_FALSE(s.transactions->hasQueuedRequests());

    s.start(terminal.terminalId, R"({"id":"D1","price":100,"type":"payment"})");
    ASSERT_TRUE(vn::test::waitUntil([&] { return s.transactions->allTransactions().size() == 2; }));
}

// A start with the id of one that is queued or running is the POS asking again only when it is
// the very same request; anything else with that id is refused, never swallowed.
TEST_F(TransactionServiceTest, aStartWithAnOpenIdIsARetryOnlyWhenItIsTheSameRequest) {
    struct Case {
        const char* name;
        const char* second;
        TransactionStartStatus status;
        int transactions;
    };
    const Case cases[] = {
        {"the same request", R"({"id":"D1","price":100,"type":"payment","cashPoint":1})",
         TransactionStartStatus::success, 1},
        {"another price", R"({"id":"D1","price":250,"type":"payment","cashPoint":1})",
         TransactionStartStatus::error, 1},
        {"another cash point", R"({"id":"D1","price":100,"type":"payment","cashPoint":2})",
         TransactionStartStatus::error, 1},
        {"another id", R"({"id":"D2","price":100,"type":"payment","cashPoint":1})",
         TransactionStartStatus::success, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        Services s(caseDir.path());
        const EcTerminal terminal = s.addTerminal();
        ASSERT_EQ(
            s.start(terminal.terminalId, R"({"id":"D1","price":100,"type":"payment","cashPoint":1})").status,
            TransactionStartStatus::success);
        const auto second = s.start(terminal.terminalId, c.second);
        EXPECT_EQ(second.status, c.status);
        if (c.status == TransactionStartStatus::error) {
            EXPECT_EQ(second.message,
                      QStringLiteral("Another transaction with this id is already queued or running."));
        }
        s.awaitFinal(terminal.terminalId, QStringLiteral("D1"));
        ASSERT_TRUE(vn::test::waitUntil([&] {
            return !s.transactions->hasQueuedRequests() && !s.transactions->hasPendingTransaction();
        }));
        EXPECT_EQ(s.transactions->allTransactions().size(), c.transactions);
    }
}

// One client cannot queue so many starts for a device that the next real sale waits for hours.
TEST_F(TransactionServiceTest, startsWaitingForOneDeviceAreLimited) {
    Services s(dir.path());
    const EcTerminal terminal = s.addTerminal();
    const EcTerminal other = s.addTerminal();
    const auto start = [&](const EcTerminal& device, std::size_t n) {
        const std::string body = R"({"type":"payment","price":100,"id":"Q)" + std::to_string(n) + R"("})";
        return s.start(device.terminalId, body.c_str());
    };
    // The first runs at once; the next ones wait.
    for (std::size_t n = 0; n <= TransactionService::maxQueuedPerDevice; ++n)
        ASSERT_EQ(start(terminal, n).status, TransactionStartStatus::success) << n;
    const auto refused = start(terminal, 99);
    EXPECT_EQ(refused.status, TransactionStartStatus::error);
    EXPECT_EQ(refused.message,
              QStringLiteral("Too many transactions are waiting for this device. Please try again later."));
    EXPECT_EQ(start(other, 100).status, TransactionStartStatus::success)
        << "another device has its own queue";
}

// Refunds of one payment never add up to more than was paid; partial refunds up to it do.
TEST_F(TransactionServiceTest, refundsOfAPaymentStayWithinWhatWasPaid) {
    FakeCashGuardServer server([](const FakeRequest&) { return FakeAnswer{200, "false"}; });
    Services s(dir.path());
    const CashGuardDevice drawer = s.addCashGuard(server.port());
    s.cashGuard->setSimulationMode(true); // results alternate: success first
    s.start(drawer.id, R"({"id":"P1","price":500,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(drawer.id, QStringLiteral("P1")).status, TransactionStatus::success);
    const auto refund = [&](const char* price) {
        return s.start(drawer.id,
                       (std::string(R"({"id":"P1","type":"refund","price":)") + price + "}").c_str());
    };
    const QString exceeds = QStringLiteral("The refund is larger than what is left of the payment.");

    EXPECT_EQ(refund("600").message, exceeds) << "more than the payment";
    EXPECT_EQ(refund("9223372036854775807").message, exceeds) << "an amount that would overflow a sum";
    ASSERT_EQ(refund("250").status, TransactionStartStatus::success);
    EXPECT_EQ(refund("100").message,
              QStringLiteral("Another transaction with this id is already queued or running."))
        << "a second partial refund waits until the first has ended";
    EXPECT_EQ(refund("250").status, TransactionStartStatus::success) << "the same request again: a retry";
    ASSERT_EQ(s.awaitFinal(drawer.id, QStringLiteral("P1"), "refund").status, TransactionStatus::error)
        << "the simulation fails every second result";
    // A refund that failed paid nothing back: the whole amount is open again.
    ASSERT_EQ(refund("250").status, TransactionStartStatus::success);
    ASSERT_EQ(s.awaitFinal(drawer.id, QStringLiteral("P1"), "refund").status, TransactionStatus::success);
    ASSERT_TRUE(vn::test::waitUntil([&] { return !s.transactions->hasPendingTransaction(); }));
    s.start(drawer.id, R"({"id":"X","price":100,"type":"payment"})"); // takes the failing turn
    ASSERT_EQ(s.awaitFinal(drawer.id, QStringLiteral("X")).status, TransactionStatus::error);
    ASSERT_EQ(refund("250").status, TransactionStartStatus::success);
    ASSERT_EQ(s.awaitFinal(drawer.id, QStringLiteral("P1"), "refund").status, TransactionStatus::success);
    const auto third = refund("250");
    EXPECT_EQ(third.status, TransactionStartStatus::error) << "a third 250 after two of 250";
    EXPECT_EQ(third.message, exceeds);
}

TEST_F(TransactionServiceTest, unknownDevicesUnsupportedTypesAndDeletedDevices) {
    FakeCashGuardServer server([](const FakeRequest&) { return FakeAnswer{200, "true"}; });
    Services s(dir.path());
    const CashGuardDevice drawer = s.addCashGuard(server.port());
    const EcTerminal terminal = s.addTerminal();

    const auto unknown = s.start(QStringLiteral("nope"), R"({"id":"X","price":1,"type":"payment"})");
    EXPECT_EQ(unknown.status, TransactionStartStatus::error);
    EXPECT_EQ(unknown.message, QStringLiteral("Terminal not found. Please create one."));

    const auto reprint = s.start(drawer.id, R"({"type":"reprint","cashPoint":1})");
    EXPECT_EQ(reprint.message,
              QStringLiteral("Transactions of type TransactionType.reprint are not supported"));
    EXPECT_EQ(s.start(terminal.terminalId, R"({"type":"reprint","cashPoint":1})").status,
              TransactionStartStatus::success);

    const auto notFound = s.status(terminal.terminalId, QStringLiteral("never"));
    EXPECT_EQ(notFound.status, TransactionStatus::error);
    EXPECT_EQ(notFound.message, QStringLiteral("Transaction not found"));

    // A request whose terminal is deleted before its turn is dropped; the POS then hears "not found".
    s.transactions.reset();
    Services t(dir.path() + QStringLiteral("/other"));
    const EcTerminal gone = t.addTerminal();
    t.start(gone.terminalId, R"({"id":"G0","price":100,"type":"payment"})");
    t.start(gone.terminalId, R"({"id":"G1","price":100,"type":"payment"})");
    t.terminals->deleteTerminal(gone);
    EXPECT_NE(t.awaitFinal(gone.terminalId, QStringLiteral("G0")).status, TransactionStatus::pending)
        << "a running transaction ends on its device";
    ASSERT_TRUE(vn::test::waitUntil([&] { return !t.transactions->hasQueuedRequests(); }));
    EXPECT_EQ(t.status(gone.terminalId, QStringLiteral("G1")).message,
              QStringLiteral("Transaction not found"));
    EXPECT_EQ(t.transactions->allTransactions().size(), 1);
}

// Every transaction an earlier run left pending goes back to its device, each kind by its own
// rule: what can have moved money is asked of the device, the rest is cancelled. The recoveries
// of real terminals and recyclers against their stand-ins have tests of their own below.
TEST_F(TransactionServiceTest, transactionsLeftPendingGoBackToTheirDevice) {
    const Json simulatedTerminal{{"terminalId", "T1"}, {"name", "K"},   {"com", "LAN"},
                                 {"ip", "192.0.2.1"},  {"port", 20007}, {"kasseNr", 1}};
    Json realTerminal = simulatedTerminal;
    realTerminal["terminalId"] = "T2";
    realTerminal["driver"] = "zvt";
    const Json drawer{{"id", "C1"}, {"name", "Lade"}, {"cId", "CG1"}};
    const auto pending = [](const char* id, const char* type, const Json& ec, const Json& cg) {
        return Json{{"transactionId", id},
                    {"timeCreated", "2026-12-15T10:00:00.000"},
                    {"startRequest",
                     {{"id", id}, {"terminalId", "x"}, {"price", 100}, {"type", type}, {"cashPoint", 1}}},
                    {"terminal", ec},
                    {"cashGuardDevice", cg}};
    };
    const QString cancelled = QStringLiteral("Cancelled by KORVA app.");
    struct Ends {
        const char* id;
        const char* type;
        TransactionStatus status;
        QString message;
    };
    struct Case {
        const char* name;
        std::vector<Json> left;
        bool easyzvtRunning;
        std::vector<Ends> ends;
    };
    const Case cases[] = {
        {"simulated card, easyZVT idle",
         {pending("a", "payment", simulatedTerminal, nullptr)},
         false,
         {{"a", "payment", TransactionStatus::error, cancelled}}},
        // easyZVT still runs what the earlier run started: its end gives the result.
        {"simulated card, easyZVT still running",
         {pending("a", "payment", simulatedTerminal, nullptr)},
         true,
         {{"a", "payment", TransactionStatus::success, QStringLiteral("Simulated: no card was charged.")}}},
        {"reprint on a real terminal",
         {pending("a", "reprint", realTerminal, nullptr)},
         false,
         {{"a", "reprint", TransactionStatus::error, cancelled}}},
        // The recycler answers and knows nothing of it: it never started there.
        {"cash the recycler does not know",
         {pending("a", "payment", nullptr, drawer)},
         false,
         {{"a", "payment", TransactionStatus::error, cancelled}}},
        {"several devices, several left",
         {pending("a", "payment", simulatedTerminal, nullptr), pending("b", "payment", nullptr, drawer),
          pending("c", "reprint", realTerminal, nullptr)},
         false,
         {{"a", "payment", TransactionStatus::error, cancelled},
          {"b", "payment", TransactionStatus::error, cancelled},
          {"c", "reprint", TransactionStatus::error, cancelled}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        writeFile(caseDir.filePath(QStringLiteral("transactions.json")), Json{{"all", c.left}});
        writeFile(caseDir.filePath(QStringLiteral("cg_devices.json")), Json{{"all", {drawer}}});
        ScriptedRecycler recycler({{.external = 1, .tId = "someone-else"}});
        // A slow easyZVT run: it still runs when the transactions have been read.
        Services s(caseDir.path(), c.easyzvtRunning, recycler.server.port(), {}, {}, tick * 20);
        for (const Ends& end : c.ends) {
            const auto answer = s.awaitFinal(QStringLiteral("x"), QString::fromLatin1(end.id), end.type);
            EXPECT_EQ(answer.status, end.status) << end.id;
            EXPECT_EQ(answer.message, end.message) << end.id << answer.message.toStdString();
            // Cancelled without asking a device: the number -1, as it always was.
            if (end.message == cancelled && std::string_view(end.id) != "b" &&
                c.left.front().contains("terminal") && !c.left.front()["terminal"].is_null()) {
                EXPECT_EQ(answer.transactionId, -1) << end.id;
            }
        }
        EXPECT_FALSE(s.transactions->hasPendingTransaction());
    }
}

TEST_F(TransactionServiceTest, archiveKeepsTheNewestTransactionsAndThePendingOne) {
    Json all = Json::array();
    for (int i = 0; i < 1999; ++i) {
        // Oldest first in the file, with times one second apart.
        const QDateTime time = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i);
        all.push_back(
            Json{{"transactionId", "old-" + std::to_string(i)},
                 {"timeCreated", isoLocalDateTime(time).toStdString()},
                 {"startRequest",
                  {{"id", "O" + std::to_string(i)}, {"terminalId", "T1"}, {"price", 1}, {"type", "payment"}}},
                 {"terminal",
                  {{"terminalId", "T1"}, {"com", "LAN"}, {"ip", "192.0.2.1"}, {"port", 1}, {"kasseNr", 1}}},
                 {"cashGuardDevice", nullptr},
                 {"finalStatusResponse", {{"status", "success"}, {"transactionId", i}}}});
    }
    writeFile(file(), Json{{"all", all}});
    Services s(dir.path());
    ASSERT_TRUE(vn::test::waitUntil([&] { return s.transactions->allTransactions().size() == 1999; }));
    const EcTerminal terminal = s.addTerminal();
    s.start(terminal.terminalId, R"({"id":"NEW","price":100,"type":"payment"})");
    ASSERT_TRUE(vn::test::waitUntil([&] { return s.transactions->allTransactions().size() == 1000; }));
    const QList<Transaction> kept = s.transactions->allTransactions();
    EXPECT_EQ(kept.first().startRequest.id, QStringLiteral("NEW"));
    EXPECT_EQ(kept.last().transactionId, QStringLiteral("old-1000"));
    EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("NEW")).status, TransactionStatus::success);
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("O1998")).transactionId, 1998);
}

// Each simulated device alternates its own results, success first: a card payment does not take
// a recycler's turn.
TEST_F(TransactionServiceTest, simulatedResultsAlternatePerDevice) {
    FakeCashGuardServer server([](const FakeRequest&) { return FakeAnswer{200, "false"}; });
    Services s(dir.path());
    const CashGuardDevice drawer = s.addCashGuard(server.port());
    const EcTerminal terminal = s.addTerminal();
    s.cashGuard->setSimulationMode(true);
    s.start(drawer.id, R"({"id":"S1","price":100,"type":"payment"})");
    EXPECT_EQ(s.awaitFinal(drawer.id, QStringLiteral("S1")).status, TransactionStatus::success);
    s.start(terminal.terminalId, R"({"id":"S2","price":100,"type":"payment"})");
    EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("S2")).status, TransactionStatus::success);
    s.start(drawer.id, R"({"id":"S3","price":100,"type":"payment"})");
    const auto third = s.awaitFinal(drawer.id, QStringLiteral("S3"));
    EXPECT_EQ(third.status, TransactionStatus::error);
    EXPECT_EQ(third.message, QStringLiteral("CashGuard processing error (simulation mode)."));
    s.start(terminal.terminalId, R"({"id":"S4","price":100,"type":"payment"})");
    const auto fourth = s.awaitFinal(terminal.terminalId, QStringLiteral("S4"));
    EXPECT_EQ(fourth.status, TransactionStatus::error);
    EXPECT_EQ(fourth.message, QStringLiteral("Declined (simulated card result, no card was charged)."));

    // Cash run in simulation mode and card payments on a simulated terminal are marked as such;
    // the app's own test payments are marked as tests.
    for (const Transaction& t : s.transactions->cgTransactions())
        EXPECT_TRUE(t.simulated && !t.test) << t.startRequest.id.toStdString();
    for (const Transaction& t : s.transactions->ezTransactions())
        EXPECT_TRUE(t.simulated && !t.test) << t.startRequest.id.toStdString();
    s.transactions->queueTestTransaction(terminal.terminalId);
    ASSERT_TRUE(vn::test::waitUntil([&] {
        return s.transactions->ezTransactions().size() == 3 &&
               !s.transactions->ezTransactions().first().isPending();
    }));
    EXPECT_TRUE(s.transactions->ezTransactions().first().test);
    EXPECT_EQ(s.transactions->ezTransactions().first().startRequest.price, 9);
}

// The POS asks for a payment and its refund by the same id: each query gets the one of its type,
// so a declined refund never makes a paid sale look failed.
TEST_F(TransactionServiceTest, statusQueriesAnswerTheTransactionOfTheAskedType) {
    const auto simulator = startSimulator();
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    s.start(terminal.terminalId, R"({"id":"A1","price":1250,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("A1")).status, TransactionStatus::success);
    simulator->options().declineCode = 0x05;
    s.start(terminal.terminalId, R"({"id":"A1","price":500,"type":"refund"})");
    EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("A1"), "refund").status,
              TransactionStatus::error);

    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("A1"), "payment").status,
              TransactionStatus::success);
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("A1"), "refund").status, TransactionStatus::error);
    // A query without a type gets the newest, as before.
    const TransactionStatusResponse untyped = s.transactions->queryTransactionStatus(
        TransactionStatusRequest(Json{{"id", "A1"}}, terminal.terminalId));
    EXPECT_EQ(untyped.status, TransactionStatus::error);
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("A1"), "reprint").status, TransactionStatus::error)
        << "no reprint with this id: not found";
}

// A clock that stands still at one moment.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at)
        : _at(std::move(at)) {}
    [[nodiscard]] QDateTime now() const override { return _at; }

private:
    QDateTime _at;
};

// The time a transaction was created and the number of its final status come from the services'
// clock, whichever device runs it; a real terminal's receipt date without a year takes its year
// from that clock too.
TEST_F(TransactionServiceTest, transactionTimesAndNumbersComeFromTheClock) {
    const QDateTime at(QDate(2090, 6, 15), QTime(12, 34, 56));
    const FixedClock clock(at);
    const auto simulator = startSimulator();
    ScriptedRecycler recycler({{2}, {3, 500}});
    Services s(dir.path(), false, 0, {}, std::chrono::milliseconds::zero(), tick, &clock);
    const EcTerminal simulated = s.addTerminal();
    const EcTerminal real = s.addZvtTerminal(simulator->port());
    const CashGuardDevice drawer = s.addCashGuard(recycler.server.port());
    const std::pair<QString, const char*> runs[] = {
        {simulated.terminalId, "K0"}, {real.terminalId, "K1"}, {drawer.id, "K2"}};
    for (const auto& [device, id] : runs) {
        SCOPED_TRACE(id);
        const std::string body = std::string(R"({"price":500,"type":"payment","id":")") + id + "\"}";
        ASSERT_EQ(s.start(device, body.c_str()).status, TransactionStartStatus::success);
        const TransactionStatusResponse answer = s.awaitFinal(device, QString::fromLatin1(id));
        EXPECT_EQ(answer.status, TransactionStatus::success) << answer.message.toStdString();
        EXPECT_EQ(answer.transactionId, 20900615123456);
        const Transaction kept = s.transactions->findTransaction(QString::fromLatin1(id));
        EXPECT_EQ(kept.timeCreated, at);
        if (device == real.terminalId) {
            ASSERT_TRUE(kept.zvt.has_value());
            EXPECT_TRUE(kept.zvt->dateTime.startsWith(QStringLiteral("2089-")) ||
                        kept.zvt->dateTime.startsWith(QStringLiteral("2090-")))
                << kept.zvt->dateTime.toStdString();
        }
    }
}

// Devices run side by side: a cash payment does not wait for a card payment on a real terminal
// that waits for its card.
TEST_F(TransactionServiceTest, aCashPaymentRunsWhileACardPaymentWaitsForItsCard) {
    const auto simulator =
        startSimulator([](SimulatorOptions& o) { o.cardDelay = std::chrono::milliseconds(1000); });
    ScriptedRecycler recycler({{2}, {3, 500}});
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    const CashGuardDevice drawer = s.addCashGuard(recycler.server.port());
    ASSERT_EQ(s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})").status,
              TransactionStartStatus::success);
    ASSERT_EQ(s.start(drawer.id, R"({"id":"C1","price":500,"type":"payment"})").status,
              TransactionStartStatus::success);
    EXPECT_EQ(s.awaitFinal(drawer.id, QStringLiteral("C1")).status, TransactionStatus::success);
    EXPECT_EQ(s.status(terminal.terminalId, QStringLiteral("Z1")).status, TransactionStatus::pending)
        << "the card payment still waits for its card";
    EXPECT_TRUE(s.transactions->cardDeviceRunning());
    EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("Z1")).status, TransactionStatus::success);
    EXPECT_EQ(simulator->bookedTransactions().size(), 1);
}

// easyZVT run by hand on its page while a real terminal closes its day does not free that
// terminal for a sale: the sale waits for the end of day and then runs.
TEST_F(TransactionServiceTest, easyZvtRunByHandDoesNotFreeATerminalClosingItsDay) {
    const auto simulator =
        startSimulator([](SimulatorOptions& o) { o.delay = std::chrono::milliseconds(150); });
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    QFuture<TransactionService::ZvtTerminalReport> day = s.transactions->zvtEndOfDay(terminal.terminalId);
    bool saleRanDuringTheDay = true;
    day.then(QtFuture::Launch::Sync, [&](const TransactionService::ZvtTerminalReport&) {
        saleRanDuringTheDay = s.transactions->hasPendingTransaction() ||
                              s.transactions->findTransaction(QStringLiteral("Z1")).valid();
    });
    ASSERT_EQ(s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})").status,
              TransactionStartStatus::success);
    s.easyzvt.start();
    ASSERT_TRUE(vn::test::waitUntil([&] { return !s.easyzvt.active() && !s.easyzvt.watching(); }));
    EXPECT_FALSE(day.isFinished()) << "the stand-in is still closing its day when easyZVT has ended";

    ASSERT_TRUE(vn::test::waitUntil([&] { return day.isFinished(); }));
    EXPECT_TRUE(day.result().ok) << day.result().error.toStdString();
    EXPECT_FALSE(saleRanDuringTheDay);
    const TransactionStatusResponse sale = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
    EXPECT_EQ(sale.status, TransactionStatus::success) << sale.message.toStdString();
    EXPECT_EQ(simulator->bookedTransactions().size(), 1);
}

// easyZVT run by hand on its page holds the simulated terminals' payments: one queued meanwhile
// waits, so that it cannot take the end of that run as its own, and runs when easyZVT is done.
TEST_F(TransactionServiceTest, easyZvtRunByHandHoldsSimulatedPaymentsUntilItEnds) {
    Services s(dir.path());
    const EcTerminal simulated = s.addTerminal();
    s.easyzvt.start();
    ASSERT_EQ(s.start(simulated.terminalId, R"({"id":"S1","price":300,"type":"payment"})").status,
              TransactionStartStatus::success);
    EXPECT_FALSE(s.transactions->hasPendingTransaction()) << "S1 waits while easyZVT runs by hand";
    EXPECT_TRUE(s.transactions->hasQueuedRequests());
    EXPECT_EQ(s.status(simulated.terminalId, QStringLiteral("S1")).status, TransactionStatus::pending);
    ASSERT_TRUE(vn::test::waitUntil([&] { return s.transactions->hasPendingTransaction(); }));
    EXPECT_FALSE(s.transactions->hasQueuedRequests());
    EXPECT_EQ(s.awaitFinal(simulated.terminalId, QStringLiteral("S1")).status, TransactionStatus::success);
    EXPECT_EQ(s.easyzvt.regInput().betrag, 300);
}

// easyZVT started by hand and cancelled on its page holds nothing: payments on a real and on a
// simulated terminal queued afterwards both end.
TEST_F(TransactionServiceTest, easyZvtCancelledOnItsPageBlocksNothing) {
    const auto simulator = startSimulator();
    Services s(dir.path());
    const EcTerminal real = s.addZvtTerminal(simulator->port());
    const EcTerminal simulated = s.addTerminal();
    s.easyzvt.start();
    s.easyzvt.cancelNotifyWhenInactive();
    ASSERT_EQ(s.start(real.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})").status,
              TransactionStartStatus::success);
    ASSERT_EQ(s.start(simulated.terminalId, R"({"id":"S1","price":300,"type":"payment"})").status,
              TransactionStartStatus::success);
    EXPECT_EQ(s.awaitFinal(real.terminalId, QStringLiteral("Z1")).status, TransactionStatus::success);
    EXPECT_EQ(s.awaitFinal(simulated.terminalId, QStringLiteral("S1")).status, TransactionStatus::success);
}

} // namespace
