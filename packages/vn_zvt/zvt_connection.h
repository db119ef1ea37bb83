#pragma once

// The TCP link to one terminal: opens it, writes command and answer APDUs, cuts what arrives into
// APDUs (one read may hold part of one, or several) and reports the link's end. It knows nothing
// of the protocol's turns; ZvtSession does. With the trace on, every APDU in both directions goes
// to the category "vn.zvt.trace" as masked hex (apdu_trace.h).

#include "vn_zvt/apdu.h"
#include "vn_zvt/apdu_reader.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QTcpSocket;

namespace vn_zvt {

class ZvtConnection final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZvtConnection)

public:
    enum class Failure {
        ConnectFailed, // refused, unreachable, or not open within the time-out
        Lost,          // closed by the peer or broken after it was open
        OutOfStep,     // an APDU length above the limit: the stream cannot be trusted any more
    };
    Q_ENUM(Failure)

    explicit ZvtConnection(QObject* parent = nullptr);
    ~ZvtConnection() override;

    void setTraceEnabled(bool enabled) { _trace = enabled; }

    // Connects; opened() or failed(ConnectFailed) follows, never before this returns.
    void open(const QString& host, quint16 port, std::chrono::milliseconds timeout);
    // Queues `apdu` (wire bytes of one APDU) for writing. Only while open.
    void send(const QByteArray& apdu);
    // Bytes given to send() that have not yet been handed to the operating system.
    qint64 unsentBytes() const { return _queued - _written; }
    // Since open(): bytes given to send(), and bytes of them handed to the operating system. An
    // APDU whose last byte is at queued position P has left when writtenBytes() >= P.
    qint64 queuedBytes() const { return _queued; }
    qint64 writtenBytes() const { return _written; }
    bool isOpen() const { return _open; }
    // Hands what is queued to the operating system and closes. No signal follows.
    void close();

signals:
    void opened();
    void received(const vn_zvt::Apdu& apdu);
    void failed(vn_zvt::ZvtConnection::Failure failure, const QString& detail);

private:
    void onReadyRead();
    void fail(Failure failure, const QString& detail);

    QTcpSocket* _socket = nullptr;
    QTimer _connectTimer;
    ApduReader _reader;
    qint64 _queued = 0;
    qint64 _written = 0;
    bool _open = false;
    bool _closed = false;
    bool _trace = false;
};

} // namespace vn_zvt
