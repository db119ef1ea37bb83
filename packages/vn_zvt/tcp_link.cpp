/*
 * Runs one QTcpSocket as the byte pipe behind a ZvtLink: socket signals drive it, _reader cuts
 * incoming bytes into APDUs, and each is passed on through received(). Errors, time-outs and
 * framing trouble all end in fail(), which closes first and then emits failed(). Two flags steer
 * it: _open is true only between connection and close, while _closed, once set, stays set and
 * turns late events into no-ops.
 */
#include "vn_zvt/tcp_link.h"

#include "vn_zvt/apdu_trace.h"
#include "vn_zvt/zvt_logging.h"

#include <QTcpSocket>

namespace vn_zvt {

namespace {

// Why a connection did not open, as far as the operating system says.
LinkFailure connectFailureOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return LinkFailure::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return LinkFailure::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return LinkFailure::ConnectTimedOut;
    case QAbstractSocket::NetworkError:
        return LinkFailure::NetworkUnreachable;
    default:
        return LinkFailure::ConnectFailed;
    }
}

} // namespace

TcpLink::TcpLink(QString host, quint16 port, std::chrono::milliseconds connectTimeout, QObject* parent)
    : ZvtLink(parent)
    , _host(std::move(host))
    , _port(port)
    , _connectTimeout(connectTimeout)
    , _socket(new QTcpSocket(this)) {
    // Three events compete while connecting: the timer, connected and a socket error. Whichever
    // failure comes first closes the link, so the others report nothing more.
    _connectTimer.setSingleShot(true);
    connect(&_connectTimer, &QTimer::timeout, this, [this] {
        fail(LinkFailure::ConnectTimedOut, QStringLiteral("no connection within the time-out"));
    });
    connect(_socket, &QTcpSocket::connected, this, [this] {
        _connectTimer.stop();
        _open = true;
        // Answers are a few bytes each and must not wait for more to fill a segment.
        _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit opened();
    });
    connect(_socket, &QTcpSocket::readyRead, this, &TcpLink::onReadyRead);
    connect(_socket, &QTcpSocket::bytesWritten, this, [this](qint64 count) { _written += count; });
    // _open tells the two meanings of a socket error apart: before the connection it is mapped to
    // a reason for not opening, afterwards it is Lost. If reading the last bytes already closed
    // the link, fail() does nothing.
    connect(_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // Bytes that arrived with the close are read before the close is reported.
        if (_open)
            onReadyRead();
        fail(_open ? LinkFailure::Lost : connectFailureOf(error), _socket->errorString());
    });
    connect(_socket, &QTcpSocket::disconnected, this, [this] {
        if (_open)
            onReadyRead();
        fail(LinkFailure::Lost, QStringLiteral("connection closed by the terminal"));
    });
}

TcpLink::~TcpLink() {
    _closed = true;
}

QString TcpLink::target() const {
    return QStringLiteral("%1:%2").arg(_host).arg(_port);
}

void TcpLink::open() {
    _reader.reset();
    _queued = 0;
    _written = 0;
    _connectTimer.start(_connectTimeout);
    _socket->connectToHost(_host, _port);
}

// Dropped silently unless the link is open, and the counters then stay as they are. _queued and
// _written are running totals: after sends of 3 and 5 bytes with 3 reported written, they are 8
// and 3, so 5 are pending.
void TcpLink::send(const QByteArray& apdu) {
    if (!_open || _closed)
        return;
    if (traceEnabled()) {
        // A separate reader, so that tracing outgoing bytes cannot disturb a partly received APDU
        // held in _reader.
        ApduReader reader;
        const FramedApdus framed = reader.feed(apdu);
        for (const Apdu& one : framed.apdus)
            qCInfo(lcZvtTrace).noquote() << "ECR -> PT" << traceText(one);
    }
    _queued += apdu.size();
    _socket->write(apdu);
}

void TcpLink::close() {
    if (_closed)
        return;
    _closed = true;
    _connectTimer.stop();
    // The socket's signals are cut off before it is shut down; otherwise its disconnected signal
    // would come back into this object during a deliberate close.
    _socket->disconnect(this);
    if (_open)
        _socket->flush();
    _open = false;
    _socket->disconnectFromHost();
    if (_socket->state() != QAbstractSocket::UnconnectedState)
        _socket->abort();
}

void TcpLink::onReadyRead() {
    if (_closed)
        return;
    const FramedApdus framed = _reader.feed(_socket->readAll());
    for (const Apdu& apdu : framed.apdus) {
        // A receiver of received() may close the link, so the flag is checked before each APDU;
        // the rest of the batch is then discarded.
        if (_closed)
            return;
        if (traceEnabled())
            qCInfo(lcZvtTrace).noquote() << "PT -> ECR" << traceText(apdu);
        emit received(apdu);
    }
    if (framed.error && !_closed)
        fail(LinkFailure::OutOfStep, QStringLiteral("APDU length above the limit"));
}

void TcpLink::fail(LinkFailure failure, const QString& detail) {
    if (_closed)
        return;
    // Closing before emitting means receivers already see isOpen() false, and failed() goes out at
    // most once.
    close();
    emit failed(failure, detail);
}

} // namespace vn_zvt
