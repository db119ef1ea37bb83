/*
 * Converts numbers to and from packed BCD, reads masked digit strings, and writes and reads values
 * behind Fx length digits. ByteCursor holds a view and an offset, not a copy, so the bytes must
 * outlive it and the views it returns. Its reads check the remaining size first and move the
 * offset only on success.
 */
#include "vn_zvt/field_codec.h"

namespace vn_zvt {

std::optional<QByteArray> encodeBcd(quint64 value, int byteCount) {
    if (byteCount < 0)
        return std::nullopt;
    QByteArray bytes(byteCount, '\0');
    // Fills from the last byte backwards, two digits at a time: 1234 in two bytes writes 34, then
    // 12. Unused leading bytes stay zero.
    for (int i = byteCount - 1; i >= 0; --i) {
        const quint8 low = value % 10;
        value /= 10;
        const quint8 high = value % 10;
        value /= 10;
        bytes[i] = char((high << 4) | low);
    }
    // Digits left over mean the number needs more bytes; returning the array would silently drop
    // the leading ones.
    if (value != 0)
        return std::nullopt;
    return bytes;
}

std::optional<quint64> decodeBcd(QByteArrayView bytes) {
    // Nine bytes are 18 digits, which fit a quint64 and a qint64. Ten bytes could overflow the
    // sum.
    if (bytes.size() > 9)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : bytes) {
        const quint8 byte = quint8(c);
        const quint8 high = byte >> 4;
        const quint8 low = byte & 0x0F;
        if (high > 9 || low > 9)
            return std::nullopt;
        value = value * 100 + high * 10 + low;
    }
    return value;
}

std::optional<QString> decodeMaskedDigits(QByteArrayView bytes) {
    QString digits;
    digits.reserve(bytes.size() * 2);
    bool padded = false;
    for (const char c : bytes) {
        for (const quint8 nibble : {quint8(quint8(c) >> 4), quint8(quint8(c) & 0x0F)}) {
            // Once an F is seen only further F may follow: 12 3F gives "123", while 1F 23 is
            // refused at the 2.
            if (nibble == 0x0F) {
                padded = true;
                continue;
            }
            if (padded)
                return std::nullopt;
            if (nibble <= 9)
                digits.append(QChar(u'0' + nibble));
            else if (nibble == 0x0E)
                digits.append(u'*');
            else
                return std::nullopt;
        }
    }
    return digits;
}

std::optional<QByteArray> encodeVarLength(QByteArrayView value, int lengthDigits) {
    qsizetype length = value.size();
    QByteArray bytes(lengthDigits, '\0');
    for (int i = lengthDigits - 1; i >= 0; --i) {
        // The last digit is written first, so 12 in two digits becomes F1 F2. A rest after the
        // loop means the length does not fit.
        bytes[i] = char(0xF0 | (length % 10));
        length /= 10;
    }
    if (length != 0)
        return std::nullopt;
    bytes.append(value.data(), value.size());
    return bytes;
}

std::optional<quint8> ByteCursor::peek() const {
    if (atEnd())
        return std::nullopt;
    return quint8(_bytes[_offset]);
}

std::optional<quint8> ByteCursor::takeByte() {
    const std::optional<quint8> byte = peek();
    if (byte)
        ++_offset;
    return byte;
}

std::optional<QByteArrayView> ByteCursor::take(qsizetype count) {
    if (count < 0 || count > remaining())
        return std::nullopt;
    const QByteArrayView taken = _bytes.sliced(_offset, count);
    _offset += count;
    return taken;
}

DecodeResult<QByteArrayView> ByteCursor::takeVar(int lengthDigits) {
    const qsizetype start = _offset;
    if (remaining() < lengthDigits)
        return DecodeError{DecodeErrorKind::Truncated, start};
    qsizetype length = 0;
    for (int i = 0; i < lengthDigits; ++i) {
        const quint8 byte = quint8(_bytes[start + i]);
        // Both halves are checked: the high one must be F and the low one a decimal digit, so FA
        // is a bad length reported at its own offset.
        if ((byte & 0xF0) != 0xF0 || (byte & 0x0F) > 9)
            return DecodeError{DecodeErrorKind::BadLength, start + i};
        length = length * 10 + (byte & 0x0F);
    }
    // The offset has not moved yet, so the length digits are subtracted here. Moving it only after
    // this check leaves the cursor untouched on failure and guarantees that the take below
    // succeeds.
    if (remaining() - lengthDigits < length)
        return DecodeError{DecodeErrorKind::Truncated, start};
    _offset += lengthDigits;
    return *take(length);
}

} // namespace vn_zvt
