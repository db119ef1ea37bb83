#pragma once

// One application message as it travels over TCP: class byte, instruction byte, length, data.
// Commands (04, 05, 06, 08 ...) carry CLASS INSTR; responses carry CCRC APRC (80 00, 84 xx).

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace vn_zvt {

struct Apdu {
    quint8 classByte = 0;
    quint8 instrByte = 0;
    QByteArray data;

    // Class and instruction as one number: 06 01 is 0x0601.
    quint16 code() const { return quint16((classByte << 8) | instrByte); }

    friend bool operator==(const Apdu&, const Apdu&) = default;
};

namespace apdu_length {
// Data up to this length takes one length byte; longer data takes FF lo hi (little-endian).
inline constexpr qsizetype maxShort = 0xFE;
inline constexpr quint8 extendedMarker = 0xFF;
// The most the FF lo hi form can say.
inline constexpr qsizetype maxData = 0xFFFF;
// Class, instruction and the longest length field.
inline constexpr qsizetype maxHeader = 5;
} // namespace apdu_length

// The wire bytes; nullopt when the data is longer than the length field can say.
std::optional<QByteArray> encodeApdu(const Apdu& apdu);

// Wire bytes of an APDU whose data is known to fit (every command this package builds).
QByteArray encodeShortApdu(quint8 classByte, quint8 instrByte, QByteArrayView data);

} // namespace vn_zvt
