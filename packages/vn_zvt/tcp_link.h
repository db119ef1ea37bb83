#pragma once

// The TCP link to one terminal: opens it, writes command and answer APDUs bare, cuts what arrives
// into APDUs (one read may hold part of one, or several) and reports the link's end. It knows
// nothing of the protocol's turns; ZvtSession does.

#include "vn_zvt/apdu.h"
#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/zvt_link.h"

#include <QString>
#include <QTimer>

#include <chrono>

class QTcpSocket;

namespace vn_zvt {

class TcpLink final : public ZvtLink {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcpLink)

public:
    TcpLink(QString host, quint16 port, std::chrono::milliseconds connectTimeout, QObject* parent = nullptr);
    ~TcpLink() override;

    QString target() const override;
    // Connects; opened() or failed() with why it did not open (host not found, refused, time-out,
    // network unreachable, or ConnectFailed for anything else) follows, never before this returns.
    void open() override;
    void send(const QByteArray& apdu) override;
    // Bytes given to send() that have not yet been handed to the operating system count as
    // unsent; the rest as written.
    qint64 queuedBytes() const override { return _queued; }
    qint64 writtenBytes() const override { return _written; }
    bool isOpen() const override { return _open; }
    // Hands what is queued to the operating system and closes. No signal follows.
    void close() override;

private:
    void onReadyRead();
    void fail(LinkFailure failure, const QString& detail);

    QString _host;
    quint16 _port;
    std::chrono::milliseconds _connectTimeout;
    QTcpSocket* _socket = nullptr;
    QTimer _connectTimer;
    ApduReader _reader;
    qint64 _queued = 0;
    qint64 _written = 0;
    bool _open = false;
    bool _closed = false;
};

} // namespace vn_zvt
