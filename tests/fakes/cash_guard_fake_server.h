/*
 * Plays the HTTP/1.1 server side on one event loop: bytes from each connection gather in a buffer
 * of their own until a whole request is there, which is then parsed, recorded and handed to the
 * handler. The handler's answer is written back by a timer, so it can be late while other requests
 * come in. The in-flight counters show a test how far requests overlapped.
 */
#pragma once

// A scripted CashGuard server for tests: listens on 127.0.0.1, records every request as it
// arrived on the wire and answers what the test's handler says.

#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

struct FakeRequest {
    QByteArray method;
    QByteArray target;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray head;                       // request line and headers as sent
    QByteArray body;
    // The endpoint after the last "/" of the path, e.g. "loginCG".
    [[nodiscard]] QByteArray endpoint() const { return target.mid(target.lastIndexOf('/') + 1); }
};

struct FakeAnswer {
    int status = 200;
    QByteArray body;
    std::chrono::milliseconds delay{0};
};

class FakeCashGuardServer final : public QObject {
public:
    // Nothing means: never answer.
    using Handler = std::function<std::optional<FakeAnswer>(const FakeRequest&)>;

    // Port 0 lets the system choose a free port, so clients must take it from `port()`. Without a
    // handler, each request gets status 200 with the body "0" and no delay.
    explicit FakeCashGuardServer(Handler handler = {})
        : handler(std::move(handler)) {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }

    [[nodiscard]] quint16 port() const { return _server.serverPort(); }
    [[nodiscard]] QList<QByteArray> endpoints() const {
        QList<QByteArray> list;
        for (const FakeRequest& request : requests)
            list << request.endpoint();
        return list;
    }

    Handler handler;
    QList<FakeRequest> requests;
    // Counts requests read but not yet answered; one the handler leaves without an answer stays
    // counted.
    int inFlight = 0;
    int maxInFlight = 0;

private:
    void _read(QTcpSocket* socket) {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        // One read may bring part of a request or several at once. An incomplete one stays in the
        // buffer for the next `readyRead`.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            FakeRequest request;
            request.head = buffer.left(end);
            const QList<QByteArray> lines = request.head.split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank-line separator: a head of 100 bytes with a length of 20 needs 124
            // bytes.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            // Recorded before the handler runs, so the handler already finds the current request
            // in `requests`.
            requests << request;
            maxInFlight = std::max(maxInFlight, ++inFlight);
            const std::optional<FakeAnswer> answer = handler ? handler(request) : FakeAnswer{200, "0", {}};
            if (!answer)
                continue;
            // Even a zero delay waits for the event loop, so two requests arriving in one read
            // give a `maxInFlight` of at least 2. With the socket as context, the answer is
            // dropped if the socket is deleted first.
            QTimer::singleShot(answer->delay, socket, [this, socket, answer = *answer] {
                --inFlight;
                socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                              " Status\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                              "\r\nConnection: keep-alive\r\n\r\n" + answer.body);
            });
        }
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
};
