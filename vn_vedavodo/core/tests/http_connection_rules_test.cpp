// How the POS interface treats a local peer's connections, over raw sockets: answers that end
// the connection, idle and slow peers, garbage, foreign hosts and origins, the connection cap.
#include "core/services/http_service.h"
#include "free_port.h"
#include "memory_key_value_store.h"
#include "raw_http_client.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using namespace vn_vedavodo;
using namespace std::chrono_literals;

namespace {

HttpLimits shortLimits() {
    HttpLimits limits;
    limits.idleTimeout = 400ms;
    limits.headTimeout = 400ms;
    limits.maxConnections = 6;
    limits.refusedLinger = 100ms;
    return limits;
}

// One raw connection that can send in parts and read what comes back.
class Peer {
public:
    explicit Peer(quint16 port) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        vn::test::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray& bytes) { socket.write(bytes); }
    // The next whole answer, or status 0 when none came within `timeout`.
    RawHttpAnswer answer(std::chrono::milliseconds timeout = 3s) {
        RawHttpAnswer result;
        vn::test::waitUntil(
            [&] {
                received += socket.readAll();
                if (std::optional<RawHttpAnswer> whole = takeRawHttpAnswer(received)) {
                    result = *whole;
                    return true;
                }
                return false;
            },
            timeout);
        return result;
    }
    bool closedWithin(std::chrono::milliseconds timeout) {
        return vn::test::waitUntil(
            [&] {
                received += socket.readAll();
                return socket.state() != QAbstractSocket::ConnectedState;
            },
            timeout);
    }

    QTcpSocket socket;
    QByteArray received;
};

QByteArray status(const QByteArray& version, const QByteArray& headers = "Host: 127.0.0.1\r\n") {
    return "POST /T1/server_status HTTP/" + version + "\r\n" + headers + "Content-Length: 0\r\n\r\n";
}

class HttpConnectionRules : public ::testing::Test {
protected:
    void SetUp() override {
        port = vn::test::freePort();
        store.values.insert(QStringLiteral("http_port"), QVariant::fromValue<qint64>(port));
        service = std::make_unique<HttpService>(repository, QHostAddress::LocalHost, shortLimits());
        service->setHandlers({{}, {}, [](const QByteArray&) { return true; }, {}});
        QSignalSpy changed(service.get(), &HttpService::changed);
        service->startListening();
        ASSERT_TRUE(changed.wait());
    }

    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    std::unique_ptr<HttpService> service;
    quint16 port = 0;
};

TEST_F(HttpConnectionRules, eachRequestIsAnsweredAndItsConnectionKeptOrClosedAsItAsks) {
    struct Case {
        const char* name;
        QByteArray request;
        int status;      // 0: no answer
        bool closesSoon; // within 200 ms, before the idle limit
        bool cors;
    };
    const Case cases[] = {
        {"HTTP/1.1 stays open", status("1.1"), 200, false, true},
        {"HTTP/1.1 with Connection: close", status("1.1", "Host: 127.0.0.1\r\nConnection: close\r\n"), 200,
         true, true},
        {"HTTP/1.0 without keep-alive, without Host", status("1.0", ""), 200, true, true},
        {"HTTP/1.0 with keep-alive", status("1.0", "Connection: keep-alive\r\n"), 200, false, true},
        {"localhost with a port", status("1.1", "Host: localhost:3060\r\n"), 200, false, true},
        {"a request line that cannot be read", "HELLO THERE\r\n\r\n", 400, true, true},
        {"a line end left over before the request", "\r\n" + status("1.1"), 200, false, true},
        {"another host (a rebound name)", status("1.1", "Host: attacker.example\r\n"), 403, false, false},
        {"another host with the port", status("1.1", "Host: attacker.example:3060\r\n"), 403, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(port);
        peer.send(c.request);
        const RawHttpAnswer answer = peer.answer();
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(!answer.header("Access-Control-Allow-Origin").isEmpty(), c.cors);
        EXPECT_EQ(peer.closedWithin(200ms), c.closesSoon);
        EXPECT_EQ(answer.header("Connection") == "close", c.closesSoon) << "the answer says it closes";
    }
}

TEST_F(HttpConnectionRules, idleAndSlowConnectionsAreClosed) {
    Peer idle(port);
    idle.send(status("1.1"));
    ASSERT_EQ(idle.answer().status, 200);
    EXPECT_FALSE(idle.closedWithin(200ms));
    EXPECT_TRUE(idle.closedWithin(1s)) << "closed once idle past the limit";

    Peer silent(port);
    EXPECT_TRUE(silent.closedWithin(1s)) << "a connection that never sends is idle too";

    Peer slow(port);
    slow.send("POST /T1/server_status HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(slow.closedWithin(1s)) << "no whole request head within the limit";
    EXPECT_EQ(slow.received, QByteArray());
}

TEST_F(HttpConnectionRules, originsOutsideTheAllowedListAreRefusedWithoutCorsHeaders) {
    const auto ask = [this](const QByteArray& origin) {
        Peer peer(port);
        peer.send(status("1.1", "Host: 127.0.0.1\r\n" +
                                    (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n")));
        return peer.answer();
    };
    EXPECT_EQ(ask("https://any.example").status, 200) << "no list: any origin";
    EXPECT_EQ(service->seenOrigins(), QStringList{QStringLiteral("https://any.example")});
    Peer rebound(port);
    rebound.send(status("1.1", "Host: attacker.example\r\nOrigin: https://attacker.example\r\n"));
    EXPECT_EQ(rebound.answer().status, 403);
    EXPECT_EQ(service->seenOrigins(), QStringList{QStringLiteral("https://any.example")})
        << "a page refused for its Host is not offered for allowing";

    (void)service->setAllowedOrigins({QStringLiteral("https://pos.example.com")});
    const struct {
        QByteArray origin;
        int status;
    } cases[] = {{"https://pos.example.com", 200}, {"https://any.example", 403}, {"", 200}};
    for (const auto& c : cases) {
        const RawHttpAnswer answer = ask(c.origin);
        EXPECT_EQ(answer.status, c.status) << c.origin.constData();
        EXPECT_EQ(answer.header("Access-Control-Allow-Origin").isEmpty(), c.status != 200)
            << c.origin.constData();
    }
}

TEST_F(HttpConnectionRules, aPreflightForAPrivateNetworkIsAllowed) {
    Peer peer(port);
    peer.send(
        "OPTIONS /T1/transaction_start HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://pos.example.com\r\n"
        "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Private-Network: true\r\n\r\n");
    const RawHttpAnswer answer = peer.answer();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Access-Control-Allow-Private-Network"), "true");
}

// At the limit the connection idle longest makes room: the POS always gets through.
TEST_F(HttpConnectionRules, atTheConnectionLimitTheIdlestConnectionMakesRoom) {
    std::vector<std::unique_ptr<Peer>> held;
    for (int i = 0; i < shortLimits().maxConnections; ++i) {
        held.push_back(std::make_unique<Peer>(port));
        vn::test::spinFor(20ms);
    }
    Peer pos(port);
    pos.send(status("1.1"));
    EXPECT_EQ(pos.answer().status, 200);
    EXPECT_TRUE(held.front()->closedWithin(200ms)) << "the oldest idle connection was closed";
    EXPECT_FALSE(held.back()->closedWithin(50ms));
}

} // namespace

#ifdef Q_OS_LINUX
namespace {

qint64 residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return 0;
}

// A client refused for its size that goes on sending is read and dropped, not kept: before, the
// HTTP layer held everything it sent until the connection closed.
TEST(HttpRefusedClient, whatARefusedClientGoesOnSendingIsDropped) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer keeps freed memory in quarantine, so resident memory says nothing here";
#endif
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    const quint16 port = vn::test::freePort();
    store.values.insert(QStringLiteral("http_port"), QVariant::fromValue<qint64>(port));
    HttpLimits limits;
    limits.refusedLinger = 20s; // the client is refused but may send for a long while
    HttpService service(repository, QHostAddress::LocalHost, limits);
    QSignalSpy listening(&service, &HttpService::changed);
    service.startListening();
    ASSERT_TRUE(listening.wait());

    Peer client(port);
    client.send(
        "POST /T1/transaction_start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2000000000\r\n\r\n");
    ASSERT_EQ(client.answer().status, 406);
    const qint64 before = residentMiB();
    const QByteArray block(1024 * 1024, 'x');
    for (int i = 0; i < 200; ++i) {
        client.socket.write(block);
        ASSERT_TRUE(vn::test::waitUntil([&] {
            client.socket.waitForBytesWritten(10);
            return client.socket.bytesToWrite() == 0;
        })) << "the app stopped reading after "
            << i << " MB";
    }
    EXPECT_LT(residentMiB() - before, 64) << "200 MB sent after the refusal";
}

} // namespace
#endif
