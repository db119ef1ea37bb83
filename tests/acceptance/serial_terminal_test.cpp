// The real app binary and a POS over HTTP, with a card terminal on a serial port: the stand-in
// terminal speaks ZVT on a pseudo-terminal linked at a path, and ec_terminals.json names that path.

#include "free_port.h"
#include "test_support.h"
#include "zvt_terminal_simulator.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using vn_zvt::simulator::SimulatorOptions;
using vn_zvt::simulator::TerminalSimulator;

namespace {

// The app in a home folder of its own, with one ZVT terminal "T2" on the serial port `serialPort`.
class SerialApp {
public:
    explicit SerialApp(const QString& serialPort)
        : port(vn::test::freePort()) {
        QDir(home.path()).mkpath(QStringLiteral(".config/Varnolt/VarnoltStoreApp"));
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile(home.filePath(QStringLiteral("run")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        write(QStringLiteral(".config/Varnolt/VarnoltStoreApp/preferences.json"),
              Json{{"http_port", port}, {"cashguard_sim_mode", true}}.dump());
        const Json terminal = {{"terminalId", "T2"}, {"name", "Kasse 2"},
                               {"com", "COM"},       {"serialPort", serialPort.toStdString()},
                               {"kasseNr", 2},       {"kasseDruck", true},
                               {"driver", "zvt"},    {"password", "123456"}};
        write(QStringLiteral("Documents/ec_terminals.json"), Json{{"all", Json::array({terminal})}}.dump());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProgram(QStringLiteral(VN_APP_BINARY));
        process.start();
        EXPECT_TRUE(process.waitForStarted(10000));
    }

    ~SerialApp() {
        process.kill();
        process.waitForFinished(5000);
    }

    void write(const QString& relative, const std::string& text) {
        QFile file(home.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    QByteArray log() {
        _log += process.readAll();
        return _log;
    }

    // One POS call: its status code and JSON body (null when there was none).
    std::pair<int, Json> call(const QString& path, const Json& body) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port) + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setTransferTimeout(5000);
        QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
        vn::test::waitUntil([&] { return reply->isFinished(); }, 10s);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const Json json = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return {status, json};
    }

    bool answers() {
        return vn::test::waitUntil(
            [&] { return call(QStringLiteral("x/server_status"), Json::object()).first == 200; }, 20s);
    }

    Json status(const std::string& id, const std::string& type) {
        return call(QStringLiteral("T2/transaction_status"), {{"id", id}, {"type", type}}).second;
    }

    // Starts a transaction on T2 and polls as the POS does until its answer is final (or `limit`).
    Json run(const std::string& id, const std::string& type, int price, std::chrono::milliseconds limit = 60s,
             const std::function<void()>& whilePending = {}) {
        const auto [code, started] = call(QStringLiteral("T2/transaction_start"),
                                          {{"id", id}, {"price", price}, {"type", type}, {"cashPoint", 2}});
        EXPECT_EQ(code, 200);
        EXPECT_EQ(started.value("status", ""), "success") << started.dump();
        Json last;
        vn::test::waitUntil(
            [&] {
                if (whilePending)
                    whilePending();
                last = status(id, type);
                return last.value("status", "pending") != "pending";
            },
            limit);
        return last;
    }

    QTemporaryDir home;
    quint16 port;
    QProcess process;
    QNetworkAccessManager network;

private:
    QByteArray _log;
};

std::unique_ptr<TerminalSimulator> serialTerminal(const QString& path,
                                                  const std::function<void(SimulatorOptions&)>& tweak = {}) {
    SimulatorOptions options;
    options.serialPath = path;
    if (tweak)
        tweak(options);
    auto simulator = std::make_unique<TerminalSimulator>(options);
    EXPECT_TRUE(simulator->listen()) << simulator->errorString().toStdString();
    return simulator;
}

// A payment of 10.10 (its amount holds the byte 10, which the serial frame must carry as data) and
// then the refund of all of it, which the terminal does as the reversal of that payment; on a clean
// line and on one where the first frames each way are refused or damaged and must be repeated.
TEST(SerialTerminal, paymentAndItsReversalEndWithTheTerminalsWord) {
    const struct {
        const char* name;
        int badCrcFirst;
        int nakFirst;
    } cases[] = {
        {"clean line", 0, 0},
        {"frames repeated", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ttyZVT"));
        const auto terminal = serialTerminal(path, [&](SimulatorOptions& o) {
            o.badCrcFirst = c.badCrcFirst;
            o.nakFirst = c.nakFirst;
        });
        SerialApp app(path);
        ASSERT_TRUE(app.answers()) << app.log().toStdString();

        const Json paid = app.run("P1", "payment", 1010);
        EXPECT_EQ(paid.value("status", ""), "success") << paid.dump() << app.log().toStdString();
        EXPECT_FALSE(paid.value("drucktext", "").empty()) << "the customer's receipt";
        EXPECT_FALSE(paid.value("haendlerbeleg", "").empty()) << "the merchant's receipt";
        ASSERT_EQ(terminal->bookedTransactions().size(), 1);
        EXPECT_EQ(terminal->bookedTransactions().front().cents, 1010);

        const Json reversed = app.run("P1", "refund", 1010);
        EXPECT_EQ(reversed.value("status", ""), "success") << reversed.dump() << app.log().toStdString();
        EXPECT_TRUE(terminal->bookedTransactions().front().reversed);
    }
}

// What cannot work ends the payment with `error` that says why, never with success: a port that
// does not exist (at once, naming it), and a terminal that goes away while the card is awaited.
TEST(SerialTerminal, aPortThatIsMissingOrGoesNeverEndsInSuccess) {
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("ttyNothing"));
    {
        SerialApp app(missing);
        ASSERT_TRUE(app.answers()) << app.log().toStdString();
        const Json answer = app.run("M1", "payment", 1010, 20s);
        EXPECT_EQ(answer.value("status", ""), "error") << answer.dump();
        const QString message = QString::fromStdString(answer.value("message", ""));
        EXPECT_TRUE(message.contains(missing)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("does not exist")) ||
                    message.contains(QStringLiteral("gibt es nicht")))
            << message.toStdString();
    }
    {
        const QString path = folder.filePath(QStringLiteral("ttyZVT"));
        // The terminal answers each message late, so it can be taken away after the payment
        // reached it and before it said anything about it.
        auto terminal =
            serialTerminal(path, [](SimulatorOptions& o) { o.delay = std::chrono::milliseconds(800); });
        SerialApp app(path);
        ASSERT_TRUE(app.answers()) << app.log().toStdString();
        const auto paymentSent = [&] {
            if (!terminal)
                return;
            for (const vn_zvt::Apdu& apdu : terminal->received()) {
                if (apdu.classByte == 0x06 && apdu.instrByte == 0x01) {
                    terminal.reset();
                    return;
                }
            }
        };
        const Json answer = app.run("K1", "payment", 1010, 60s, paymentSent);
        EXPECT_FALSE(terminal) << "the terminal went while the payment ran";
        EXPECT_EQ(answer.value("status", ""), "error") << answer.dump() << app.log().toStdString();
        // Staff are sent to the terminal: the app cannot know whether the card was charged.
        const QString message = QString::fromStdString(answer.value("message", ""));
        EXPECT_TRUE(message.contains(QStringLiteral("unknown")) ||
                    message.contains(QStringLiteral("unbekannt")))
            << message.toStdString();
    }
}

} // namespace
