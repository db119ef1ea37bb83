#pragma once

// A plain TCP client for tests that must send exactly the bytes a browser or a broken client
// would (chunked bodies, odd methods, trailing slashes) and read the answer as it comes.

#include "test_support.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpSocket>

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
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return socket.state() != QAbstractSocket::ConnectedState;
        const QList<QByteArray> lines = received.left(end).split('\n');
        answer = {};
        answer.status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const qsizetype length = answer.header("Content-Length").toLongLong();
        answer.body = received.mid(end + 4);
        return answer.body.size() >= length;
    });
    return answer;
}

inline QByteArray postRequest(const QByteArray& path, const QByteArray& body,
                              const QByteArray& method = "POST") {
    return method + ' ' + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
