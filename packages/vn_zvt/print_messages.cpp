/*
 * Decodes the terminal's receipt messages into PrintLine and PrintTextBlock. A print line is cut
 * from both ends, the attribute in front and then a TLV container at the back; what remains is
 * text or a line feed count. A text block is TLV throughout, and its charset has to be read before
 * its lines can be decoded. One-byte fields that are missing or have another length stay unset
 * instead of failing the message.
 */
#include "vn_zvt/print_messages.h"

#include "vn_zvt/bmp.h"
#include "vn_zvt/field_codec.h"

namespace vn_zvt {

namespace {

constexpr quint8 lineFeedAttribute = 0xFF;

std::optional<quint8> singleByte(const TlvObject* object) {
    if (!object || object->value.size() != 1)
        return std::nullopt;
    return quint8(object->value[0]);
}

// The TLV container that ends `bytes` exactly, and where it starts.
struct TrailingTlv {
    qsizetype start = 0;
    QList<TlvObject> objects;
};

// A 06 may also be an ordinary byte, so each is tried from the left and counts only if its BMP
// decodes, ends at the last byte and holds readable TLV. For 41 42 06 04 1F 07 01 02 the container
// starts at 2.
std::optional<TrailingTlv> findTrailingTlv(QByteArrayView bytes) {
    for (qsizetype start = bytes.indexOf(char(bmp::tlv)); start >= 0;
         start = bytes.indexOf(char(bmp::tlv), start + 1)) {
        ByteCursor cursor(bytes.sliced(start));
        const DecodeResult<BmpField> field = takeBmp(cursor);
        if (!field || !cursor.atEnd())
            continue;
        DecodeResult<QList<TlvObject>> objects = decodeTlv(field->value);
        if (objects)
            return TrailingTlv{start, std::move(objects).value()};
    }
    return std::nullopt;
}

} // namespace

DecodeResult<PrintLine> decodePrintLine(QByteArrayView data, Charset charset) {
    if (data.isEmpty())
        return DecodeError{DecodeErrorKind::Truncated, 0};
    PrintLine line;
    line.attribute = quint8(data[0]);
    QByteArrayView text = data.sliced(1);
    if (std::optional<TrailingTlv> trailing = findTrailingTlv(text)) {
        text = text.first(trailing->start);
        line.tlv = std::move(trailing->objects);
        line.receiptType = singleByte(findTlv(line.tlv, tlv_tag::receiptType));
    }
    if (line.attribute == lineFeedAttribute) {
        // Without a count lineFeeds stays unset, and the line is then one with empty text.
        if (!text.isEmpty())
            line.lineFeeds = quint8(text[0]);
        return line;
    }
    line.text = withoutControlCharacters(decodeText(text, charset));
    return line;
}

DecodeResult<PrintTextBlock> decodePrintTextBlock(QByteArrayView data, Charset charset) {
    ByteCursor cursor(data);
    const DecodeResult<BmpField> field = takeBmp(cursor);
    if (!field)
        return field.error();
    if (field->id != bmp::tlv)
        return DecodeError{DecodeErrorKind::BadValue, 0, field->id};
    DecodeResult<QList<TlvObject>> objects = decodeTlv(field->value);
    if (!objects) {
        // The offset from decodeTlv() counts from the start of the value; adding valueStart makes
        // it an offset into data.
        const qsizetype valueStart = cursor.offset() - field->value.size();
        return DecodeError{objects.error().kind, valueStart + objects.error().offset};
    }
    PrintTextBlock block;
    block.tlv = std::move(objects).value();
    block.receiptType = singleByte(findTlv(block.tlv, tlv_tag::receiptType));
    block.receiptInformation = singleByte(findTlv(block.tlv, tlv_tag::receiptInformation));
    if (const std::optional<quint8> code = singleByte(findTlv(block.tlv, tlv_tag::charset)))
        block.charset = charsetFromCode(*code);
    const Charset textCharset = block.charset.value_or(charset);
    if (const TlvObject* lines = findTlv(block.tlv, tlv_tag::receiptLines)) {
        // An attribute belongs to the next text line only and is reset after it. One still held
        // after the loop had no line behind it and may be the closing mark: 81 and FF close, 01
        // and 80 do not.
        std::optional<quint8> attribute;
        for (const TlvObject& object : lines->children) {
            if (object.tag == tlv_tag::lineAttribute) {
                attribute = singleByte(&object);
            } else if (object.tag == tlv_tag::textLine) {
                block.lines.append(PrintTextLine{
                    withoutControlCharacters(decodeText(object.value, textCharset)), attribute});
                attribute.reset();
            }
        }
        block.ended = attribute && (*attribute & 0x80) && *attribute != 0x80;
    }
    return block;
}

} // namespace vn_zvt
