// The real app binary under faults: killed with SIGKILL while it saves under load, its HTTP
// port taken at start, no credential service reachable. Each run gets its own HOME with a
// preferences file (HTTP port, CashGuard simulation mode) and device files in ~/Documents.

#include "free_port.h"
#include "test_support.h"
#include "zvt_terminal_simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// One home folder and the app running in it; the app can be killed and started again.
class AppUnderTest {
public:
    explicit AppUnderTest(quint16 port)
        : port(port) {
        QDir(home.path()).mkpath(QStringLiteral(".config/Varnolt/VarnoltStoreApp"));
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile(home.filePath(QStringLiteral("run")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const Json preferences = {
            {"http_port", port},
            {"cashguard_sim_mode", true},
            // Nothing listens on port 1: the availability question fails at once.
            {"cashguard_config",
             R"({"server":"127.0.0.1","port":1,"path":"/CashGuardWebAPI","username":"user"})"}};
        write(QStringLiteral(".config/Varnolt/VarnoltStoreApp/preferences.json"), preferences.dump());
        write(QStringLiteral("Documents/cg_devices.json"),
              R"({"all":[{"id":"cg-1","name":"Kasse","cId":"CG1"}]})");
        write(QStringLiteral("Documents/ec_terminals.json"),
              R"({"all":[{"terminalId":"T1","name":"Karte","com":"LAN","comSpeed":9600,"comStop":1,)"
              R"("ip":"127.0.0.1","port":20007,"typ":0,"kasseNr":1,"kasseDruck":false}]})");
    }

    ~AppUnderTest() { kill(); }

    void write(const QString& relative, const std::string& text) {
        QFile file(home.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    void start(bool withKeychainBus = true) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!withKeychainBus)
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        log.clear();
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProgram(QStringLiteral(VN_APP_BINARY));
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Reads what the app logged so far.
    QByteArray readLog() {
        log += process.readAll();
        return log;
    }

    bool logContains(const QByteArray& text, std::chrono::milliseconds timeout = 20s) {
        return vn::test::waitUntil([&] { return readLog().contains(text); }, timeout);
    }

    void kill() {
        if (process.state() != QProcess::NotRunning) {
            process.kill(); // SIGKILL
            process.waitForFinished(5000);
        }
    }

    QByteArray transactionsFile() const {
        QFile file(home.filePath(QStringLiteral("Documents/transactions.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir home;
    quint16 port;
    QProcess process;
    QByteArray log;
};

// The POS side: JSON calls to the app, answered asynchronously.
class Pos {
public:
    explicit Pos(quint16 port)
        : base(QStringLiteral("http://127.0.0.1:%1/").arg(port)) {}

    QNetworkReply* post(const QString& path, const Json& body) {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setTransferTimeout(5000);
        QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return reply;
    }

    // Waits for one call's answer: its status code and JSON body (null when there was none).
    std::pair<int, Json> call(const QString& path, const Json& body) {
        QNetworkReply* reply = post(path, body);
        QObject::disconnect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        vn::test::waitUntil([&] { return reply->isFinished(); }, 10s);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const Json json = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return {status, json};
    }

    bool serverAnswers(std::chrono::milliseconds timeout = 20s) {
        return vn::test::waitUntil(
            [&] { return call(QStringLiteral("x/server_status"), Json::object()).first == 200; }, timeout);
    }

    // A status call answered as soon as the answer is there (no test-loop tick in between), so
    // the POS can poll as fast as a busy page does.
    Json statusAtOnce(const QString& device, const std::string& id) {
        QNetworkReply* reply =
            post(device + QStringLiteral("/transaction_status"), {{"id", id}, {"type", "payment"}});
        QObject::disconnect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const Json json = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return json;
    }

    Json status(const QString& device, const std::string& id) {
        return call(device + QStringLiteral("/transaction_status"), {{"id", id}, {"type", "payment"}}).second;
    }

    QNetworkAccessManager network;
    QString base;
};

const char* const appBinary = VN_APP_BINARY;

// Cash payments (simulation mode, so they end two seconds after they start) are started all at
// once and every one of them is polled all the time, so that the app saves its file again and
// again; the app is killed while a payment is pending. After the restart every answer the POS
// had received is still given, the file is whole, and the pending payment ends cancelled (-1).
TEST(AppProcessFaults, killedWhileSavingUnderLoadKeepsEveryAnsweredTransaction) {
    ASSERT_TRUE(QFile::exists(QLatin1String(appBinary)));
    AppUnderTest app(vn::test::freePort());
    app.start();
    Pos pos(app.port);
    ASSERT_TRUE(pos.serverAnswers()) << app.readLog().toStdString();

    const std::vector<std::string> ids = {"P1", "P2", "P3", "P4", "P5"};
    for (const std::string& id : ids) {
        const auto [status, answer] =
            pos.call(QStringLiteral("cg-1/transaction_start"),
                     {{"id", id}, {"price", 100}, {"type", "payment"}, {"cashPoint", 1}});
        ASSERT_EQ(status, 200);
        ASSERT_EQ(answer.value("status", ""), "success");
    }

    std::map<std::string, Json> finals;
    std::string pendingInFile;
    const bool readyToKill = vn::test::waitUntil(
        [&] {
            for (const std::string& id : ids) {
                pos.post(QStringLiteral("cg-1/transaction_status"), {{"id", id}, {"type", "payment"}});
                if (finals.count(id) == 0) {
                    const Json answer = pos.status(QStringLiteral("cg-1"), id);
                    if (answer.value("status", "pending") != "pending")
                        finals[id] = answer;
                }
            }
            // Kill once two have ended and the next one is stored as pending.
            const std::string next = ids.at(finals.size() < ids.size() ? finals.size() : 0);
            if (finals.size() >= 2 && app.transactionsFile().contains(QByteArray::fromStdString(next)) &&
                finals.count(next) == 0)
                pendingInFile = next;
            return !pendingInFile.empty();
        },
        40s);
    ASSERT_TRUE(readyToKill) << app.readLog().toStdString();
    app.kill();

    const Json file = Json::parse(app.transactionsFile().toStdString(), nullptr, false);
    ASSERT_TRUE(file.is_object() && file["all"].is_array())
        << "transactions.json is not whole after the kill";

    app.start();
    ASSERT_TRUE(pos.serverAnswers()) << app.readLog().toStdString();
    for (const auto& [id, before] : finals) {
        const Json after = pos.status(QStringLiteral("cg-1"), id);
        EXPECT_EQ(after.value("status", ""), before.value("status", "?")) << id;
        EXPECT_EQ(after.value("transactionId", 0), before.value("transactionId", 1)) << id;
    }
    const Json cancelled = pos.status(QStringLiteral("cg-1"), pendingInFile);
    EXPECT_EQ(cancelled.value("status", ""), "error") << cancelled.dump();
    EXPECT_EQ(cancelled.value("transactionId", 0), -1) << cancelled.dump();
    EXPECT_TRUE(app.readLog().contains(" was left pending; cancelling it"));
}

// The app is killed the moment the POS has seen a payment's final status: after the restart the
// POS is told the same, never "cancelled" for a payment it already told the customer was paid.
TEST(AppProcessFaults, killedRightAfterThePosSawAResultKeepsThatResult) {
    ASSERT_TRUE(QFile::exists(QLatin1String(appBinary)));
    AppUnderTest app(vn::test::freePort());
    // Earlier sales with their receipts make each write of the file take a while, so the POS
    // can ask while a result is still on its way to the disk.
    Json all = Json::array();
    for (int i = 0; i < 1500; ++i)
        all.push_back(
            {{"transactionId", "old-" + std::to_string(i)},
             {"timeCreated", "2026-01-01T10:00:00.000"},
             {"startRequest",
              {{"id", "O" + std::to_string(i)}, {"terminalId", "T1"}, {"price", 100}, {"type", "payment"}}},
             {"finalStatusResponse",
              {{"status", "success"}, {"transactionId", i}, {"drucktext", std::string(2000, 'x')}}}});
    app.write(QStringLiteral("Documents/transactions.json"), Json{{"all", all}}.dump());
    Pos pos(app.port);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string id = "K" + std::to_string(round);
        app.start();
        ASSERT_TRUE(pos.serverAnswers()) << app.readLog().toStdString();
        ASSERT_EQ(pos.call(QStringLiteral("cg-1/transaction_start"),
                           {{"id", id}, {"price", 100}, {"type", "payment"}, {"cashPoint", 1}})
                      .second.value("status", ""),
                  "success");
        Json seen;
        QElapsedTimer polling;
        polling.start();
        do
            seen = pos.statusAtOnce(QStringLiteral("cg-1"), id);
        while (seen.value("status", "pending") == "pending" && !polling.hasExpired(20000));
        ASSERT_NE(seen.value("status", "pending"), "pending");
        app.kill();
        app.start();
        ASSERT_TRUE(pos.serverAnswers()) << app.readLog().toStdString();
        const Json after = pos.status(QStringLiteral("cg-1"), id);
        EXPECT_EQ(after.value("status", ""), seen.value("status", "?")) << after.dump();
        EXPECT_EQ(after.value("transactionId", 0), seen.value("transactionId", 1)) << after.dump();
        app.kill();
    }
}

// Starts the simulated card payment C1 on T1 (its easyZVT run takes 15 s) and waits until the
// file holds it.
void startSimulatedCardPayment(AppUnderTest& app, Pos& pos) {
    ASSERT_TRUE(pos.serverAnswers()) << app.readLog().toStdString();
    ASSERT_EQ(pos.call(QStringLiteral("T1/transaction_start"),
                       {{"id", "C1"}, {"price", 250}, {"type", "payment"}, {"cashPoint", 1}})
                  .second.value("status", ""),
              "success");
    ASSERT_TRUE(vn::test::waitUntil([&] { return app.transactionsFile().contains("\"C1\""); }, 10s));
}

// A card payment is pending (the simulated easyZVT run takes 15 s) when the app is killed; after
// the restart easyZVT is not active, so the payment ends cancelled (-1).
TEST(AppProcessFaults, killedWhileACardPaymentRunsCancelsItAtRestart) {
    ASSERT_TRUE(QFile::exists(QLatin1String(appBinary)));
    AppUnderTest app(vn::test::freePort());
    app.start();
    Pos pos(app.port);
    ASSERT_NO_FATAL_FAILURE(startSimulatedCardPayment(app, pos));
    EXPECT_EQ(pos.status(QStringLiteral("T1"), "C1").value("status", ""), "pending");
    app.kill();

    app.start();
    ASSERT_TRUE(pos.serverAnswers()) << app.readLog().toStdString();
    const Json cancelled = pos.status(QStringLiteral("T1"), "C1");
    EXPECT_EQ(cancelled.value("status", ""), "error") << cancelled.dump();
    EXPECT_EQ(cancelled.value("transactionId", 0), -1) << cancelled.dump();
}

// Started a second time (autostart and a double-click) while the first runs a card payment, the
// app asks the first to come to the front and ends at once, without reading or writing a stored
// file: the first's pending payment is not taken for a left-over one.
TEST(AppProcessFaults, aSecondStartOnTheSameDataFolderHandsOverToTheFirst) {
    ASSERT_TRUE(QFile::exists(QLatin1String(appBinary)));
    AppUnderTest app(vn::test::freePort());
    app.start();
    Pos pos(app.port);
    ASSERT_NO_FATAL_FAILURE(startSimulatedCardPayment(app, pos));
    const QByteArray before = app.transactionsFile();

    QProcess second;
    second.setProcessEnvironment(app.process.processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QLatin1String(appBinary), {});
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second start keeps running";
    const QByteArray secondLog = second.readAll();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondLog.toStdString();
    EXPECT_TRUE(secondLog.contains("main(): another instance runs for this data folder; asking it to come to "
                                   "the front"))
        << secondLog.toStdString();
    EXPECT_FALSE(secondLog.contains("_storageDidLoad")) << secondLog.toStdString();
    EXPECT_TRUE(app.logContains("another start asked this app to come to the front"))
        << app.readLog().toStdString();

    EXPECT_EQ(app.transactionsFile(), before) << "the second start changed transactions.json";
    EXPECT_EQ(app.process.state(), QProcess::Running);
    EXPECT_EQ(pos.status(QStringLiteral("T1"), "C1").value("status", ""), "pending");
}

// Another program holds the HTTP port: the app comes up all the same and logs the bind error;
// calls to the port reach only the other program.
TEST(AppProcessFaults, httpPortTakenAtStart) {
    ASSERT_TRUE(QFile::exists(QLatin1String(appBinary)));
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    AppUnderTest app(holder.serverPort());
    app.start();
    EXPECT_TRUE(app.logContains("_bind(): cannot listen for the POS: ")) << app.readLog().toStdString();
    vn::test::spinFor(500ms);
    EXPECT_EQ(app.process.state(), QProcess::Running);

    Pos pos(app.port);
    QNetworkReply* reply = pos.post(QStringLiteral("x/server_status"), Json::object());
    EXPECT_TRUE(vn::test::waitUntil([&] { return holder.hasPendingConnections(); }, 5s));
    vn::test::spinFor(500ms);
    EXPECT_FALSE(reply->isFinished()) << "something answered server_status on the taken port";
}

// Without a session bus no credential service can answer: the app starts, serves the POS and
// logs that the terminal's password counts as empty.
TEST(AppProcessFaults, startsWithoutACredentialService) {
    ASSERT_TRUE(QFile::exists(QLatin1String(appBinary)));
    AppUnderTest app(vn::test::freePort());
    app.start(false);
    Pos pos(app.port);
    EXPECT_TRUE(pos.serverAnswers()) << app.readLog().toStdString();
    EXPECT_TRUE(app.logContains("counts as empty")) << app.readLog().toStdString();
}

// The POS drives a real terminal over ZVT (the stand-in terminal in this process): a payment of
// 12.50 whose receipts reach the POS, its reversal, a reprint; a decline carries the terminal's
// text; and a terminal that goes away in the middle of a payment never yields "success".
TEST(AppProcessFaults, zvtTerminalPaysRefundsAndReprintsThroughThePos) {
    vn_zvt::simulator::SimulatorOptions options;
    options.port = 0;
    options.cardDelay = 300ms;
    auto terminal = std::make_unique<vn_zvt::simulator::TerminalSimulator>(options);
    ASSERT_TRUE(terminal->listen());
    AppUnderTest app(vn::test::freePort());
    app.write(QStringLiteral("Documents/ec_terminals.json"), Json{{"all",
                                                                   {{{"terminalId", "Z1"},
                                                                     {"name", "Theke"},
                                                                     {"com", "LAN"},
                                                                     {"ip", "127.0.0.1"},
                                                                     {"port", terminal->port()},
                                                                     {"kasseNr", 1},
                                                                     {"kasseDruck", true},
                                                                     {"driver", "zvt"},
                                                                     {"password", "123456"}}}}}
                                                                 .dump());
    app.start();
    Pos pos(app.port);
    ASSERT_TRUE(pos.serverAnswers()) << app.readLog().toStdString();

    // Starts `body` on Z1 and polls as the POS does until the answer is final.
    const auto run = [&](const Json& body) {
        const auto [status, started] = pos.call(QStringLiteral("Z1/transaction_start"), body);
        EXPECT_EQ(started.value("status", ""), "success") << started.dump();
        Json answer;
        vn::test::waitUntil(
            [&] {
                answer = pos.call(QStringLiteral("Z1/transaction_status"),
                                  {{"id", body["id"]}, {"type", body["type"]}})
                             .second;
                return answer.value("status", "pending") != "pending";
            },
            30s);
        return answer;
    };

    const Json paid = run({{"id", "A1"}, {"price", 1250}, {"type", "payment"}, {"cashPoint", 1}});
    EXPECT_EQ(paid.value("status", ""), "success") << paid.dump();
    EXPECT_NE(paid.value("drucktext", "").find("12,50"), std::string::npos) << paid.dump();
    EXPECT_FALSE(paid.value("haendlerbeleg", "").empty());
    EXPECT_EQ(std::to_string(paid.value("transactionId", std::int64_t{0})).size(), 14u);

    const Json reversed = run({{"id", "A1"}, {"price", 1250}, {"type", "refund"}, {"cashPoint", 1}});
    EXPECT_EQ(reversed.value("status", ""), "success") << reversed.dump();
    ASSERT_FALSE(terminal->bookedTransactions().isEmpty());
    EXPECT_TRUE(terminal->bookedTransactions().front().reversed);

    const Json reprint = run({{"id", "R1"}, {"type", "reprint"}, {"cashPoint", 1}});
    EXPECT_EQ(reprint.value("status", ""), "success") << reprint.dump();
    EXPECT_FALSE(reprint.value("drucktext", "").empty());

    terminal->options().declineCode = 0x05;
    terminal->options().declineText = QStringLiteral("Abgelehnt");
    const Json declined = run({{"id", "A2"}, {"price", 700}, {"type", "payment"}, {"cashPoint", 1}});
    EXPECT_EQ(declined.value("status", ""), "error");
    // The terminal's own text, with its result code byte for looking it up.
    EXPECT_EQ(declined.value("message", ""), "Abgelehnt (ZVT-Code 05)");

    terminal->options().declineCode.reset();
    terminal->options().cardDelay = 3000ms;
    const auto [status, started] =
        pos.call(QStringLiteral("Z1/transaction_start"),
                 {{"id", "A3"}, {"price", 990}, {"type", "payment"}, {"cashPoint", 1}});
    ASSERT_EQ(started.value("status", ""), "success");
    // Each run is two connections, a registration and its command: the tenth is this payment.
    ASSERT_TRUE(vn::test::waitUntil([&] { return terminal->connectionCount() >= 10; }, 10s));
    vn::test::spinFor(500ms);
    terminal.reset(); // the terminal goes away in the middle of the payment
    Json last;
    vn::test::waitUntil(
        [&] {
            last =
                pos.call(QStringLiteral("Z1/transaction_status"), {{"id", "A3"}, {"type", "payment"}}).second;
            return last.value("status", "pending") != "pending";
        },
        30s);
    EXPECT_EQ(last.value("status", ""), "error") << last.dump();
    EXPECT_NE(last.value("message", "").find("unbekannt"), std::string::npos) << last.dump(); // German UI
}

} // namespace
