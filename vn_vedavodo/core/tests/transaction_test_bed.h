#pragma once

// What the tests of the transactions share: every service a transaction needs, real, with short
// timers and a temporary folder; a scripted recycler behind a fake CashGuard server; the stand-in
// ZVT terminal on loopback.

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

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace vn_vedavodo {

// Statuses by name in the tests' failure messages.
inline void PrintTo(TransactionStatus status, std::ostream* out) {
    *out << transactionStatusName(status).toStdString();
}
inline void PrintTo(TransactionStartStatus status, std::ostream* out) {
    *out << transactionStartStatusName(status).toStdString();
}

} // namespace vn_vedavodo

namespace vn_vedavodo::test_bed {

using vn_json::Json;
using vn_zvt::simulator::SimulatorOptions;
using vn_zvt::simulator::TerminalSimulator;

inline constexpr std::chrono::milliseconds tick{10};

inline Json readFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

inline void writeFile(const QString& path, const Json& json) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(json.dump()));
}

// The timings of the tests: every wait short, the booking point and the recycler's silence
// long enough to be seen and short enough to be waited out.
inline TransactionTimings testTimings() {
    TransactionTimings timings;
    timings.cashFirstPoll = tick * 5;
    timings.cashPoll = tick;
    timings.unsavedResultLimit = std::chrono::milliseconds(1500);
    timings.cashOutcomeRetry = tick * 5;
    // Long enough for a few status rounds of the recycler on a loaded machine.
    timings.cashOutcomeLimit = tick * 200;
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
    // `clock`: where the transactions take the time from; the computer's clock when not given.
    explicit Services(const QString& directory, bool easyzvtActive = false, quint16 cashGuardPort = 0,
                      const QHash<QString, QString>& keychain = {},
                      std::chrono::milliseconds keychainDelay = std::chrono::milliseconds::zero(),
                      std::chrono::milliseconds easyzvtPoll = tick, const Clock* clock = nullptr)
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
        TransactionService::Dependencies dependencies{easyzvt,
                                                      *terminals,
                                                      *cashGuard,
                                                      [this] { return ids.v1(); },
                                                      [] { return nullptr; },
                                                      [this] { return zvtPreferences; },
                                                      clock};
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
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    vn_uuid::VnUuid ids{repository};
    MemorySecureStore secrets;
    vn_easyzvt::VnEasyzvt easyzvt;
    std::unique_ptr<EcTerminalService> terminals;
    std::unique_ptr<CashGuardService> cashGuard;
    std::unique_ptr<TransactionService> transactions;
    // The serial ports the automatic search tries.
    QStringList serialPorts;
    // What a ZVT run takes from the settings and the window (its language) when it starts.
    ZvtPreferences zvtPreferences;

private:
    int _loads = 0;
};

class TransactionServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("transactions.json")); }
};

inline std::unique_ptr<TerminalSimulator>
startSimulator(const std::function<void(SimulatorOptions&)>& tweak = {}) {
    SimulatorOptions options;
    options.port = 0;
    options.ackTimeout = std::chrono::milliseconds(600);
    if (tweak)
        tweak(options);
    auto simulator = std::make_unique<TerminalSimulator>(options);
    EXPECT_TRUE(simulator->listen()) << simulator->errorString().toStdString();
    return simulator;
}

} // namespace vn_vedavodo::test_bed
