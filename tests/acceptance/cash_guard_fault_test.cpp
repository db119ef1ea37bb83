// A cash payment against a CashGuard server that misbehaves (the simulator program in each of its
// fault modes, or no server at all): every payment ends with a final status, also when the
// server accepts the connection and never answers.

#include "core/security/memory_secure_store.h"
#include "core/services/cash_guard_service.h"
#include "core/services/cash_guard_status_subscription.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/transaction_service.h"
#include "memory_key_value_store.h"
#include "test_support.h"
#include "vn_easyzvt/easyzvt.h"
#include "vn_uuid/vn_uuid.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn_vedavodo;
using namespace std::chrono_literals;

namespace {

struct ServerFault {
    const char* name;
    QStringList mode;         // the simulator's mode arguments; empty: no server at all
    QByteArray duringPayment; // a command for the simulator once the payment runs, or empty
    bool ends;                // the payment gets a final status
    const char* messagePart;  // in the final status's message when it is an error; empty: success
};

void PrintTo(const ServerFault& fault, std::ostream* out) {
    *out << fault.name;
}

class CashGuardFaultTest : public ::testing::TestWithParam<ServerFault> {
protected:
    void TearDown() override {
        if (simulator.state() != QProcess::NotRunning) {
            simulator.kill();
            simulator.waitForFinished(5000);
        }
    }

    // Starts the simulator on a free port with a logged-in recycler "CG1"; its port, or 0.
    quint16 startSimulator(const QStringList& mode) {
        const QString program = QStringLiteral(VN_CASHGUARD_SIMULATOR);
        simulator.setProgram(program);
        simulator.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                           QStringLiteral("--logged-in"), QStringLiteral("--devices"),
                                           QStringLiteral("CG1"), QStringLiteral("--payment-ms"),
                                           QStringLiteral("1500"), QStringLiteral("--quiet")} +
                               mode);
        simulator.start();
        quint16 port = 0;
        QByteArray output;
        const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        vn::test::waitUntil([&] {
            output += simulator.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch())
                port = static_cast<quint16>(match.captured(1).toUInt());
            return port != 0;
        });
        return port;
    }

    QProcess simulator;
};

// The services a cash payment runs through, fresh for each case, so no case sees another's
// settings, devices or transactions (also when the whole program runs in one process).
struct CashBed {
    static TransactionTimings transactionTimings() {
        TransactionTimings timings{20ms, 100ms, 20ms};
        // A server that turns bad mid-payment leaves the outcome open: asked again for this long.
        timings.cashOutcomeRetry = 200ms;
        timings.cashOutcomeLimit = 3s;
        return timings;
    }
    static CashGuardTimings cashGuardTimings() {
        CashGuardTimings timings;
        timings.connectTimeout = 500ms;
        timings.answerTimeout = 1500ms;
        return timings;
    }

    explicit CashBed(CashGuardTimings cashGuardPacing = cashGuardTimings())
        : cashGuardPacing(cashGuardPacing) {}

    // Waits for the files, then points the service at 127.0.0.1:`port` with one recycler "CG1".
    CashGuardDevice configure(quint16 port) {
        QSignalSpy devicesLoaded(&cashGuard, &CashGuardService::changed);
        QSignalSpy transactionsLoaded(&transactions, &TransactionService::changed);
        vn::test::waitUntil([&] { return devicesLoaded.size() > 0 && transactionsLoaded.size() > 0; });
        CashGuardConfig config;
        config.server = QStringLiteral("127.0.0.1");
        config.port = port;
        config.path = QStringLiteral("/CashGuardWebAPI");
        config.username = QStringLiteral("user");
        cashGuard.persistConfig(config);
        CashGuardDevice device = cashGuard.createNewDevice(QStringLiteral("Kasse"));
        device.cId = QStringLiteral("CG1");
        cashGuard.saveDevice(device);
        return device;
    }

    const CashGuardTimings cashGuardPacing;
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    QTemporaryDir documents;
    MemorySecureStore secrets;
    vn_uuid::VnUuid ids{repository};
    vn_easyzvt::VnEasyzvt easyzvt;
    EcTerminalService terminals{secrets, [this] { return ids.v1(); }, documents.path()};
    CashGuardService cashGuard{repository, secrets, ids, cashGuardPacing, documents.path()};
    TransactionService transactions{
        {easyzvt, terminals, cashGuard, [this] { return ids.v1(); }, [] { return nullptr; }},
        transactionTimings(),
        documents.path()};
};

TEST_P(CashGuardFaultTest, paymentAlwaysEnds) {
    const ServerFault& fault = GetParam();
    quint16 port = 1; // nothing listens there
    if (!fault.mode.isEmpty()) {
        port = startSimulator(fault.mode);
        ASSERT_NE(port, 0) << "the CashGuard simulator did not start";
    }

    CashBed bed;
    TransactionService& transactions = bed.transactions;
    const CashGuardDevice device = bed.configure(port);

    TransactionStartRequest start(
        vn_json::Json{{"id", "P1"}, {"price", 500}, {"type", "payment"}, {"cashPoint", 1}});
    start.terminalId = device.id;
    ASSERT_EQ(transactions.queueNewTransaction(start).status, TransactionStartStatus::success);

    if (!fault.duringPayment.isEmpty()) {
        // The payment has been asked for and is being polled when the server turns bad.
        ASSERT_TRUE(vn::test::waitUntil([&] { return transactions.hasPendingTransaction(); }));
        vn::test::spinFor(400ms);
        simulator.write(fault.duringPayment + '\n');
    }

    const TransactionStatusRequest query(vn_json::Json{{"id", "P1"}, {"type", "payment"}}, device.id);
    const bool ended = vn::test::waitUntil(
        [&] { return transactions.queryTransactionStatus(query).status != TransactionStatus::pending; }, 20s);
    EXPECT_EQ(ended, fault.ends);
    if (!ended)
        return;
    const TransactionStatusResponse final = transactions.queryTransactionStatus(query);
    if (QLatin1String(fault.messagePart).isEmpty()) {
        EXPECT_EQ(final.status, TransactionStatus::success) << final.message.toStdString();
    } else {
        EXPECT_EQ(final.status, TransactionStatus::error);
        EXPECT_TRUE(final.message.contains(QLatin1String(fault.messagePart))) << final.message.toStdString();
    }
    EXPECT_FALSE(transactions.hasPendingTransaction());
}

// The dashboard's status polling and the payment ask the same recycler, which shows a payment's
// success in one status answer only and is ready again, its counts cleared, right after: whoever
// asked for that answer, the payment ends in success.
TEST_F(CashGuardFaultTest, aResultShownOnceCountsWhetherThePollingOrThePaymentAsked) {
    const quint16 port = startSimulator(
        {QStringLiteral("--result-once"), QStringLiteral("--payment-ms"), QStringLiteral("300")});
    ASSERT_NE(port, 0) << "the CashGuard simulator did not start";
    // Both poll at the payment's pace, so that each takes the one answer about half of the time.
    CashGuardTimings pacing = CashBed::cashGuardTimings();
    pacing.firstPollDelay = 20ms;
    pacing.fastPollInterval = 20ms;
    pacing.slowPollInterval = 20ms;
    pacing.balanceDuePollDelay = 20ms;
    CashBed bed(pacing);
    const CashGuardDevice device = bed.configure(port);
    const std::unique_ptr<CashGuardServiceStatusSubscription> dashboard =
        bed.cashGuard.monitorServiceStatus();

    for (int run = 1; run <= 6; ++run) {
        const std::string id = "R" + std::to_string(run);
        TransactionStartRequest start(
            vn_json::Json{{"id", id}, {"price", 500}, {"type", "payment"}, {"cashPoint", 1}});
        start.terminalId = device.id;
        ASSERT_EQ(bed.transactions.queueNewTransaction(start).status, TransactionStartStatus::success);
        const TransactionStatusRequest query(vn_json::Json{{"id", id}, {"type", "payment"}}, device.id);
        ASSERT_TRUE(vn::test::waitUntil(
            [&] {
                return bed.transactions.queryTransactionStatus(query).status != TransactionStatus::pending;
            },
            20s));
        const TransactionStatusResponse final = bed.transactions.queryTransactionStatus(query);
        EXPECT_EQ(final.status, TransactionStatus::success)
            << "run " << run << ": " << final.message.toStdString();
        ASSERT_TRUE(vn::test::waitUntil([&] { return !bed.transactions.hasPendingTransaction(); }));
    }
}

QStringList mode(const char* name, const char* delayMs = nullptr) {
    QStringList arguments{QStringLiteral("--mode"), QLatin1String(name)};
    if (delayMs)
        arguments << QStringLiteral("--delay-ms") << QLatin1String(delayMs);
    return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    ServerFaults, CashGuardFaultTest,
    testing::Values(
        ServerFault{"normal", mode("normal"), {}, true, ""},
        // The recycler's own word that the payment failed: the POS reads that it ended there.
        ServerFault{"failAtTheMachine",
                    {QStringLiteral("--outcome"), QStringLiteral("fail"), QStringLiteral("--payment-ms"),
                     QStringLiteral("300")},
                    {},
                    true,
                    "The payment was ended at the CashGuard machine without success"},
        ServerFault{"slow", mode("slow", "400"), {}, true, ""},
        ServerFault{"down", {}, {}, true, "CashGuard Server is offline."},
        ServerFault{"error500", mode("error500"), {}, true, "not available for unknown reason"},
        ServerFault{"garbage", mode("garbage"), {}, true, "CashGuard device is unavailable or busy."},
        ServerFault{"broken", mode("broken"), {}, true, "CashGuard Server is offline."},
        // Accepts the connection and never answers: the answer limit ends the wait.
        ServerFault{"hang", mode("hang"), {}, true, "CashGuard Server is offline."},
        // Mid-payment the recycler's word is missing: never a failure of its own, the outcome
        // is unknown and staff are sent to the recycler.
        ServerFault{"error500DuringPayment", mode("normal"), "mode error500", true, "check the recycler"},
        ServerFault{"garbageDuringPayment", mode("normal"), "mode garbage", true, "check the recycler"},
        ServerFault{"brokenDuringPayment", mode("normal"), "mode broken", true, "check the recycler"},
        ServerFault{"hangDuringPayment", mode("normal"), "mode hang", true, "check the recycler"}),
    [](const testing::TestParamInfo<ServerFault>& info) { return std::string(info.param.name); });

} // namespace
