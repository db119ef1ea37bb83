#pragma once

// A plain TCP client for tests that must send exactly the bytes a browser or a broken client
// would (chunked bodies, odd methods, trailing slashes) and read the answer as it comes.

#include "test_support.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <optional>

struct RawHttpAnswer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// Takes one whole answer (by its Content-Length) from the front of `received`, if it is there.
inline std::optional<RawHttpAnswer> takeRawHttpAnswer(QByteArray& received) {
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = received.left(end).split('\n');
    RawHttpAnswer answer;
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const qsizetype length = answer.header("Content-Length").toLongLong();
    if (received.size() - end - 4 < length)
        return std::nullopt;
    answer.body = received.mid(end + 4, length);
    received.remove(0, end + 4 + length);
    return answer;
}

// Sends `bytes` to 127.0.0.1:`port` and waits for one whole answer (by its Content-Length).
inline RawHttpAnswer rawHttp(quint16 port, const QByteArray& bytes) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!vn::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write(bytes);
    QByteArray received;
    RawHttpAnswer answer;
    vn::test::waitUntil([&] {
        received += socket.readAll();
        if (std::optional<RawHttpAnswer> whole = takeRawHttpAnswer(received)) {
            answer = *whole;
            return true;
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    });
    return answer;
}

inline QByteArray postRequest(const QByteArray& path, const QByteArray& body,
                              const QByteArray& method = "POST") {
    return method + ' ' + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
