// How the POS interface treats a local peer's connections, over raw sockets: answers that end
// the connection, idle and slow peers, garbage, foreign hosts and origins, the connection cap.
#include "core/services/http_service.h"
#include "free_port.h"
#include "memory_key_value_store.h"
#include "raw_http_client.h"
#include "sanitizer.h"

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
    limits.bodyTimeout = 400ms;
    limits.bodyAlwaysAdmittedBytes = 1024;
    limits.unfinishedBodiesBytes = 300 * 1024;
    limits.maxUnsentAnswerBytes = 16 * 1024;
    limits.unsentAnswersTimeout = 400ms;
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
        service->setHandlers({{},
                              {},
                              [this](const QByteArray&) {
                                  ++pushes;
                                  return true;
                              },
                              {}});
        QSignalSpy changed(service.get(), &HttpService::changed);
        service->startListening();
        ASSERT_TRUE(changed.wait());
    }

    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    std::unique_ptr<HttpService> service;
    quint16 port = 0;
    int pushes = 0; // basket pushes carried out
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

// A POS keeps its connection open and sends its next call after the answer: each call is read
// from its own first byte, however the bytes of the call before it came (whole or head first).
TEST_F(HttpConnectionRules, callsOneAfterAnotherOnAKeptConnectionAreEachReadWhole) {
    const QByteArray push = "POST /customer_display/updateBasket HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Length: 2\r\n\r\n{}";
    for (const bool headFirst : {false, true}) {
        SCOPED_TRACE(headFirst ? "head first, then the body" : "each call in one piece");
        Peer peer(port);
        for (int call = 0; call < 3; ++call) {
            if (headFirst) {
                peer.send(push.chopped(2));
                peer.socket.flush();
                vn::test::spinFor(50ms);
                peer.send("{}");
            } else {
                peer.send(push);
            }
            EXPECT_EQ(peer.answer().status, 200) << "call " << call;
        }
    }
    EXPECT_EQ(pushes, 6);
}

// Each head is sent with a well-formed basket push right behind it on the same connection. The
// connection layer and the HTTP layer must read the first request alike: either both serve it
// and then the push, or it is refused (400, or 411 for chunked) and nothing after it is read.
// After an announced close nothing further is read or carried out either.
TEST_F(HttpConnectionRules, eachHeadIsReadOneWayAndNothingAfterACloseOrARefusalIsCarriedOut) {
    const QByteArray push = "POST /customer_display/updateBasket HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Length: 2\r\n\r\n{}";
    const QByteArray line = "POST /T1/server_status HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        bool pushServed;
    };
    const Case cases[] = {
        {"well-formed, kept open", status("1.1"), 200, true},
        {"Connection: close", status("1.1", "Host: 127.0.0.1\r\nConnection: close\r\n"), 200, false},
        {"HTTP/1.0 without keep-alive", status("1.0", ""), 200, false},
        {"two different Content-Lengths", line + "Content-Length: 0\r\nContent-Length: 25\r\n\r\n", 400,
         false},
        {"the same Content-Length twice", line + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab", 400,
         false},
        {"a Content-Length list", line + "Content-Length: 2, 2\r\n\r\nab", 400, false},
        {"a signed Content-Length", line + "Content-Length: +2\r\n\r\nab", 400, false},
        {"a Content-Length that is no number", line + "Content-Length: 2x\r\n\r\nab", 400, false},
        {"a space before the colon", line + "Content-Length : 2\r\n\r\nab", 400, false},
        {"Transfer-Encoding with Content-Length",
         line + "Transfer-Encoding: chunked\r\nContent-Length: 7\r\n\r\n2\r\nab\r\n0\r\n\r\n", 400, false},
        {"an unsupported transfer coding", line + "Transfer-Encoding: gzip\r\n\r\n", 400, false},
        {"a chunked body with a trailer",
         line + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\nX-Trailer: y\r\n\r\n", 411, false},
        {"a NUL in a header value", line + QByteArray("X-A: a\0b\r\nContent-Length: 0\r\n\r\n", 31), 400,
         false},
        {"a bare CR in a header value", line + "X-A: a\rb\r\nContent-Length: 0\r\n\r\n", 400, false},
        {"bare LF line ends", "POST /T1/server_status HTTP/1.1\nHost: 127.0.0.1\nContent-Length: 0\n\n", 400,
         false},
        {"a folded header line", line + "X-A: a\r\n b\r\nContent-Length: 0\r\n\r\n", 400, false},
        {"a protocol upgrade",
         line + "Connection: Upgrade\r\nUpgrade: websocket\r\nContent-Length: 0\r\n\r\n", 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int pushesBefore = pushes;
        Peer peer(port);
        peer.send(c.request + push);
        const RawHttpAnswer first = peer.answer();
        EXPECT_EQ(first.status, c.status);
        if (c.pushServed) {
            EXPECT_EQ(peer.answer().status, 200);
            EXPECT_EQ(pushes, pushesBefore + 1);
            continue;
        }
        EXPECT_EQ(first.header("Connection"), "close");
        EXPECT_TRUE(peer.closedWithin(2s));
        EXPECT_EQ(peer.received, QByteArray()) << "nothing is answered after the first request";
        EXPECT_EQ(pushes, pushesBefore) << "nothing after it is carried out";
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

// A POS polling on its kept-open connection while others open connections and hold them: the
// ones that never completed a request make room first, then the one served longest ago.
TEST_F(HttpConnectionRules, atTheConnectionLimitThePollingPosKeepsItsConnection) {
    std::vector<std::unique_ptr<Peer>> servedEarlier;
    for (int i = 0; i < 2; ++i) {
        servedEarlier.push_back(std::make_unique<Peer>(port));
        servedEarlier.back()->send(status("1.1"));
        ASSERT_EQ(servedEarlier.back()->answer().status, 200);
    }
    Peer pos(port);
    std::vector<std::unique_ptr<Peer>> held;
    pos.send(status("1.1"));
    ASSERT_EQ(pos.answer().status, 200);
    // Many more connections than the cap, all opened after the POS's last call.
    for (int i = 0; i < 4 * shortLimits().maxConnections; ++i) {
        held.push_back(std::make_unique<Peer>(port));
        held.back()->send("POST /T1/server_status HTTP/1.1\r\n"); // never completed
        vn::test::spinFor(10ms);
    }
    EXPECT_TRUE(held.front()->closedWithin(100ms)) << "a connection that never completed a request made room";
    pos.send(status("1.1"));
    EXPECT_EQ(pos.answer().status, 200) << "the POS's next call on its connection";

    // Only connections that were served are left besides the new one: the one served longest
    // ago makes room, not the POS that polls between them.
    held.clear();
    std::vector<std::unique_ptr<Peer>> served;
    for (int i = 0; i < shortLimits().maxConnections + 1; ++i) {
        pos.send(status("1.1"));
        ASSERT_EQ(pos.answer().status, 200) << "poll " << i;
        served.push_back(std::make_unique<Peer>(port));
        served.back()->send(status("1.1"));
        ASSERT_EQ(served.back()->answer().status, 200);
    }
    EXPECT_TRUE(served.front()->closedWithin(100ms));
    EXPECT_EQ(pos.socket.state(), QAbstractSocket::ConnectedState);
}

// Bodies on their way: each must be whole within its own time, however it is paced, and the
// large ones together stay within a budget; the POS's small calls always get through.
TEST_F(HttpConnectionRules, unfinishedBodiesAreBoundedInTimeAndTogether) {
    const qint64 large = 128 * 1024;
    const QByteArray largeHead = "POST /customer_display/updateBasket HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Content-Length: " +
                                 QByteArray::number(large) + "\r\n\r\n";
    Peer first(port);
    Peer second(port);
    first.send(largeHead + QByteArray(large / 2, 'a'));
    second.send(largeHead + QByteArray(large / 2, 'a'));
    ASSERT_FALSE(second.closedWithin(50ms));
    Peer third(port);
    third.send(largeHead + QByteArray(large / 2, 'a'));
    EXPECT_EQ(third.answer().status, 503) << "the budget of 300 KiB would be exceeded";
    EXPECT_TRUE(third.closedWithin(2s));

    Peer pos(port);
    pos.send(status("1.1"));
    EXPECT_EQ(pos.answer().status, 200) << "a small body is always admitted";

    first.send(QByteArray(large / 2, 'a'));
    EXPECT_EQ(first.answer().status, 200) << "a body within the budget is served";
    Peer fourth(port);
    fourth.send(largeHead + QByteArray(large, 'a'));
    EXPECT_EQ(fourth.answer().status, 200) << "a served body gives its room back";

    // The second one goes on sending a byte now and then, but never its whole body.
    EXPECT_TRUE(vn::test::waitUntil(
        [&] {
            second.send("a");
            return second.closedWithin(50ms);
        },
        5s))
        << "no whole body within its time";
    EXPECT_EQ(second.received, QByteArray());
    EXPECT_EQ(pushes, 2);
}

// A peer that sends requests but reads none of the answers is paused and then closed; it
// cannot make the app hold its answers without limit.
TEST_F(HttpConnectionRules, aPeerThatDoesNotReadItsAnswersIsClosed) {
    // The rule counts the answers the app holds; the kernel's socket buffers take several
    // megabytes first. The sanitizer build answers so slowly that they never fill in the test's
    // time (seen: not within 150 s), so the pile this test needs never forms there.
    if (vn::test::underAddressSanitizer)
        GTEST_SKIP() << "the sanitizer build answers too slowly to fill the kernel's socket buffers";
    Peer deaf(port);
    deaf.socket.setReadBufferSize(1);
    QByteArray burst;
    for (int i = 0; i < 2000; ++i)
        burst += status("1.1");
    EXPECT_TRUE(vn::test::waitUntil(
        [&] {
            if (deaf.socket.bytesToWrite() < 1024 * 1024)
                deaf.send(burst);
            return deaf.socket.state() != QAbstractSocket::ConnectedState;
        },
        30s));
    Peer pos(port);
    pos.send(status("1.1"));
    EXPECT_EQ(pos.answer().status, 200);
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
    if (vn::test::underAddressSanitizer)
        GTEST_SKIP()
            << "the sanitizer keeps freed memory in quarantine, so resident memory says nothing here";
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
