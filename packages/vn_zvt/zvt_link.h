#pragma once

// The line to one terminal, as the session sees it: open it, hand it APDUs to send, receive the
// terminal's APDUs, learn when it fails. How the bytes travel (bare over TCP, or framed with
// ACK/NAK on a serial line) is the link's business; the session never asks which one it has.
//
// A link is used for one command and closed after it. With the trace on, every APDU in both
// directions goes to the category "vn.zvt.trace" as masked hex (apdu_trace.h), and a link with a
// transport of its own (serial) adds its events (ACK, NAK, repeats, dropped frames) as lines.

#include "vn_zvt/apdu.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vn_zvt {

enum class LinkFailure {
    ConnectFailed,      // not opened, for a reason not listed below
    HostNotFound,       // network: the host name is not known (the name lookup failed)
    ConnectionRefused,  // network: the host refused the connection (nothing listens on the port)
    ConnectTimedOut,    // network: no connection within the connect time-out
    NetworkUnreachable, // network: this computer has no route to the host's network
    Lost,               // closed by the peer or broken after it was open
    OutOfStep,          // an APDU length above the limit: the stream cannot be trusted any more
    PortNotFound,       // serial: no such port
    PortBusy,           // serial: another program has the port open
    PortAccessDenied,   // serial: this user may not open the port (Linux: not in the group dialout)
    NotAcknowledged,    // serial: a frame was refused (NAK) or not answered, also when repeated
};

// "port not found" ...: for logs.
const char* linkFailureName(LinkFailure failure);

class ZvtLink : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZvtLink)

public:
    explicit ZvtLink(QObject* parent = nullptr)
        : QObject(parent) {}
    ~ZvtLink() override = default;

    void setTraceEnabled(bool enabled) { _trace = enabled; }
    bool traceEnabled() const { return _trace; }

    // Where the link goes, for logs: "127.0.0.1:20007", "/dev/ttyUSB0 9600 8N2".
    virtual QString target() const = 0;

    // Opens; opened() or failed() follows, never before this returns.
    virtual void open() = 0;
    // Queues `apdu` (wire bytes of one APDU) for sending. Only while open.
    virtual void send(const QByteArray& apdu) = 0;
    // Since open(): bytes of APDUs given to send(), and of those the bytes that have left this
    // computer (TCP: handed to the operating system; serial: acknowledged by the terminal, or sent
    // whole and not refused). An APDU whose last byte is at queued position P has left when
    // writtenBytes() >= P; one that has not left cannot have reached the terminal.
    virtual qint64 queuedBytes() const = 0;
    virtual qint64 writtenBytes() const = 0;
    qint64 unsentBytes() const { return queuedBytes() - writtenBytes(); }
    virtual bool isOpen() const = 0;
    // Hands on what is queued and closes. No signal follows.
    virtual void close() = 0;

signals:
    void opened();
    void received(const vn_zvt::Apdu& apdu);
    // `detail` is English for the log and names the host or port.
    void failed(vn_zvt::LinkFailure failure, const QString& detail);

private:
    bool _trace = false;
};

// Makes a new, unopened link for each command.
using LinkFactory = std::function<std::unique_ptr<ZvtLink>()>;

} // namespace vn_zvt
