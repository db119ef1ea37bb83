#include "cash_guard_fake_server.h"
#include "core/security/memory_secure_store.h"
#include "core/services/cash_guard_service.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/transaction_service.h"
#include "memory_key_value_store.h"
#include "test_support.h"
#include "vn_easyzvt/easyzvt.h"
#include "vn_uuid/vn_uuid.h"
#include "zvt_terminal_simulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vn_vedavodo;
using vn_json::Json;

namespace {

constexpr std::chrono::milliseconds tick{10};

Json readFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

void writeFile(const QString& path, const Json& json) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(json.dump()));
}

// The timings of the tests: every wait short, the booking point and the recycler's silence
// long enough to be seen and short enough to be waited out.
TransactionTimings testTimings() {
    TransactionTimings timings;
    timings.cashFirstPoll = tick * 5;
    timings.cashPoll = tick;
    timings.unsavedResultLimit = std::chrono::milliseconds(1500);
    timings.cashOutcomeRetry = tick * 5;
    timings.cashOutcomeLimit = tick * 60;
    timings.zvtConnect = std::chrono::milliseconds(1000);
    timings.zvtT3 = std::chrono::milliseconds(600);
    timings.zvtT4 = std::chrono::milliseconds(3000);
    timings.zvtRunLimit = std::chrono::milliseconds(5000);
    timings.zvtRecoveryRetry = std::chrono::milliseconds(100);
    timings.zvtRecoveryLimit = std::chrono::milliseconds(3000);
    return timings;
}

// A recycler behind the CashGuard Web API: it answers the status of the payment last asked of
// it with the transaction's tID, as a real server does, from a script of external statuses.
class ScriptedRecycler {
public:
    struct Status {
        int external = 1; // deviceReady
        std::int64_t inserted = 0;
        std::int64_t change = 0;
        const char* tId = nullptr; // nullptr: the tID of the last balance due
    };

    explicit ScriptedRecycler(std::vector<Status> script, bool answerBalanceDue = true)
        : _script(std::move(script))
        , server([this, answerBalanceDue](const FakeRequest& request) -> std::optional<FakeAnswer> {
            const QByteArray endpoint = request.endpoint();
            if (endpoint == "isAvailableCG")
                return FakeAnswer{200, "true"};
            if (endpoint == "balanceDueCG") {
                const Json body = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
                lastTid = body.value("tID", std::string());
                if (!answerBalanceDue)
                    return std::nullopt; // taken, but the answer never comes
                return FakeAnswer{200, "0"};
            }
            if (endpoint == "askStatusCG") {
                const Status status = _script.size() > 1 ? _script.front() : _script.back();
                if (_script.size() > 1)
                    _script.erase(_script.begin());
                const Json json{{"webStatus", 0},
                                {"externalStatus", status.external},
                                {"insertedAmount", status.inserted},
                                {"changeDispensed", status.change},
                                {"errorCode", 0},
                                {"tID", status.tId ? std::string(status.tId) : lastTid}};
                return FakeAnswer{200, QByteArray::fromStdString(json.dump())};
            }
            return FakeAnswer{200, "0"};
        }) {}

    std::string lastTid;

private:
    std::vector<Status> _script;

public:
    FakeCashGuardServer server;
};

// The services a transaction needs, each real, with short timers and a temporary folder.
class Services {
public:
    // With `cashGuardPort`, the CashGuard server is configured before anything is loaded, as an
    // earlier run would have left it.
    // `keychain` is what the secure store holds from an earlier run (terminal passwords).
    explicit Services(const QString& directory, bool easyzvtActive = false, quint16 cashGuardPort = 0,
                      const QHash<QString, QString>& keychain = {},
                      std::chrono::milliseconds keychainDelay = std::chrono::milliseconds::zero(),
                      std::chrono::milliseconds easyzvtPoll = tick)
        : directory(directory)
        , easyzvt(vn_easyzvt::createEasyZvtRegistry(), vn_easyzvt::VnEasyzvtTimings{easyzvtPoll}) {
        secrets.items = keychain;
        secrets.delay = keychainDelay;
        if (easyzvtActive)
            easyzvt.start();
        terminals = std::make_unique<EcTerminalService>(
            secrets, [this] { return ids.v1(); }, directory);
        cashGuard = std::make_unique<CashGuardService>(
            repository, secrets, ids, CashGuardTimings{tick * 20, tick, tick * 10, tick, tick, tick * 50},
            directory);
        if (cashGuardPort != 0)
            configureCashGuard(cashGuardPort);
        TransactionService::Dependencies dependencies{easyzvt, *terminals, *cashGuard,
                                                      [this] { return ids.v1(); }, [] { return nullptr; }};
        dependencies.serialPorts = [this] { return serialPorts; };
        transactions = std::make_unique<TransactionService>(dependencies, testTimings(), directory);
        for (ElementStorageManager* manager :
             {&terminals->storageManager(), &cashGuard->storageManager(), &transactions->storageManager()})
            QObject::connect(manager, &ElementStorageManager::loaded, [this] { ++_loads; });
        vn::test::waitUntil([this] { return _loads >= 3; });
    }

    EcTerminal addTerminal(bool kasseDruck = true) {
        EcTerminal terminal = EcTerminalService::createNewTerminal(QStringLiteral("Kasse 1"));
        terminal.ip = QStringLiteral("192.0.2.10");
        terminal.kasseDruck = kasseDruck;
        terminal.password = QStringLiteral("000000");
        terminals->saveTerminal(terminal);
        return terminal;
    }

    // A terminal whose card payments run over ZVT against the simulator on `port`.
    EcTerminal addZvtTerminal(quint16 port, bool kasseDruck = true,
                              const QString& name = QStringLiteral("Theke")) {
        EcTerminal terminal = EcTerminalService::createNewTerminal(name);
        terminal.ip = QStringLiteral("127.0.0.1");
        terminal.port = port;
        terminal.kasseDruck = kasseDruck;
        terminal.password = QStringLiteral("123456");
        terminal.driver = CardDriver::zvt;
        terminals->saveTerminal(terminal);
        return terminal;
    }

    void configureCashGuard(quint16 serverPort) {
        CashGuardConfig config = cashGuard->config();
        config.server = QStringLiteral("127.0.0.1");
        config.port = serverPort;
        config.path = QStringLiteral("/CashGuardWebAPI");
        config.username = QStringLiteral("user");
        cashGuard->persistConfig(config);
    }

    CashGuardDevice addCashGuard(quint16 serverPort) {
        configureCashGuard(serverPort);
        CashGuardDevice device = cashGuard->createNewDevice(QStringLiteral("Lade 1"));
        device.cId = QStringLiteral("CG1");
        cashGuard->saveDevice(device);
        return device;
    }

    TransactionStartResponse start(const QString& device, const char* json) {
        Json body = Json::parse(json);
        body["terminalId"] = device.toStdString();
        return transactions->queueNewTransaction(TransactionStartRequest(body));
    }

    TransactionStatusResponse status(const QString& device, const QString& id, const char* type = "payment") {
        return transactions->queryTransactionStatus(
            TransactionStatusRequest(Json{{"id", id.toStdString()}, {"type", type}}, device));
    }

    // Polls as the POS does until the answer is final.
    TransactionStatusResponse awaitFinal(const QString& device, const QString& id,
                                         const char* type = "payment") {
        TransactionStatusResponse last = status(device, id, type);
        vn::test::waitUntil([&] {
            last = status(device, id, type);
            return last.status != TransactionStatus::pending;
        });
        return last;
    }

    QString directory;
    // The serial ports the automatic search tries.
    QStringList serialPorts;
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    vn_uuid::VnUuid ids{repository};
    MemorySecureStore secrets;
    vn_easyzvt::VnEasyzvt easyzvt;
    std::unique_ptr<EcTerminalService> terminals;
    std::unique_ptr<CashGuardService> cashGuard;
    std::unique_ptr<TransactionService> transactions;

private:
    int _loads = 0;
};

// One cash payment against a scripted recycler and the final status it must end with.
struct CashCase {
    const char* name;
    std::vector<ScriptedRecycler::Status> script;
    TransactionStatus status;
    const char* message;
};

class TransactionServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("transactions.json")); }
};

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
         "Cash result unknown: check the recycler before taking the payment again. (deviceFail)"},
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
// customer may be paying.
TEST_F(TransactionServiceTest, cashResultsComeFromTheRecyclersStatusForThisPayment) {
    struct Run {
        CashCase expected;
        bool balanceDueAnswered;
    };
    const auto unknown = [](const char* status) {
        return "Cash result unknown: check the recycler before taking the payment again. (" +
               std::string(status) + ")";
    };
    const std::string unknownOther = unknown("paymentSuccess");
    const std::string unknownReady = unknown("deviceReady");
    const std::string unknownLoggedOut = unknown("deviceLoggedOut");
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
        {{"failure shown", {{2}, {4}}, TransactionStatus::error, "CashGuard processing error: paymentFail"},
         true},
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
        {"failed while the app was away",
         {{4, 0, 0, "t-cash"}},
         TransactionStatus::error,
         "CashGuard processing error: paymentFail"},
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

} // namespace

// --- card payments on a real terminal over ZVT, against the stand-in terminal on loopback

namespace {

using vn_zvt::simulator::SimulatorOptions;
using vn_zvt::simulator::TerminalSimulator;

struct ZvtCase {
    const char* name;
    std::function<void(SimulatorOptions&)> terminal;
    TransactionStatus status;
    const char* messagePart; // in the POS's message
    bool receipts;
    int booked; // transactions the terminal booked
};

std::unique_ptr<TerminalSimulator> startSimulator(const std::function<void(SimulatorOptions&)>& tweak = {}) {
    SimulatorOptions options;
    options.port = 0;
    options.ackTimeout = std::chrono::milliseconds(600);
    if (tweak)
        tweak(options);
    auto simulator = std::make_unique<TerminalSimulator>(options);
    EXPECT_TRUE(simulator->listen()) << simulator->errorString().toStdString();
    return simulator;
}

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
// does not book it, and the transaction ends as unknown, never as paid.
TEST_F(TransactionServiceTest, zvtResultThatCannotBeWrittenIsNotBooked) {
    const auto simulator = startSimulator();
    Services s(dir.path());
    const EcTerminal terminal = s.addZvtTerminal(simulator->port());
    ElementStorageManager& storage = s.transactions->storageManager();
    ASSERT_TRUE(vn::test::waitUntil([&] { return !storage.writeMutex(); }));
    ASSERT_TRUE(QFile::remove(file()) && QDir().mkdir(file()));
    s.start(terminal.terminalId, R"({"id":"Z1","price":1250,"type":"payment"})");
    const TransactionStatusResponse answer = s.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
    EXPECT_EQ(answer.status, TransactionStatus::error);
    // Either the first write failed before the payment began (nothing is started), or the
    // result's write failed (nothing is acknowledged): no card is charged either way.
    EXPECT_TRUE(answer.message.contains(QStringLiteral("unknown")) ||
                answer.message.contains(QStringLiteral("No card was charged")))
        << answer.message.toStdString();
    EXPECT_TRUE(simulator->bookedTransactions().isEmpty());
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
    const auto simulator = startSimulator();
    const EcTerminal terminal = paidThenStoppedBeforeTheResultWasKept(dir.path(), simulator->port()).first;
    // The keychain outlives the app; this fixture's does not, so the password travels in the file.
    const QString terminalsFile = dir.filePath(QStringLiteral("ec_terminals.json"));
    Json terminals = readFile(terminalsFile);
    terminals["all"][0]["password"] = "123456";
    writeFile(terminalsFile, terminals);

    Services second(dir.path());
    const TransactionStatusResponse answer = second.awaitFinal(terminal.terminalId, QStringLiteral("Z1"));
    EXPECT_EQ(answer.status, TransactionStatus::success) << answer.message.toStdString();
    const Transaction recovered = second.transactions->findTransaction(QStringLiteral("Z1"));
    ASSERT_TRUE(recovered.zvt.has_value());
    EXPECT_EQ(recovered.zvt->receiptNumber, simulator->bookedTransactions().front().receiptNumber);
}

// The terminals page asks a real terminal who it is and closes its day; neither overlaps a sale.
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

namespace {

int receivedCommands(const TerminalSimulator& simulator, quint8 classByte, quint8 instrByte) {
    int count = 0;
    for (const vn_zvt::Apdu& apdu : simulator.received())
        count += apdu.classByte == classByte && apdu.instrByte == instrByte ? 1 : 0;
    return count;
}

} // namespace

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
