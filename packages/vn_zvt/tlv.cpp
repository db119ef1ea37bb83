/*
 * Reads and writes BER-TLV. Decoding walks the bytes with a cursor, taking tag, length and value
 * in turn, and descends into the value of a constructed tag until the level is used up. The first
 * error ends the whole decoding, with its offset counted from the start of the outermost bytes.
 * Encoding builds one object at a time and leaves nesting to the caller.
 */
#include "vn_zvt/tlv.h"

#include "vn_zvt/field_codec.h"

namespace vn_zvt {

namespace {

// Shifts down to the tag's first byte, which alone carries the bit: 0x2F07 gives 2F and is
// constructed, 0x1F07 gives 1F and is not.
bool constructedTag(quint32 tag) {
    quint32 first = tag;
    while (first > 0xFF)
        first >>= 8;
    return (first & 0x20) != 0;
}

DecodeResult<quint32> readTag(ByteCursor& cursor) {
    const qsizetype start = cursor.offset();
    const std::optional<quint8> first = cursor.takeByte();
    if (!first)
        return DecodeError{DecodeErrorKind::Truncated, start};
    quint32 tag = *first;
    if ((*first & 0x1F) != 0x1F)
        return tag;
    for (int bytes = 1;; ++bytes) {
        // Checked before another byte is taken, so a tag never outgrows the four bytes of a
        // quint32.
        if (bytes == tlv_limits::maxTagBytes)
            return DecodeError{DecodeErrorKind::TagTooLong, start};
        const std::optional<quint8> next = cursor.takeByte();
        if (!next)
            return DecodeError{DecodeErrorKind::Truncated, start};
        tag = (tag << 8) | *next;
        if ((*next & 0x80) == 0)
            return tag;
    }
}

} // namespace

// Example: 82 01 00 has a count of 2 and gives 256. The length is not compared with the bytes that
// remain; the caller's take() does that.
DecodeResult<qsizetype> takeBerLength(ByteCursor& cursor) {
    const qsizetype start = cursor.offset();
    const std::optional<quint8> first = cursor.takeByte();
    if (!first)
        return DecodeError{DecodeErrorKind::Truncated, start};
    if (*first < 0x80)
        return qsizetype(*first);
    const int count = *first & 0x7F;
    if (count == 0 || count > 4) // 80 is the indefinite form, which a container of fixed size never uses
        return DecodeError{DecodeErrorKind::BadLength, start};
    const std::optional<QByteArrayView> bytes = cursor.take(count);
    if (!bytes)
        return DecodeError{DecodeErrorKind::Truncated, start};
    quint64 length = 0;
    for (const char c : *bytes)
        length = (length << 8) | quint8(c);
    return qsizetype(length);
}

namespace {

// `base` is where `bytes` begins in the outermost input and is added to each error offset. Empty
// input gives an empty list.
DecodeResult<QList<TlvObject>> decodeLevel(QByteArrayView bytes, qsizetype base, int depth) {
    QList<TlvObject> objects;
    ByteCursor cursor(bytes);
    while (!cursor.atEnd()) {
        const qsizetype start = cursor.offset();
        const DecodeResult<quint32> tag = readTag(cursor);
        if (!tag)
            return DecodeError{tag.error().kind, base + tag.error().offset};
        const DecodeResult<qsizetype> length = takeBerLength(cursor);
        if (!length)
            return DecodeError{length.error().kind, base + length.error().offset};
        const qsizetype valueStart = cursor.offset();
        const std::optional<QByteArrayView> value = cursor.take(*length);
        if (!value)
            return DecodeError{DecodeErrorKind::Truncated, base + start};
        TlvObject object{*tag, value->toByteArray(), {}};
        if (object.constructed()) {
            // The outermost level has depth 0, so constructed tags are read at depths 0 to 7 and
            // refused at 8. This bounds the recursion whatever the input holds.
            if (depth >= tlv_limits::maxDepth)
                return DecodeError{DecodeErrorKind::BadValue, base + start};
            DecodeResult<QList<TlvObject>> children = decodeLevel(*value, base + valueStart, depth + 1);
            if (!children)
                return children.error();
            object.children = std::move(children).value();
        }
        objects.append(std::move(object));
    }
    return objects;
}

} // namespace

bool TlvObject::constructed() const {
    return constructedTag(tag);
}

DecodeResult<QList<TlvObject>> decodeTlv(QByteArrayView bytes) {
    return decodeLevel(bytes, 0, 0);
}

// An object is compared before its children, so an outer match wins. The pointer leads into
// `objects` and is valid only while that list lives unchanged.
const TlvObject* findTlv(const QList<TlvObject>& objects, quint32 tag) {
    for (const TlvObject& object : objects) {
        if (object.tag == tag)
            return &object;
        if (const TlvObject* inner = findTlv(object.children, tag))
            return inner;
    }
    return nullptr;
}

// Example: 127 gives 7F, 200 gives 81 C8 and 256 gives 82 01 00.
QByteArray encodeBerLength(qsizetype length) {
    QByteArray bytes;
    if (length < 0x80) {
        bytes.append(char(length));
        return bytes;
    }
    while (length > 0) {
        bytes.prepend(char(length & 0xFF));
        length >>= 8;
    }
    bytes.prepend(char(0x80 | bytes.size()));
    return bytes;
}

QByteArray encodeTlv(quint32 tag, QByteArrayView value) {
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const quint8 byte = (tag >> shift) & 0xFF;
        // Leading zero bytes are dropped and later ones kept: 0x1F07 gives 1F 07, and tag 0 still
        // gives one byte.
        if (byte != 0 || !bytes.isEmpty() || shift == 0)
            bytes.append(char(byte));
    }
    bytes.append(encodeBerLength(value.size()));
    bytes.append(value.data(), value.size());
    return bytes;
}

} // namespace vn_zvt
