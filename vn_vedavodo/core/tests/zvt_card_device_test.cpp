#include "transaction_test_bed.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

// Card payments on a real terminal over ZVT, against the stand-in terminal on loopback.

using namespace vn_vedavodo;
using namespace vn_vedavodo::test_bed;

namespace {

struct ZvtCase {
    const char* name;
    std::function<void(SimulatorOptions&)> terminal;
    TransactionStatus status;
    const char* messagePart; // in the POS's message
    bool receipts;
    int booked; // transactions the terminal booked
};

} // namespace

TEST_F(TransactionServiceTest, zvtPaymentEndsWithTheTerminalsOwnWord) {
    const ZvtCase cases[] = {
        {"text blocks", {}, TransactionStatus::success, "", true, 1},
        {"line receipts", [](SimulatorOptions& o) { o.lineReceipts = true; }, TransactionStatus::success, "",
         true, 1},
        {"receipts first", [](SimulatorOptions& o) { o.receiptsBeforeStatus = true; },
         TransactionStatus::success, "", true, 1},
        {"split and coalesced",
         [](SimulatorOptions& o) {
             o.splitMessages = true;
             o.coalesceMessages = true;
         },
         TransactionStatus::success, "", true, 1},
        {"declined 05",
         [](SimulatorOptions& o) {
             o.declineCode = 0x05;
             o.declineText = QStringLiteral("Karte gesperrt");
         },
         TransactionStatus::error, "Karte gesperrt", true, 0}, // the terminal prints the decline too
        {"aborted at the terminal", [](SimulatorOptions& o) { o.abortCode = 0x6C; }, TransactionStatus::error,
         "", false, 0},
        {"wrong password", [](SimulatorOptions& o) { o.password = QStringLiteral("999999"); },
         TransactionStatus::error, "refused", false, 0},
    };
    for (const ZvtCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const auto simulator = startSimulator(c.terminal);
        Services s(folder.path());
        const EcTerminal terminal = s.addZvtTerminal(simulator->port());
        s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
        const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
        EXPECT_EQ(answer.status, c.status) << answer.message.toStdString();
        EXPECT_TRUE(answer.message.contains(QString::fromLatin1(c.messagePart)))
            << answer.message.toStdString();
        if (c.status == TransactionStatus::error) {
            EXPECT_FALSE(answer.message.isEmpty());
        }
        EXPECT_EQ(!answer.drucktext.isEmpty() && !answer.haendlerbeleg.isEmpty(), c.receipts)
            << answer.drucktext.toStdString();
        EXPECT_EQ(simulator->bookedTransactions().size(), c.booked);
        const Transaction stored(readFile(folder.filePath(QStringLiteral("transactions.json")))["all"][0]);
        EXPECT_EQ(stored.finalStatusResponse->status, c.status) << "the file holds what the POS was told";
        EXPECT_FALSE(stored.simulated) << "a real terminal's transaction is not marked simulated";
        if (c.booked > 0) {
            ASSERT_TRUE(stored.zvt.has_value());
            EXPECT_EQ(stored.zvt->receiptNumber, simulator->bookedTransactions().front().receiptNumber);
            EXPECT_EQ(stored.zvt->resultCode, 0);
            EXPECT_FALSE(stored.zvt->maskedPan.isEmpty());
            EXPECT_EQ(s.easyzvt.regOutput().betrag, 1250) << "the easyZVT page shows what the terminal said";
        }
    }
}

TEST_F(TransactionServiceTest, zvtNeverTellsSuccessWithoutTheBookedResult) {
    struct Case {
        const char* name;
        std::function<void(SimulatorOptions&)> terminal;
        bool listening;
        const char* messagePart;
    };
    const Case cases[] = {
        // Nothing was sent: no card was charged, and the message says the terminal was not reached.
        {"nothing listens", {}, false, "could not be reached"},
        // The connection breaks after the payment started: the terminal's last transaction is not
        // this one (it booked nothing), so staff must check.
        {"dropped before the result", [](SimulatorOptions& o) { o.dropAfter = 3; }, true, "unknown"},
        // No card comes: T4 runs out, the app aborts and the terminal confirms the abort; the
        // terminal is still asked, since the abort may have crossed a finished payment.
        {"no card until T4", [](SimulatorOptions& o) { o.waitForCard = true; }, true, "unknown"},
        // The terminal never gives its final word: T4 runs out, the abort goes unanswered.
        {"silent terminal",
         [](SimulatorOptions& o) {
             o.waitForCard = true;
             o.ignoreAbort = true;
         },
         true, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        auto simulator = startSimulator(c.terminal);
        const quint16 port = simulator->port();
        if (!c.listening)
            simulator.reset();
        Services s(folder.path());
        const EcTerminal terminal = s.addZvtTerminal(port);
        s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
        const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
        EXPECT_EQ(answer.status, TransactionStatus::error);
        EXPECT_TRUE(answer.message.contains(QString::fromLatin1(c.messagePart), Qt::CaseInsensitive))
            << answer.message.toStdString();
        if (simulator) {
            EXPECT_TRUE(simulator->bookedTransactions().isEmpty());
        }
    }
}

TEST_F(TransactionServiceTest, zvtRefundsReverseTheWholePaymentAndRefundPartsAndReprintsRepeat) {
    const auto simulator = startSimulator();
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    s.start(terminal.terminalId, R"({"id":"P1","price":1250,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("P1")).status, TransactionStatus::success);
    const int paidReceipt = simulator->bookedTransactions().back().receiptNumber;

    s.start(terminal.terminalId, R"({"id":"P1","price":1250,"type":"refund"})");
    const TransactionStatusResponse reversal =
        s.awaitFinal(terminal.terminalId, QStringLiteral("P1"), "refund");
    EXPECT_EQ(reversal.status, TransactionStatus::success) << reversal.message.toStdString();
    EXPECT_TRUE(simulator->bookedTransactions().front().reversed) << "the payment of receipt " << paidReceipt;

    s.start(terminal.terminalId, R"({"id":"P2","price":2000,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("P2")).status, TransactionStatus::success);
    s.start(terminal.terminalId, R"({"id":"P2","price":500,"type":"refund"})");
    EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("P2"), "refund").status,
              TransactionStatus::success);
    EXPECT_EQ(simulator->bookedTransactions().back().kind, vn_zvt::simulator::TransactionKind::Refund);
    EXPECT_EQ(simulator->bookedTransactions().back().cents, 500);

    s.start(terminal.terminalId, R"({"id":"R1","price":0,"type":"reprint","cashPoint":1})");
    const TransactionStatusResponse reprint =
        s.awaitFinal(terminal.terminalId, QStringLiteral("R1"), "reprint");
    EXPECT_EQ(reprint.status, TransactionStatus::success) << reprint.message.toStdString();
    EXPECT_FALSE(reprint.drucktext.isEmpty());
}

TEST_F(TransactionServiceTest, zvtPendingPaymentTellsThePosWhatTheTerminalShows) {
    const auto simulator =
        startSimulator([](SimulatorOptions& o) { o.cardDelay = std::chrono::milliseconds(400); });
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
    QString shown;
    ASSERT_TRUE(vn::test::waitUntil([&] {
        const TransactionStatusResponse answer = s.status(terminal.terminalId, QStringLiteral("Z1"));
        if (answer.status == TransactionStatus::pending && !answer.message.isEmpty())
            shown = answer.message;
        return !shown.isEmpty();
    }));
    EXPECT_EQ(s.transactions->statusText(s.transactions->pendingTransaction().transactionId), shown);
    EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("Z1")).status, TransactionStatus::success);
}

#ifdef Q_OS_UNIX
// The booking point: a result that cannot reach the disk is not acknowledged, so the terminal
// does not book it, and the transaction ends as unknown, never as paid. While the file is known
// to be unwritable, no payment starts at all.
TEST_F(TransactionServiceTest, zvtResultThatCannotBeWrittenIsNotBooked) {
    struct Case {
        const char* name;
        bool brokenBeforeTheStart;
        const char* message;
    };
    const Case cases[] = {
        {"file broken before the start", true,
         "Not started: the transactions file cannot be written, so the terminal's result could not be kept. "
         "No card was charged."},
        {"file broken while the card is read", false,
         "The terminal's result is unknown. Check on the terminal whether the payment went through before "
         "charging again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("transactions.json"));
        const auto simulator =
            startSimulator([](SimulatorOptions& o) { o.cardDelay = std::chrono::milliseconds(500); });
        Services s(folder.path());
        const EcTerminal terminal = s.addZvtTerminal(simulator->port());
        ElementStorageManager& storage = s.transactions->storageManager();
        const auto breakFile = [&] {
            ASSERT_TRUE(vn::test::waitUntil([&] { return !storage.writeMutex(); }));
            ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path));
        };
        if (c.brokenBeforeTheStart) {
            breakFile();
            storage.save();
            ASSERT_TRUE(vn::test::waitUntil([&] { return !storage.problem().isEmpty(); }));
        }
        s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
        if (!c.brokenBeforeTheStart) {
            ASSERT_TRUE(vn::test::waitUntil([&] { return QFile(path).exists() && QFile(path).size() > 0; }));
            breakFile();
        }
        const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
        EXPECT_EQ(answer.status, TransactionStatus::error);
        EXPECT_EQ(answer.message, QString::fromUtf8(c.message));
        EXPECT_TRUE(simulator->bookedTransactions().isEmpty());
    }
}
#endif

// Staff starting easyZVT on its page while a real terminal's payment runs must not give that
// payment a simulated result: only the terminal's own word counts.
TEST_F(TransactionServiceTest, zvtPaymentIgnoresEasyZvtStartedMeanwhile) {
    const auto simulator =
        startSimulator([](SimulatorOptions& o) { o.cardDelay = std::chrono::milliseconds(800); });
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
    ASSERT_TRUE(vn::test::waitUntil([&] { return s.transactions->hasPendingTransaction(); }));
    s.easyzvt.start();
    const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
    EXPECT_EQ(answer.status, TransactionStatus::success);
    EXPECT_FALSE(answer.drucktext.contains(QStringLiteral("TESTZAHLUNG"))) << "not the simulated receipt";
    ASSERT_EQ(simulator->bookedTransactions().size(), 1);
    EXPECT_EQ(s.transactions->findTransaction(QStringLiteral("Z1")).zvt->receiptNumber,
              simulator->bookedTransactions().front().receiptNumber);
}

// After a lost connection the terminal's last transaction is taken only when it is new: an
// earlier payment of the same amount, whose trace the app knows, is not this one.
TEST_F(TransactionServiceTest, zvtRecoveryDoesNotTakeAnEarlierPaymentOfTheSameAmount) {
    const auto simulator = startSimulator();
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("Z1")).status, TransactionStatus::success);

    // Every connection breaks after two messages: the registration has its 80 00 and 06 0F, the
    // payment breaks before its result, and the repeat receipt still brings the status of Z1.
    simulator->options().dropAfter = 2;
    s.start(terminal.terminalId, R"({"id":"Z2","price":1250,"type":"payment"})");
    const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z2"));
    EXPECT_EQ(answer.status, TransactionStatus::error);
    EXPECT_TRUE(answer.message.contains(QStringLiteral("unknown"))) << answer.message.toStdString();
    EXPECT_EQ(simulator->bookedTransactions().size(), 1);
}

// A card payment an earlier run left pending is asked of the terminal before anything is cancelled.
namespace {

// A first run pays Z1 (12.50) on the stand-in terminal at `port`; then the file is left as if
// that run had stopped after the terminal booked it and before the result was kept. Gives the
// terminal and what the first run's keychain held.
std::pair<EcTerminal, QHash<QString, QString>> paidThenStoppedBeforeTheResultWasKept(const QString& directory,
                                                                                     quint16 port) {
    EcTerminal terminal;
    QHash<QString, QString> keychain;
    {
        Services first(directory);
        terminal = first.addZvtTerminal(port);
        first.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
        EXPECT_EQ(first.awaitFinal(terminal.terminalId, QStringLiteral("Z1")).status,
                  TransactionStatus::success);
        ElementStorageManager& storage = first.transactions->storageManager();
        EXPECT_TRUE(
            vn::test::waitUntil([&] { return !storage.writeMutex() && storage.lastWriteSucceeded(); }));
        keychain = first.secrets.items;
    }
    const QString transactions = QDir(directory).filePath(QStringLiteral("transactions.json"));
    Json file = readFile(transactions);
    file["all"][0].erase("finalStatusResponse");
    file["all"][0].erase("zvt");
    writeFile(transactions, file);
    return {terminal, keychain};
}

} // namespace

TEST_F(TransactionServiceTest, zvtPaymentLeftPendingIsFinishedWithTheTerminalsLastTransaction) {
    // An earlier transaction of the terminal whose outcome stayed unknown without a trace: the
    // terminal's last transaction may be that one, so it is not taken for the pending one.
    struct Case {
        const char* name;
        bool earlierUnknown;
        TransactionStatus status;
    };
    const Case cases[] = {{"nothing unclear before", false, TransactionStatus::success},
                          {"an earlier outcome unknown", true, TransactionStatus::error}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const auto simulator = startSimulator();
        const EcTerminal terminal =
            paidThenStoppedBeforeTheResultWasKept(folder.path(), simulator->port()).first;
        // The keychain outlives the app; this fixture's does not, so the password travels in the file.
        const QString terminalsFile = folder.filePath(QStringLiteral("ec_terminals.json"));
        Json terminals = readFile(terminalsFile);
        terminals["all"][0]["password"] = "123456";
        writeFile(terminalsFile, terminals);
        if (c.earlierUnknown) {
            const QString transactionsFile = folder.filePath(QStringLiteral("transactions.json"));
            Json file = readFile(transactionsFile);
            Json earlier = file["all"][0];
            earlier["transactionId"] = "earlier";
            earlier["timeCreated"] = "2020-01-01T10:00:00.000";
            earlier["startRequest"]["id"] = "Z0";
            earlier["finalStatusResponse"] = {{"id", "Z0"}, {"status", "error"}, {"transactionId", 1}};
            earlier["zvt"] = {{"outcomeUnknown", true}};
            file["all"].push_back(earlier);
            writeFile(transactionsFile, file);
        }

        Services second(folder.path());
        const TransactionStatusResponse answer = second.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
        EXPECT_EQ(answer.status, c.status) << answer.message.toStdString();
        const Transaction recovered = second.transactions->findTransaction(QStringLiteral("Z1"));
        ASSERT_TRUE(recovered.zvt.has_value());
        if (c.status == TransactionStatus::success)
            EXPECT_EQ(recovered.zvt->receiptNumber, simulator->bookedTransactions().front().receiptNumber);
        else
            EXPECT_TRUE(recovered.zvt->outcomeUnknown);
    }
}

// The terminals page asks a real terminal who it is and closes its day; neither overlaps a sale.
// A terminal the app cannot reach: staff read why (in their language, not the operating system's
// English) and where to look, and no card is charged.
TEST_F(TransactionServiceTest, zvtTerminalNotReachedSaysWhyInStaffsWords) {
    quint16 closedPort = 0;
    {
        const auto simulator = startSimulator();
        closedPort = simulator->port(); // nothing listens there once the simulator is gone
    }
    const struct {
        const char* name;
        QString ip;
        QString password;
        QString expected;
    } cases[] = {
        {"refused", QStringLiteral("127.0.0.1"), QStringLiteral("123456"),
         QStringLiteral(
             "The terminal could not be reached: 127.0.0.1:%1 refused the connection; check the port "
             "in the terminal's settings and that the terminal accepts ZVT over the network. No "
             "card was charged.")
             .arg(closedPort)},
        {"unknown host", QStringLiteral("no-such-terminal.invalid"), QStringLiteral("123456"),
         QStringLiteral("The terminal could not be reached: the host name no-such-terminal.invalid:%1 is not "
                        "known in this network; check the address in the terminal's settings. No card was "
                        "charged.")
             .arg(closedPort)},
        {"no password", QStringLiteral("127.0.0.1"), QString(),
         QStringLiteral("The terminal has no six-digit password in its settings, so the app cannot register "
                        "with it. Enter the terminal's password. No card was charged.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        Services s(folder.path());
        EcTerminal terminal = s.addZvtTerminal(closedPort);
        terminal.ip = c.ip;
        terminal.password = c.password;
        s.terminals->saveTerminal(terminal);
        QFuture<TransactionService::ZvtTerminalReport> check =
            s.transactions->checkZvtConnection(terminal.terminalId);
        ASSERT_TRUE(vn::test::waitUntil([&] { return check.isFinished(); }));
        EXPECT_FALSE(check.result().ok);
        EXPECT_EQ(check.result().error, c.expected);

        s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
        const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
        EXPECT_EQ(answer.status, TransactionStatus::error);
        EXPECT_EQ(answer.message, c.expected);
    }
}

TEST_F(TransactionServiceTest, zvtTerminalAnswersTheConnectionCheckAndClosesTheDay) {
    const auto simulator =
        startSimulator([](SimulatorOptions& o) { o.cardDelay = std::chrono::milliseconds(500); });
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    const auto await = [](QFuture<TransactionService::ZvtTerminalReport> future) {
        EXPECT_TRUE(vn::test::waitUntil([&] { return future.isFinished(); }));
        return future.result();
    };

    const TransactionService::ZvtTerminalReport check =
        await(s.transactions->checkZvtConnection(terminal.terminalId));
    EXPECT_TRUE(check.ok) << check.error.toStdString();
    EXPECT_EQ(check.terminalId, simulator->options().terminalId);
    EXPECT_FALSE(check.software.isEmpty());
    EXPECT_TRUE(check.status.endsWith(QStringLiteral("(00)"))) << check.status.toStdString();

    s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
    ASSERT_TRUE(vn::test::waitUntil([&] { return s.transactions->hasPendingTransaction(); }));
    const TransactionService::ZvtTerminalReport busy =
        await(s.transactions->zvtEndOfDay(terminal.terminalId));
    EXPECT_FALSE(busy.ok);
    EXPECT_FALSE(busy.error.isEmpty());
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("Z1")).status, TransactionStatus::success);
    ASSERT_TRUE(vn::test::waitUntil([&] { return !s.transactions->cardDeviceRunning(); }));

    const TransactionService::ZvtTerminalReport day = await(s.transactions->zvtEndOfDay(terminal.terminalId));
    EXPECT_TRUE(day.ok) << day.error.toStdString();
    EXPECT_EQ(day.totalCents, 1250);
    EXPECT_FALSE(day.receipt.isEmpty());
}

// An end of day or a connection check that goes wrong still frees its terminal: a sale queued
// behind it runs once it has ended.
TEST_F(TransactionServiceTest, zvtAdministrationThatFailsFreesTheTerminal) {
    struct Case {
        const char* name;
        bool endOfDay;
        int dropAfter;
        const char* password;
        bool listening;
    };
    const Case cases[] = {
        {"end of day, the connection drops", true, 2, "123456", true},
        {"connection check, the connection drops", false, 1, "123456", true},
        {"end of day, a wrong password", true, 0, "999999", true},
        {"end of day, nothing listens", true, 0, "123456", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const auto simulator = startSimulator();
        const SimulatorOptions working = simulator->options();
        const quint16 port = simulator->port();
        Services s(folder.path());
        const EcTerminal terminal = s.addZvtTerminal(port);
        simulator->options().dropAfter = c.dropAfter;
        simulator->options().password = QString::fromLatin1(c.password);
        if (!c.listening)
            simulator->stopListening();
        QFuture<TransactionService::ZvtTerminalReport> report =
            c.endOfDay ? s.transactions->zvtEndOfDay(terminal.terminalId)
                       : s.transactions->checkZvtConnection(terminal.terminalId);
        // The terminal works again the moment the report is given, before the sale's turn.
        report.then(QtFuture::Launch::Sync, [&](const TransactionService::ZvtTerminalReport&) {
            simulator->options() = working;
            simulator->options().port = port;
            if (!c.listening) {
                EXPECT_TRUE(simulator->listen());
            }
        });
        ASSERT_EQ(s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})").status,
                  TransactionStartStatus::success);
        ASSERT_TRUE(vn::test::waitUntil([&] { return report.isFinished(); }));
        EXPECT_FALSE(report.result().ok);
        EXPECT_FALSE(report.result().error.isEmpty());
        const TransactionStatusResponse sale = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
        EXPECT_EQ(sale.status, TransactionStatus::success) << sale.message.toStdString();
        EXPECT_EQ(simulator->bookedTransactions().size(), 1);
    }
}

namespace {

int receivedCommands(const TerminalSimulator& simulator, quint8 classByte, quint8 instrByte) {
    int count = 0;
    for (const vn_zvt::Apdu& apdu : simulator.received())
        count += apdu.classByte == classByte && apdu.instrByte == instrByte ? 1 : 0;
    return count;
}

} // namespace

// A connection check or end of day that gets no answer, or loses the connection, says what became
// of it: neither moves money, so no text sends staff looking for a payment; an end of day that
// went out may have run, one that never went out did not.
TEST_F(TransactionServiceTest, zvtAdministrationWithoutAnAnswerSaysWhatHappened) {
    using namespace std::chrono_literals;
    enum class Stall { none, fromTheStart, onTheCommand };
    struct Case {
        const char* name;
        bool endOfDay;
        Stall stall;
        int dropAfter;
        const char* expected;
    };
    const Case cases[] = {
        {"check: the registration is answered late", false, Stall::fromTheStart, 0,
         "The terminal did not answer in time. No payment was started."},
        {"check: the status enquiry is answered late", false, Stall::onTheCommand, 0,
         "The terminal did not answer in time. No payment was started."},
        {"check: the connection drops", false, Stall::none, 1,
         "The connection to the terminal broke off before it answered. No payment was started."},
        {"end of day: the registration is answered late", true, Stall::fromTheStart, 0,
         "The terminal did not answer in time. The end of day was not started."},
        {"end of day: the command is answered late", true, Stall::onTheCommand, 0,
         "The terminal did not answer in time. The end of day may or may not have run: check the "
         "terminal's end-of-day printout before starting it again."},
        {"end of day: the connection drops during it", true, Stall::none, 2,
         "The connection to the terminal broke off during the end of day. It may or may not have run: "
         "check the terminal's end-of-day printout before starting it again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // Late means later than the cash register's T3 for the answer.
        const auto simulator = startSimulator([&](SimulatorOptions& o) {
            o.dropAfter = c.dropAfter;
            if (c.stall == Stall::fromTheStart)
                o.delay = 2s;
        });
        TerminalSimulator* terminalSide = simulator.get();
        if (c.stall == Stall::onTheCommand)
            QObject::connect(terminalSide, &TerminalSimulator::traffic, terminalSide, [terminalSide] {
                const QList<vn_zvt::Apdu>& received = terminalSide->received();
                if (!received.isEmpty() &&
                    (received.last().code() == 0x0650 || received.last().code() == 0x0501))
                    terminalSide->options().delay = 2s;
            });
        Services s(folder.path());
        const EcTerminal terminal = s.addZvtTerminal(simulator->port());
        QFuture<TransactionService::ZvtTerminalReport> report =
            c.endOfDay ? s.transactions->zvtEndOfDay(terminal.terminalId)
                       : s.transactions->checkZvtConnection(terminal.terminalId);
        ASSERT_TRUE(vn::test::waitUntil([&] { return report.isFinished(); }));
        EXPECT_FALSE(report.result().ok);
        EXPECT_EQ(report.result().error, QString::fromUtf8(c.expected));
        if (c.stall == Stall::onTheCommand) {
            EXPECT_EQ(receivedCommands(*simulator, c.endOfDay ? 0x06 : 0x05, c.endOfDay ? 0x50 : 0x01), 1)
                << "the command itself went out";
        }
    }
}

// A declined or aborted payment's reason names the terminal's result code, so staff can look it up,
// in the window's language of the moment; a reason once stored stays as it was written.
TEST_F(TransactionServiceTest, zvtFailureReasonNamesTheTerminalsCodeInTheLanguageOfTheMoment) {
    const auto simulator = startSimulator();
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    struct Case {
        const char* id;
        vn_zvt::Language language;
        std::function<void(SimulatorOptions&)> terminal;
        const char* expected;
    };
    const Case cases[] = {
        {"D1", vn_zvt::Language::German, [](SimulatorOptions& o) { o.declineCode = 0x05; },
         "Abgelehnt (ZVT-Code 05)"},
        {"D2", vn_zvt::Language::French,
         [](SimulatorOptions& o) {
             o.declineCode.reset();
             o.abortCode = 0x6C;
         },
         "Interrompu par dépassement de délai ou touche d’annulation (code ZVT 6C)"},
        {"D3", vn_zvt::Language::Czech,
         [](SimulatorOptions& o) {
             o.abortCode.reset();
             o.declineCode = 0x33;
             o.declineText.clear();
         },
         "Zamítnuto vydavatelem karty (kód 51) (kód ZVT 33)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        c.terminal(simulator->options());
        s.zvtPreferences.language = c.language;
        const std::string request = std::string(R"({"id":")") + c.id + R"(","price":1250,"type":"payment"})";
        ASSERT_EQ(s.start(terminal.terminalId, request.c_str()).status, TransactionStartStatus::success);
        const TransactionStatusResponse result = s.awaitFinal(terminal.terminalId, QString::fromLatin1(c.id));
        EXPECT_EQ(result.status, TransactionStatus::error);
        EXPECT_EQ(result.message, QString::fromUtf8(c.expected));
        ASSERT_TRUE(vn::test::waitUntil([&] { return !s.transactions->cardDeviceRunning(); }));
    }
    // The window speaks Czech now; the earlier reasons keep their language.
    for (const Case& c : cases)
        EXPECT_EQ(s.transactions->findTransaction(QString::fromLatin1(c.id)).finalStatusResponse->message,
                  QString::fromUtf8(c.expected))
            << c.id;
    EXPECT_TRUE(simulator->bookedTransactions().isEmpty());
}

// A reversal names the payment by the terminal's own receipt number: on another terminal that
// number is another customer's payment. A refund of a part, with the card, may run anywhere.
TEST_F(TransactionServiceTest, zvtReversalRunsOnlyOnTheTerminalThatMadeThePayment) {
    const auto first = startSimulator();
    const auto second = startSimulator();
    Services s(dir.path());
    const EcTerminal t1 = s.addZvtTerminal(first->port(), true, QStringLiteral("Theke vorn"));
    const EcTerminal t2 = s.addZvtTerminal(second->port(), true, QStringLiteral("Theke hinten"));
    s.start(t1.terminalId, R"({"id":"P1","price":1250,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(t1.terminalId, QStringLiteral("P1")).status, TransactionStatus::success);

    const TransactionStartResponse elsewhere =
        s.start(t2.terminalId, R"({"id":"P1","price":1250,"type":"refund"})");
    EXPECT_EQ(elsewhere.status, TransactionStartStatus::error);
    EXPECT_TRUE(elsewhere.message.contains(QStringLiteral("Theke vorn"))) << elsewhere.message.toStdString();
    vn::test::spinFor(tick * 10);
    EXPECT_EQ(receivedCommands(*second, 0x06, 0x30), 0) << "no reversal reached the other terminal";

    s.start(t2.terminalId, R"({"id":"P1","price":500,"type":"refund"})");
    EXPECT_EQ(s.awaitFinal(t2.terminalId, QStringLiteral("P1"), "refund").status, TransactionStatus::success);
    ASSERT_EQ(second->bookedTransactions().size(), 1);
    EXPECT_EQ(second->bookedTransactions().front().kind, vn_zvt::simulator::TransactionKind::Refund);
    EXPECT_FALSE(first->bookedTransactions().front().reversed);
}

// A terminal that says what real terminals may say, and more: the POS is told `success` only on
// a booked result 00 of this very payment, and an unclear outcome is unknown, never paid.
TEST_F(TransactionServiceTest, zvtHostileTerminalNeverGivesAWrongResult) {
    struct Case {
        const char* name;
        std::function<void(SimulatorOptions&)> terminal;
        bool paidBefore; // a payment of the same amount succeeded just before, on this terminal
        TransactionStatus status;
        const char* messagePart;
        int booked; // the terminal's bookings of this payment
    };
    const auto dropThenEndOfDay = [](SimulatorOptions& o) {
        o.dropAfter = 3;
        o.repeatReceiptEndOfDay = true;
    };
    const Case cases[] = {
        // After a drop the terminal's last transaction is its own end of day, whose total is
        // this payment's amount: no card transaction, so no result.
        {"end of day as the last transaction", dropThenEndOfDay, true, TransactionStatus::error, "unknown",
         0},
        // A booked 00 stands, whatever the terminal says after it in the same command.
        {"second result after the booked one", [](SimulatorOptions& o) { o.secondStatus = 0x05; }, false,
         TransactionStatus::success, "", 1},
        // Result 00 that does not fit the payment is refused, so the terminal does not book it.
        {"result 00 without an amount", [](SimulatorOptions& o) { o.statusShape.noAmount = true; }, false,
         TransactionStatus::error, "unknown", 0},
        {"result 00 with an amount that is no BCD",
         [](SimulatorOptions& o) { o.statusShape.badAmount = true; }, false, TransactionStatus::error,
         "unknown", 0},
        {"two result codes", [](SimulatorOptions& o) { o.statusShape.duplicateResultCode = true; }, false,
         TransactionStatus::error, "unknown", 0},
        {"another amount", [](SimulatorOptions& o) { o.statusShape.amountDelta = 100; }, false,
         TransactionStatus::error, "unknown", 0},
        {"no result code", [](SimulatorOptions& o) { o.statusShape.noResultCode = true; }, false,
         TransactionStatus::error, "unknown", 0},
        // The result of the payment before, sent again: its trace and receipt number are taken.
        {"the numbers of the payment before",
         [](SimulatorOptions& o) { o.statusShape.previousNumbers = true; }, true, TransactionStatus::error,
         "unknown", 0},
        // A terminal that keeps saying "wait" is aborted at the payment's own limit.
        {"04 FF forever", [](SimulatorOptions& o) { o.intermediateEvery = std::chrono::milliseconds(200); },
         false, TransactionStatus::error, "unknown", 0},
        {"04 FF asking for 99 minutes",
         [](SimulatorOptions& o) {
             o.waitForCard = true;
             o.intermediateTimeoutMinutes = 99;
         },
         false, TransactionStatus::error, "unknown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const auto simulator = startSimulator();
        Services s(folder.path());
        const EcTerminal terminal = s.addZvtTerminal(simulator->port());
        if (c.paidBefore) {
            s.start(terminal.terminalId, R"({"id":"Z0","price":1250,"type":"payment"})");
            ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("Z0")).status,
                      TransactionStatus::success);
        }
        const qsizetype bookedBefore = simulator->bookedTransactions().size();
        c.terminal(simulator->options());
        s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
        const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
        EXPECT_EQ(answer.status, c.status) << answer.message.toStdString();
        EXPECT_TRUE(answer.message.contains(QString::fromLatin1(c.messagePart), Qt::CaseInsensitive))
            << answer.message.toStdString();
        const QList<vn_zvt::simulator::Transaction> booked =
            simulator->bookedTransactions().mid(bookedBefore);
        EXPECT_EQ(booked.size(), c.booked);
        const Transaction stored = s.transactions->findTransaction(QStringLiteral("Z1"));
        if (c.booked > 0) {
            ASSERT_TRUE(stored.zvt.has_value());
            EXPECT_EQ(stored.zvt->receiptNumber, booked.front().receiptNumber) << "the booked receipt stands";
            EXPECT_EQ(stored.zvt->trace, booked.front().trace);
        }
        if (c.status == TransactionStatus::error) {
            ASSERT_TRUE(stored.zvt.has_value());
            EXPECT_TRUE(stored.zvt->outcomeUnknown);
        }
    }
}

// What the terminal says that nothing asked for is refused and shown to staff: a second result
// after a booked payment stays on the payment's line, a card result met while asking the
// terminal for its last transaction goes to the dashboard's notices.
TEST_F(TransactionServiceTest, zvtRefusedResultsAreShownToStaff) {
    const auto simulator = startSimulator([](SimulatorOptions& o) { o.secondStatus = 0x05; });
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("Z1")).status, TransactionStatus::success);
    const Transaction paid = s.transactions->findTransaction(QStringLiteral("Z1"));
    ASSERT_TRUE(paid.zvt.has_value());
    EXPECT_FALSE(paid.zvt->notice.isEmpty());
    EXPECT_EQ(paid.zvt->resultCode, 0);
    ASSERT_FALSE(s.transactions->terminalNotices().isEmpty());
    EXPECT_TRUE(s.transactions->terminalNotices().last().contains(QStringLiteral("result 05")))
        << s.transactions->terminalNotices().last().toStdString();
    ASSERT_TRUE(vn::test::waitUntil([&] { return !s.transactions->storageManager().writeMutex(); }));
    const Json file = readFile(this->file());
    EXPECT_EQ(Transaction(file["all"][0]).zvt->receiptNumber, paid.zvt->receiptNumber);

    // Asking for the last transaction books nothing: its status is refused and reported.
    const auto refusals = [&] {
        return std::count_if(simulator->received().begin(), simulator->received().end(),
                             [](const vn_zvt::Apdu& apdu) { return apdu.classByte == 0x84; });
    };
    EXPECT_EQ(refusals(), 1) << "the second result was refused, not acknowledged";
    const qsizetype noticesBefore = s.transactions->terminalNotices().size();
    simulator->options().secondStatus.reset();
    simulator->options().dropAfter = 3;
    s.start(terminal.terminalId, R"({"id":"Z2","price":700,"type":"payment"})");
    EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("Z2")).status, TransactionStatus::error);
    ASSERT_EQ(s.transactions->terminalNotices().size(), noticesBefore + 1);
    EXPECT_EQ(refusals(), 2) << "the repeated status was refused, not acknowledged";
    EXPECT_TRUE(s.transactions->terminalNotices().last().contains(QStringLiteral("amount 1250")))
        << s.transactions->terminalNotices().last().toStdString();
}

// A reversal is booked only when the terminal names the payment's trace, and the refund's
// unknown outcome speaks of the refund.
TEST_F(TransactionServiceTest, zvtReversalNamingAnotherTraceIsRefused) {
    const auto simulator = startSimulator();
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    s.start(terminal.terminalId, R"({"id":"P1","price":1250,"type":"payment"})");
    ASSERT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("P1")).status, TransactionStatus::success);
    simulator->options().statusShape.wrongOriginalTrace = true;
    s.start(terminal.terminalId, R"({"id":"P1","price":1250,"type":"refund"})");
    const TransactionStatusResponse answer =
        s.awaitFinal(terminal.terminalId, QStringLiteral("P1"), "refund");
    EXPECT_EQ(answer.status, TransactionStatus::error);
    EXPECT_TRUE(answer.message.contains(QStringLiteral("refund"))) << answer.message.toStdString();
    EXPECT_FALSE(answer.message.contains(QStringLiteral("charging"))) << answer.message.toStdString();
    EXPECT_FALSE(simulator->bookedTransactions().front().reversed);
}

// Staff cancel a running card payment from its line: the terminal honours it while it waits for
// the card; when it refuses, the line says so and the payment runs on to its own end.
TEST_F(TransactionServiceTest, zvtStaffCancelARunningPayment) {
    struct Case {
        const char* name;
        std::function<void(SimulatorOptions&)> terminal;
        TransactionStatus status;
        bool statusTextSaysRefused;
    };
    const Case cases[] = {
        {"honoured while waiting for the card", [](SimulatorOptions& o) { o.waitForCard = true; },
         TransactionStatus::error, false},
        {"refused, the card comes",
         [](SimulatorOptions& o) {
             o.refuseAbort = true;
             o.cardDelay = std::chrono::milliseconds(1500);
         },
         TransactionStatus::success, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const auto simulator = startSimulator(c.terminal);
        Services s(folder.path());
        const EcTerminal terminal = s.addZvtTerminal(simulator->port());
        s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
        QString transactionId;
        ASSERT_TRUE(vn::test::waitUntil([&] {
            const Transaction pending = s.transactions->pendingTransaction();
            transactionId = pending.transactionId;
            return pending.valid() && s.transactions->canCancel(transactionId) &&
                   !s.transactions->statusText(transactionId).isEmpty();
        }));
        EXPECT_FALSE(s.transactions->canCancel(QStringLiteral("another")));
        EXPECT_TRUE(s.transactions->requestCancel(transactionId));
        if (c.statusTextSaysRefused) {
            EXPECT_TRUE(vn::test::waitUntil([&] {
                return s.transactions->statusText(transactionId).contains(QStringLiteral("refused"));
            }));
        }
        const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
        EXPECT_EQ(answer.status, c.status) << answer.message.toStdString();
        EXPECT_EQ(simulator->bookedTransactions().size(), c.status == TransactionStatus::success ? 1 : 0);
        EXPECT_FALSE(s.transactions->canCancel(transactionId));
    }
}

// A card payment left pending is really asked of its terminal at the next start: the terminal's
// password comes from the secure store after the files, and a terminal that cannot be reached yet
// (it starts up with the till) is asked again until it answers.
TEST_F(TransactionServiceTest, zvtRecoveryAtStartWaitsForThePasswordAndTheTerminal) {
    const auto simulator = startSimulator();
    const auto [terminal, keychain] = paidThenStoppedBeforeTheResultWasKept(dir.path(), simulator->port());
    ASSERT_FALSE(keychain.isEmpty());

    const quint16 port = simulator->port();
    simulator->stopListening();
    simulator->options().port = port;
    const int connectionsBefore = simulator->connectionCount();
    // The keychain answers after the recovery's whole time for an unreachable terminal; the
    // terminal is back a little later still.
    const std::chrono::milliseconds keychainDelay =
        testTimings().zvtRecoveryLimit + std::chrono::milliseconds(500);
    QTimer::singleShot(keychainDelay + std::chrono::milliseconds(400),
                       [&] { EXPECT_TRUE(simulator->listen()); });
    Services second(dir.path(), false, 0, keychain, keychainDelay);
    const TransactionStatusResponse answer = second.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
    EXPECT_EQ(answer.status, TransactionStatus::success) << answer.message.toStdString();
    EXPECT_GT(simulator->connectionCount(), connectionsBefore) << "the terminal was really asked";
    const Transaction recovered = second.transactions->findTransaction(QStringLiteral("Z1"));
    ASSERT_TRUE(recovered.zvt.has_value());
    EXPECT_EQ(recovered.zvt->receiptNumber, simulator->bookedTransactions().front().receiptNumber);
}

// A ZVT terminal on a serial port runs on the port set, or on the one the search finds (kept for the
// next payment); a port that does not exist, or a search that finds nothing, ends the payment at
// once with a message that names the port.
TEST_F(TransactionServiceTest, zvtOnASerialPortRunsOnThePortSetOrTheOneFound) {
    struct Case {
        const char* name;
        bool portSet;          // the terminal names the stand-in's port, else it is searched for
        bool portMissing;      // ... a port that does not exist instead
        bool searchListsPorts; // the search tries a missing port and the stand-in's
        TransactionStatus status;
        const char* messagePart;
    };
    const Case cases[] = {
        {"port set", true, false, false, TransactionStatus::success, ""},
        {"port found by the search", false, false, true, TransactionStatus::success, ""},
        {"port set that does not exist", true, true, true, TransactionStatus::error, "does not exist"},
        {"search finds nothing", false, false, false, TransactionStatus::error, "No terminal answered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString line = folder.filePath(QStringLiteral("ttyZVT"));
        const QString missing = folder.filePath(QStringLiteral("ttyMissing"));
        auto simulator = startSimulator([&](SimulatorOptions& o) { o.serialPath = line; });
        Services s(folder.path());
        s.serialPorts = c.searchListsPorts ? QStringList{missing, line} : QStringList{missing};
        EcTerminal terminal = EcTerminalService::createNewTerminal(QStringLiteral("Seriell"));
        terminal.com = vn_easyzvt::EasyZvtCom::COM;
        terminal.serialPort = c.portSet ? (c.portMissing ? missing : line) : QString();
        terminal.kasseDruck = true;
        terminal.password = QStringLiteral("123456");
        terminal.driver = CardDriver::zvt;
        s.terminals->saveTerminal(terminal);

        s.start(terminal.terminalId, R"({"id":"S1","price":1010,"type":"payment"})");
        const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("S1"));
        EXPECT_EQ(answer.status, c.status) << answer.message.toStdString();
        EXPECT_TRUE(answer.message.contains(QString::fromLatin1(c.messagePart)))
            << answer.message.toStdString();
        if (c.status == TransactionStatus::success) {
            EXPECT_FALSE(answer.drucktext.isEmpty());
            ASSERT_EQ(simulator->bookedTransactions().size(), 1);
            EXPECT_EQ(simulator->bookedTransactions().front().cents, 1010);
        } else {
            EXPECT_TRUE(answer.message.contains(missing)) << answer.message.toStdString();
            EXPECT_TRUE(simulator->bookedTransactions().isEmpty());
        }
        const QString found = s.transactions->foundSerialPort(terminal.terminalId);
        EXPECT_EQ(found, !c.portSet && c.searchListsPorts ? line : QString());

        if (!found.isEmpty()) {
            // The next payment goes to the port found, without a search.
            s.serialPorts.clear();
            s.start(terminal.terminalId, R"({"id":"S2","price":500,"type":"payment"})");
            EXPECT_EQ(s.awaitFinal(terminal.terminalId, QStringLiteral("S2")).status,
                      TransactionStatus::success);
        }
        if (c.status == TransactionStatus::success) {
            // The test dialog's connection check and end of day take the same way to the terminal.
            s.serialPorts.clear();
            const auto await = [](QFuture<TransactionService::ZvtTerminalReport> future) {
                EXPECT_TRUE(vn::test::waitUntil([&] { return future.isFinished(); }));
                return future.result();
            };
            const TransactionService::ZvtTerminalReport check =
                await(s.transactions->checkZvtConnection(terminal.terminalId));
            EXPECT_TRUE(check.ok) << check.error.toStdString();
            EXPECT_EQ(check.terminalId, simulator->options().terminalId);
            const TransactionService::ZvtTerminalReport day =
                await(s.transactions->zvtEndOfDay(terminal.terminalId));
            EXPECT_TRUE(day.ok) << day.error.toStdString();
            EXPECT_FALSE(day.receipt.isEmpty());
        }
    }
}
