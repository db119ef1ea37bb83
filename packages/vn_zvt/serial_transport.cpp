/*
 * Runs a stop-and-wait exchange: the head of _outbox is the one frame awaiting its ACK, and only
 * onAck() removes it. send() and onAck() start transmit(), while a NAK or the end of T2 leads to
 * onRefusedOrSilent(), which repeats the head or fails the line. Incoming bytes pass through the
 * deframer into handle(), and armT1() follows each feed() or expire() so that the timer matches
 * the deframer's deadline. Once _stopped is set nothing resets it, so a stopped or failed
 * transport cannot be used again.
 */
#include "vn_zvt/serial_transport.h"

#include "vn_zvt/zvt_logging.h"

namespace vn_zvt {

namespace {

QString apduName(QByteArrayView apdu) {
    if (apdu.size() < 2)
        return QStringLiteral("?");
    // The casts keep a byte such as 84 from being sign-extended to FFFFFF84 where char is signed.
    return QString::asprintf("%02X %02X", quint8(apdu[0]), quint8(apdu[1]));
}

} // namespace

SerialTransport::SerialTransport(SerialTimeouts timeouts, qint32 baudRate, Writer writer, QObject* parent)
    : QObject(parent)
    , _timeouts(timeouts)
    , _baudRate(baudRate)
    , _writer(std::move(writer))
    , _deframer(timeouts.t1) {
    _clock.start();
    _t1Timer.setSingleShot(true);
    _t2Timer.setSingleShot(true);
    connect(&_t1Timer, &QTimer::timeout, this, [this] {
        handle(_deframer.expire(_clock.elapsed()));
        armT1();
    });
    connect(&_t2Timer, &QTimer::timeout, this, [this] { onRefusedOrSilent(false); });
}

qint64 SerialTransport::writtenBytes() const {
    qint64 written = _acknowledged;
    // The head counts while its ACK is pending, or once any transmission of it went unanswered.
    // With 10 bytes acknowledged and a 20-byte head waiting the result is 30; if that head got
    // nothing but NAKs it falls back to 10.
    if (!_outbox.isEmpty() && (_awaitingAck || _outbox.first().mayHaveArrived))
        written += _outbox.first().apduBytes;
    return written;
}

void SerialTransport::send(const QByteArray& apdu) {
    if (_failed || _stopped)
        return;
    _queued += apdu.size();
    _outbox.append(Outgoing{encodeSerialFrame(apdu), apdu.size(), apduName(apdu)});
    if (!_awaitingAck)
        transmit();
}

void SerialTransport::receive(QByteArrayView bytes) {
    if (_stopped)
        return;
    handle(_deframer.feed(bytes, _clock.elapsed()));
    armT1();
}

void SerialTransport::sendRemainingOnce() {
    if (!_failed && !_stopped) {
        // While an ACK is pending, entry 0 is already on the line and is skipped.
        for (qsizetype i = _awaitingAck ? 1 : 0; i < _outbox.size(); ++i)
            write(_outbox[i].frame);
    }
    stop();
}

void SerialTransport::stop() {
    _stopped = true;
    _t1Timer.stop();
    _t2Timer.stop();
}

void SerialTransport::handle(const QList<SerialEvent>& events) {
    for (const SerialEvent& event : events) {
        // Checked before each event because a slot of received(), or a failed line, can stop the
        // transport halfway through the list.
        if (_stopped)
            return;
        switch (event.kind) {
        case SerialEvent::Kind::Frame:
            if (_refuseLeft > 0) {
                --_refuseLeft;
                write(QByteArray(1, char(serial_byte::nak)));
                emit transportEvent(QStringLiteral("NAK sent: good frame refused on purpose"));
                break;
            }
            // The ACK is written before received() is emitted, so a reply sent from a slot follows
            // it on the line.
            write(QByteArray(1, char(serial_byte::ack)));
            emit received(event.apdu);
            break;
        case SerialEvent::Kind::Dropped:
            write(QByteArray(1, char(serial_byte::nak)));
            if (event.drop == FrameDrop::ByteGap)
                qCWarning(lcZvt) << "handle(): frame dropped, a gap above T1 inside it";
            emit transportEvent(QStringLiteral("NAK sent: ") + QLatin1String(frameDropName(event.drop)));
            break;
        case SerialEvent::Kind::Ack:
            if (_awaitingAck) {
                emit transportEvent(QStringLiteral("ACK received for ") + _outbox.first().name);
                onAck();
            } else {
                emit transportEvent(QStringLiteral("stray ACK ignored"));
            }
            break;
        case SerialEvent::Kind::Nak:
            if (_awaitingAck) {
                emit transportEvent(QStringLiteral("NAK received for ") + _outbox.first().name);
                onRefusedOrSilent(true);
            } else {
                emit transportEvent(QStringLiteral("stray NAK ignored"));
            }
            break;
        }
    }
}

void SerialTransport::transmit() {
    if (_outbox.isEmpty() || _failed || _stopped)
        return;
    Outgoing& head = _outbox.first();
    ++head.transmissions;
    if (head.transmissions > 1)
        emit transportEvent(QStringLiteral("repeat %1 of %2").arg(head.transmissions - 1).arg(head.name));
    // The flag and T2 are set before write(), so an answer that the writer delivers at once is not
    // taken for a stray one.
    _awaitingAck = true;
    QByteArray frame = head.frame;
    if (_corruptLeft > 0) {
        --_corruptLeft;
        // XOR with a non-zero value always changes the byte. Only the copy is damaged, so a repeat
        // can go out intact.
        frame[frame.size() - 1] = char(frame.back() ^ 0x5A);
    }
    // T2 runs from the frame's last byte on the line, which at a low speed is a while after the
    // write for a long frame.
    const qint64 lineMs = _baudRate > 0 ? frame.size() * 10 * 1000 / _baudRate : 0;
    // A 100-byte frame at 9600 baud adds 100 * 10 * 1000 / 9600 = 104 ms to T2.
    _t2Timer.start(_timeouts.t2 + std::chrono::milliseconds(lineMs));
    write(frame);
}

void SerialTransport::onAck() {
    _t2Timer.stop();
    _awaitingAck = false;
    _acknowledged += _outbox.takeFirst().apduBytes;
    transmit();
}

void SerialTransport::onRefusedOrSilent(bool nak) {
    if (!_awaitingAck)
        return;
    _t2Timer.stop();
    _awaitingAck = false;
    Outgoing& head = _outbox.first();
    if (!nak) {
        // Stays set for this frame, even if a later repeat gets a NAK.
        head.mayHaveArrived = true;
        emit transportEvent(QStringLiteral("no ACK within T2 for ") + head.name);
    }
    // With repeats = 2, the first and second transmissions are followed by another; after the
    // third the line fails.
    if (head.transmissions <= _timeouts.repeats) {
        qCInfo(lcZvt).noquote() << "onRefusedOrSilent():" << head.name
                                << (nak ? "refused (NAK)" : "not answered") << "- sending it again";
        transmit();
        return;
    }
    // Set before the signals go out, so that a slot already sees hasFailed() and its send() does
    // nothing.
    _failed = true;
    stop();
    const QString detail =
        QStringLiteral("%1 %2 after %3 transmissions")
            .arg(head.name, nak ? QStringLiteral("refused (NAK)") : QStringLiteral("not answered"))
            .arg(head.transmissions);
    emit transportEvent(QStringLiteral("line failed: ") + detail);
    emit failed(detail);
}

void SerialTransport::armT1() {
    if (_stopped)
        return;
    const std::optional<qint64> deadline = _deframer.deadline();
    if (!deadline) {
        _t1Timer.stop();
        return;
    }
    // One millisecond past the deadline, so that the gap is above T1 when the timer fires.
    _t1Timer.start(std::chrono::milliseconds(std::max<qint64>(0, *deadline - _clock.elapsed() + 1)));
}

void SerialTransport::write(const QByteArray& bytes) {
    if (_writer)
        _writer(bytes);
}

} // namespace vn_zvt
