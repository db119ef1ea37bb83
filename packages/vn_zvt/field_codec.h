#pragma once

// The field encodings every message is made of: packed BCD, the Fx-digit lengths of LLVAR and
// LLLVAR fields, and a cursor that reads a message's data without running past its end.

#include "vn_zvt/decode_result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vn_zvt {

// `value` as `byteCount` bytes of BCD, two digits a byte, most significant first; nullopt when it
// does not fit.
std::optional<QByteArray> encodeBcd(quint64 value, int byteCount);

// The number in BCD bytes; nullopt when a nibble is not a decimal digit or the number has more
// than 18 digits.
std::optional<quint64> decodeBcd(QByteArrayView bytes);

// The digits of a BCD field that may be masked, as text: 0-9 as digits, E (masked digit) as '*',
// and F only as padding after the last digit. Nullopt for any other nibble or an F in between.
std::optional<QString> decodeMaskedDigits(QByteArrayView bytes);

// `value` behind its length as `lengthDigits` bytes Fx (2 for LLVAR, 3 for LLLVAR); nullopt when
// the length has more digits than that.
std::optional<QByteArray> encodeVarLength(QByteArrayView value, int lengthDigits);

class ByteCursor final {
public:
    explicit ByteCursor(QByteArrayView bytes)
        : _bytes(bytes) {}

    qsizetype offset() const { return _offset; }
    qsizetype remaining() const { return _bytes.size() - _offset; }
    bool atEnd() const { return _offset >= _bytes.size(); }
    std::optional<quint8> peek() const;
    QByteArrayView rest() const { return _bytes.sliced(_offset); }

    std::optional<quint8> takeByte();
    // The next `count` bytes, or nullopt (and nothing taken) when fewer are left.
    std::optional<QByteArrayView> take(qsizetype count);
    // An LLVAR (lengthDigits 2) or LLLVAR (3) value; on failure nothing is taken.
    DecodeResult<QByteArrayView> takeVar(int lengthDigits);

private:
    QByteArrayView _bytes;
    qsizetype _offset = 0;
};

} // namespace vn_zvt
