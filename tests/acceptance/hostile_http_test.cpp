// Hostile clients against the real POS HTTP server on 127.0.0.1: each case shows what a client
// can make the app hold in memory (VmRSS of this process before and after) and that the server
// still answers a well-formed call afterwards.

#include "core/services/customer_display_service.h"
#include "core/services/http_service.h"
#include "memory_key_value_store.h"
#include "sanitizer.h"
#include "test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

using namespace vn_vedavodo;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// AddressSanitizer keeps freed memory in quarantine, so the resident size grows with every
// buffer the client and the server allocate and free; there the figures are only printed.
constexpr bool residentSizeIsMeaningful = !vn::test::underAddressSanitizer;

qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// One client connection that writes its bytes as the socket drains, so that this process never
// holds more than a few chunks of what it sends, and collects whatever comes back.
class HostileClient {
public:
    explicit HostileClient(quint16 port) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        connected = vn::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    // Writes `head`, then `total` body bytes made by `chunk` (called with the offset), while the
    // server reads them; stops early when the server answers or closes the connection.
    void stream(const QByteArray& head, qint64 total, const std::function<QByteArray(qint64)>& chunk) {
        socket.write(head);
        qint64 sent = 0;
        vn::test::waitUntil(
            [&] {
                received += socket.readAll();
                if (!received.isEmpty() || socket.state() != QAbstractSocket::ConnectedState)
                    return true;
                while (sent < total && socket.bytesToWrite() < 4 * 64 * 1024) {
                    const QByteArray piece = chunk(sent);
                    socket.write(piece);
                    sent += piece.size();
                }
                return sent >= total && socket.bytesToWrite() == 0;
            },
            std::chrono::seconds(60));
    }

    // Waits for the answer's status line (or the end of the connection) and gives its code;
    // 0 when the connection ended without an answer.
    int status(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        vn::test::waitUntil(
            [&] {
                received += socket.readAll();
                return received.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
            },
            timeout);
        received += socket.readAll();
        return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0;
    }

    QTcpSocket socket;
    QByteArray received;
    bool connected = false;
};

QByteArray head(const QByteArray& path, const QByteArray& lengthHeader) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           lengthHeader + "\r\n";
}

QByteArray request(const QByteArray& path, const QByteArray& body) {
    return head(path, "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
}

// One shared block, so that the client allocates nothing per chunk.
QByteArray filler(qint64) {
    static const QByteArray block(64 * 1024, 'a');
    return block;
}

class HostileHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.values.insert(QStringLiteral("http_port"), QVariant::fromValue<qint64>(0));
        service.setHandlers(
            {[](const TransactionStartRequest& r) {
                 return TransactionStartResponse(r.id, TransactionStartStatus::success);
             },
             [](const TransactionStatusRequest& r) { return TransactionStatusResponse::pending(r); },
             [](const QByteArray& body) { return readCustomerDisplayBasketPush(body).httpStatus() == 200; },
             {}});
        QSignalSpy changed(&service, &HttpService::changed);
        service.startListening();
        ASSERT_TRUE(changed.wait());
        ASSERT_TRUE(service.isListening());
        port = static_cast<quint16>(service.theLink().section(QLatin1Char(':'), 2).chopped(1).toUInt());
        ASSERT_NE(port, 0);
    }

    // A well-formed call still gets its answer.
    void expectServerStillAnswers() {
        HostileClient client(port);
        ASSERT_TRUE(client.connected);
        client.socket.write(request("/T1/server_status", ""));
        EXPECT_EQ(client.status(), 200);
        EXPECT_TRUE(client.received.endsWith("server ok"));
    }

    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    HttpService service{repository};
    quint16 port = 0;
};

// Each case: what the client does, the status it must get (0: the connection may simply end)
// and how much the app may grow while the client does it.
TEST_F(HostileHttpTest, everyHostileClientIsAnsweredAndBounded) {
    const QByteArray deep = "{\"id\":\"A1\",\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    const QByteArray deepBasket =
        "{\"action\":\"updateBasket\",\"payload\":{\"a\":" + QByteArray(100000, '[') +
        QByteArray(100000, ']') + "}}";
    const struct {
        const char* name;
        std::function<int(HostileClient&)> act;
        std::vector<int> statuses; // any of these
        qint64 maxGrowth;
    } cases[] = {
        {"64 MiB body, declared and sent",
         [](HostileClient& c) {
             c.stream(head("/T1/transaction_start", "Content-Length: 67108864\r\n"), 64 * MiB, filler);
             return c.status();
         },
         {406},
         16 * MiB},
        {"64 MiB chunked body",
         [](HostileClient& c) {
             c.stream(head("/customer_display/updateBasket", "Transfer-Encoding: chunked\r\n"), 64 * MiB,
                      [](qint64) -> QByteArray { return "10000\r\n" + QByteArray(0x10000, 'b') + "\r\n"; });
             return c.status();
         },
         {411, 0},
         16 * MiB},
        {"1 MiB header line",
         [](HostileClient& c) {
             c.stream("POST /T1/transaction_start HTTP/1.1\r\nX-Big: ", MiB, filler);
             return c.status();
         },
         {406, 0},
         16 * MiB},
        {"invalid UTF-8 in a start request",
         [](HostileClient& c) {
             c.socket.write(request("/T1/transaction_start",
                                    "{\"id\":\"\xff\xfe\xc3\",\"price\":1,\"type\":\"payment\"}"));
             return c.status();
         },
         {200},
         16 * MiB},
        {"invalid UTF-8 in a basket push",
         [](HostileClient& c) {
             c.socket.write(
                 request("/customer_display/updateBasket", "{\"action\":\"\xff\",\"payload\":{}}"));
             return c.status();
         },
         {406},
         16 * MiB},
        {"100000 nested [ in a start request",
         [&deep](HostileClient& c) {
             c.socket.write(request("/T1/transaction_start", deep));
             return c.status();
         },
         {406},
         16 * MiB},
        {"100000 nested [ in a basket push",
         [&deepBasket](HostileClient& c) {
             c.socket.write(request("/customer_display/updateBasket", deepBasket));
             return c.status();
         },
         {406},
         16 * MiB},
        {"slow-drip body while others are served",
         [this](HostileClient& c) {
             const QByteArray body = R"({"id":"A1","price":100,"type":"payment"})";
             c.socket.write(head("/T1/transaction_start",
                                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
             for (const char byte : body) {
                 c.socket.write(QByteArray(1, byte));
                 vn::test::spinFor(std::chrono::milliseconds(5));
             }
             expectServerStillAnswers();
             return c.status();
         },
         {200},
         16 * MiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = residentBytes();
        {
            HostileClient client(port);
            ASSERT_TRUE(client.connected);
            const int status = c.act(client);
            EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end())
                << "status " << status;
        }
        vn::test::spinFor(std::chrono::milliseconds(50));
        const qint64 growth = residentBytes() - before;
        std::cout << "[memory] " << c.name << ": VmRSS " << before / 1024 << " kB -> "
                  << (before + growth) / 1024 << " kB\n";
        if (residentSizeIsMeaningful) {
            EXPECT_LT(growth, c.maxGrowth);
        }
        expectServerStillAnswers();
    }
}

// Connections that are opened and held, each with half a request head: the server keeps a
// small state per connection and goes on answering. Bounded at 500 connections.
TEST_F(HostileHttpTest, fiveHundredHeldConnectionsCostLittleAndBlockNothing) {
    const qint64 before = residentBytes();
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 500; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        held.push_back(std::move(socket));
    }
    ASSERT_TRUE(vn::test::waitUntil(
        [&] {
            return std::all_of(held.begin(), held.end(),
                               [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
        },
        std::chrono::seconds(30)));
    for (auto& socket : held)
        socket->write("POST /T1/transaction_start HTTP/1.1\r\nContent-Len");
    vn::test::spinFor(std::chrono::milliseconds(300));
    const qint64 growth = residentBytes() - before;
    std::cout << "[memory] 500 held connections (client and server side): VmRSS " << before / 1024
              << " kB -> " << (before + growth) / 1024 << " kB\n";
    if (residentSizeIsMeaningful) {
        EXPECT_LT(growth, 64 * MiB);
    }
    expectServerStillAnswers();
}

// A body just under the limit is still read and answered as usual.
TEST_F(HostileHttpTest, bodyBelowTheLimitIsServed) {
    HostileClient client(port);
    ASSERT_TRUE(client.connected);
    QByteArray body = R"({"id":"A1","price":100,"type":"payment","pad":")";
    body += QByteArray(MiB - body.size() - 2, 'x') + "\"}";
    client.socket.write(request("/T1/transaction_start", body));
    EXPECT_EQ(client.status(), 200);
}

} // namespace
