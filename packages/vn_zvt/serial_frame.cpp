/*
 * Wraps APDUs into serial frames and takes them out of a byte stream again. SerialDeframer is a
 * state machine: take() moves _state and fills _content byte by byte, complete() checks a finished
 * frame, and drop() reports a refused one; after either, _content is empty and the hunt for a
 * start begins anew. The state lasts between calls, so a frame may be spread over several reads,
 * and _lastByteMs tells how long it has been waiting.
 */
#include "vn_zvt/serial_frame.h"

#include "vn_zvt/apdu_reader.h"

namespace vn_zvt {

// Works from the lowest bit up, with no final inversion. The single byte 03 gives 329B, which a
// frame sends as 9B 32.
quint16 serialCrc(QByteArrayView bytes) {
    quint16 crc = 0;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray encodeSerialFrame(QByteArrayView apdu) {
    QByteArray frame;
    // The 6 is four framing bytes and two CRC bytes; the eighth is room for doubled 10s, and more
    // of them only make the array grow.
    frame.reserve(apdu.size() + apdu.size() / 8 + 6);
    frame.append(char(serial_byte::dle)).append(char(serial_byte::stx));
    for (const char c : apdu) {
        frame.append(c);
        if (quint8(c) == serial_byte::dle)
            frame.append(c);
    }
    frame.append(char(serial_byte::dle)).append(char(serial_byte::etx));
    // Built from the APDU as given, so a 10 counts once here although it was sent twice.
    QByteArray covered(apdu.data(), apdu.size());
    covered.append(char(serial_byte::etx));
    const quint16 crc = serialCrc(covered);
    // The CRC bytes go as they are: the receiver takes the two bytes after 10 03 without looking
    // for doubling.
    frame.append(char(crc & 0xFF)).append(char(crc >> 8));
    return frame;
}

const char* frameDropName(FrameDrop drop) {
    switch (drop) {
    case FrameDrop::BadCrc:
        return "wrong CRC";
    case FrameDrop::BadEscape:
        return "10 followed by a byte that has no meaning there";
    case FrameDrop::NotAnApdu:
        return "content is not one APDU";
    case FrameDrop::TooLong:
        return "frame longer than any APDU";
    case FrameDrop::ByteGap:
        return "gap above T1 inside the frame";
    }
    return "?";
}

SerialDeframer::SerialDeframer(std::chrono::milliseconds t1, qsizetype maxDataLength)
    : _t1(t1.count())
    , _maxContent(maxDataLength + apdu_length::maxHeader) {}

void SerialDeframer::reset() {
    _state = State::Hunting;
    _content.clear();
    _skipped = 0;
}

std::optional<qint64> SerialDeframer::deadline() const {
    if (!inFrame())
        return std::nullopt;
    return _lastByteMs + _t1;
}

QList<SerialEvent> SerialDeframer::expire(qint64 nowMs) {
    QList<SerialEvent> events;
    if (inFrame() && nowMs - _lastByteMs > _t1)
        drop(FrameDrop::ByteGap, events);
    return events;
}

QList<SerialEvent> SerialDeframer::feed(QByteArrayView bytes, qint64 nowMs) {
    // An open frame is checked first, while _lastByteMs still holds the time of the previous read.
    // The bytes of one read share one time, so no gap is seen between them, and an empty read does
    // not move the time.
    QList<SerialEvent> events = expire(nowMs);
    for (const char c : bytes)
        take(quint8(c), events);
    if (!bytes.isEmpty())
        _lastByteMs = nowMs;
    return events;
}

void SerialDeframer::take(quint8 byte, QList<SerialEvent>& events) {
    switch (_state) {
    case State::Hunting:
        if (byte == serial_byte::dle)
            _state = State::HuntingDle;
        else if (byte == serial_byte::ack)
            events.append(SerialEvent{SerialEvent::Kind::Ack, {}, {}});
        else if (byte == serial_byte::nak)
            events.append(SerialEvent{SerialEvent::Kind::Nak, {}, {}});
        else
            ++_skipped;
        return;
    case State::HuntingDle:
        if (byte == serial_byte::stx) {
            _state = State::Content;
            _content.clear();
            return;
        }
        ++_skipped;
        if (byte == serial_byte::dle) {
            // A doubled 10 of a frame whose start was missed: both are content, not a start.
            ++_skipped;
            _state = State::Hunting;
            return;
        }
        _state = State::Hunting;
        // The byte after a stray 10 may have a meaning of its own: 10 06 counts one skipped byte
        // and still yields an Ack. The call nests only once, since _state is Hunting again and the
        // byte is not 10.
        take(byte, events);
        return;
    case State::Content:
        if (byte == serial_byte::dle) {
            _state = State::ContentDle;
            return;
        }
        if (_content.size() >= _maxContent) {
            drop(FrameDrop::TooLong, events);
            return;
        }
        _content.append(char(byte));
        return;
    case State::ContentDle:
        if (byte == serial_byte::dle) {
            // A doubled 10 takes up one byte of the limit, not two.
            if (_content.size() >= _maxContent) {
                drop(FrameDrop::TooLong, events);
                return;
            }
            _content.append(char(byte));
            _state = State::Content;
        } else if (byte == serial_byte::etx) {
            _state = State::CrcLow;
        } else if (byte == serial_byte::stx) {
            // The sender started over: what came before is given up without a NAK, which would
            // make it repeat the frame that now follows.
            _content.clear();
            _state = State::Content;
        } else {
            drop(FrameDrop::BadEscape, events);
        }
        return;
    case State::CrcLow:
        _crcLow = byte;
        _state = State::CrcHigh;
        return;
    case State::CrcHigh:
        // Low byte first: 9B and then 32 give 329B.
        _crcReceived = quint16(_crcLow | (byte << 8));
        complete(events);
        return;
    }
}

void SerialDeframer::complete(QList<SerialEvent>& events) {
    QByteArray covered = _content;
    covered.append(char(serial_byte::etx));
    if (serialCrc(covered) != _crcReceived) {
        drop(FrameDrop::BadCrc, events);
        return;
    }
    // _maxContent includes the header, so that is taken off again to give the reader the
    // constructor's data limit. The reader is new for each frame, so bytes left in it can only
    // come from this one and mean that it is not exactly one APDU.
    ApduReader reader(_maxContent - apdu_length::maxHeader);
    const FramedApdus framed = reader.feed(_content);
    if (framed.error || framed.apdus.size() != 1 || reader.bufferedBytes() != 0) {
        drop(FrameDrop::NotAnApdu, events);
        return;
    }
    events.append(SerialEvent{SerialEvent::Kind::Frame, framed.apdus.first(), {}});
    _content.clear();
    _state = State::Hunting;
}

// Leaves _skipped alone, so the content of refused frames is not counted there.
void SerialDeframer::drop(FrameDrop why, QList<SerialEvent>& events) {
    events.append(SerialEvent{SerialEvent::Kind::Dropped, {}, why});
    _content.clear();
    _state = State::Hunting;
}

} // namespace vn_zvt
