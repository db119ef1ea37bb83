#pragma once

// The serial line's transport, on top of the frames (serial_frame.h), still without a port of its
// own: bytes go out through a writer function and come in through receive(). It answers every
// frame at once with ACK (good) or NAK (wrong CRC, unreadable, cut by a gap above T1), sends one
// frame at a time and waits T2 for its ACK, and repeats a frame that got NAK or no answer at most
// `repeats` times; after that the line has failed. ACKs and NAKs that come while no frame of its
// own waits are ignored, as are bytes outside frames.
//
// Used by SerialLink on a serial port and by the stand-in terminal on a pseudo-terminal.

#include "vn_zvt/apdu.h"
#include "vn_zvt/serial_frame.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vn_zvt {

struct SerialTimeouts {
    std::chrono::milliseconds t1{200};  // the longest gap between two bytes of a frame
    std::chrono::milliseconds t2{5000}; // a frame's ACK or NAK, after the frame has left
    int repeats = 2;                    // a frame that got NAK or no answer goes again this often
};

class SerialTransport final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialTransport)

public:
    using Writer = std::function<void(const QByteArray& bytes)>;

    // `baudRate` (bits per second, 10 bits a byte) adds a frame's own time on the line to T2;
    // 0 adds nothing.
    SerialTransport(SerialTimeouts timeouts, qint32 baudRate, Writer writer, QObject* parent = nullptr);

    // Queues one APDU (its wire bytes); it goes as soon as the frames before it are acknowledged.
    void send(const QByteArray& apdu);
    // Bytes read from the line.
    void receive(QByteArrayView bytes);
    // Frames queued but not sent yet go out once each, without waiting for ACKs, and the transport
    // stops: for closing the line after the last answer.
    void sendRemainingOnce();
    // Stops every timer; nothing more is sent or reported.
    void stop();

    // APDU bytes given to send(), and of those the bytes that have left: acknowledged, or sent
    // whole and not refused with NAK (an unanswered frame may have arrived).
    qint64 queuedBytes() const { return _queued; }
    qint64 writtenBytes() const;
    bool hasFailed() const { return _failed; }

    // For a stand-in terminal that misbehaves: refuse the next `count` good frames with NAK, and
    // send the next `count` frames with a wrong CRC.
    void refuseGoodFrames(int count) { _refuseLeft = count; }
    void corruptOutgoingFrames(int count) { _corruptLeft = count; }

signals:
    void received(const vn_zvt::Apdu& apdu);
    // A frame was refused or left unanswered also after its repeats.
    void failed(const QString& detail);
    // ACK, NAK, repeats, dropped frames: one line each, for the trace.
    void transportEvent(const QString& line);

private:
    struct Outgoing {
        QByteArray frame;
        qint64 apduBytes = 0;
        QString name; // "06 01" for the log
        int transmissions = 0;
        bool mayHaveArrived = false; // a transmission ended without NAK
    };

    void handle(const QList<SerialEvent>& events);
    void transmit();
    void onAck();
    void onRefusedOrSilent(bool nak);
    void armT1();
    void write(const QByteArray& bytes);

    SerialTimeouts _timeouts;
    qint32 _baudRate;
    Writer _writer;
    SerialDeframer _deframer;
    QElapsedTimer _clock;
    QTimer _t1Timer;
    QTimer _t2Timer;
    QList<Outgoing> _outbox;
    bool _awaitingAck = false;
    qint64 _queued = 0;
    qint64 _acknowledged = 0;
    bool _failed = false;
    bool _stopped = false;
    int _refuseLeft = 0;
    int _corruptLeft = 0;
};

} // namespace vn_zvt
