#pragma once

// The frames of the serial line, without any I/O: every APDU travels as
//     10 02 <APDU with every 10 doubled> 10 03 <CRC lo> <CRC hi>
// with the CRC-16/KERMIT (reflected CCITT polynomial 0x8408, start 0) over the APDU and the 03,
// not over the doubling bytes. The receiver answers each frame with 06 (ACK) or 15 (NAK).
//
// SerialDeframer cuts the received bytes into frames, ACKs, NAKs and what must be refused. The
// time of each read comes from the caller, so the byte gap T1 inside a frame is checked without a
// clock of its own: a frame whose bytes are more than T1 apart is dropped.

#include "vn_zvt/apdu.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <chrono>
#include <optional>

namespace vn_zvt {

namespace serial_byte {
inline constexpr quint8 dle = 0x10;
inline constexpr quint8 stx = 0x02;
inline constexpr quint8 etx = 0x03;
inline constexpr quint8 ack = 0x06;
inline constexpr quint8 nak = 0x15;
} // namespace serial_byte

// CRC-16/KERMIT over `bytes`: for a frame, the APDU followed by 03.
quint16 serialCrc(QByteArrayView bytes);

// The frame that carries `apdu` (its wire bytes).
QByteArray encodeSerialFrame(QByteArrayView apdu);

// Why a frame was refused with NAK.
enum class FrameDrop {
    BadCrc,    // the CRC does not match the content
    BadEscape, // 10 followed by something other than 10, 03 or 02 inside the frame
    NotAnApdu, // the CRC matches, but the content is not exactly one APDU
    TooLong,   // more content than the longest APDU
    ByteGap,   // more than T1 between two bytes of the frame
};

const char* frameDropName(FrameDrop drop);

struct SerialEvent {
    enum class Kind {
        Frame,   // a good frame: answer ACK; `apdu` is its content
        Dropped, // a frame that must be refused: answer NAK; `drop` says why
        Ack,     // 06 between frames
        Nak,     // 15 between frames
    };
    Kind kind = Kind::Frame;
    Apdu apdu;
    FrameDrop drop = FrameDrop::BadCrc;

    friend bool operator==(const SerialEvent&, const SerialEvent&) = default;
};

class SerialDeframer final {
public:
    // `maxDataLength` bounds the content as ApduReader bounds an APDU's data.
    explicit SerialDeframer(std::chrono::milliseconds t1 = std::chrono::milliseconds(200),
                            qsizetype maxDataLength = apdu_length::maxData);

    // Takes the bytes of one read, received at `nowMs` (any steady clock in milliseconds), and
    // gives back what they complete, in order. A frame that was open for more than T1 since its
    // last byte is dropped before the new bytes are read. Bytes outside a frame other than 06, 15
    // and the start 10 02 are skipped.
    QList<SerialEvent> feed(QByteArrayView bytes, qint64 nowMs);
    // For a line that went quiet: drops the open frame if its last byte is more than T1 before
    // `nowMs`. Empty while no frame is open or its time is not up.
    QList<SerialEvent> expire(qint64 nowMs);
    // When expire() will drop the open frame; nullopt while none is open.
    std::optional<qint64> deadline() const;

    bool inFrame() const { return _state != State::Hunting; }
    // Bytes outside frames that were neither 06, 15 nor part of 10 02, since the start.
    qint64 skippedBytes() const { return _skipped; }
    void reset();

private:
    enum class State {
        Hunting,    // between frames
        HuntingDle, // between frames, after a 10
        Content,    // inside a frame
        ContentDle, // inside a frame, after a 10
        CrcLow,     // after 10 03
        CrcHigh,    // after the CRC's low byte
    };

    void take(quint8 byte, QList<SerialEvent>& events);
    void drop(FrameDrop why, QList<SerialEvent>& events);
    void complete(QList<SerialEvent>& events);

    qint64 _t1;
    qsizetype _maxContent;
    State _state = State::Hunting;
    QByteArray _content;
    quint8 _crcLow = 0;
    quint16 _crcReceived = 0;
    qint64 _lastByteMs = 0;
    qint64 _skipped = 0;
};

} // namespace vn_zvt
