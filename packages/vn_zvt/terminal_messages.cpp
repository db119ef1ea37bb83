/*
 * Decodes the data of the terminal's short messages by walking a ByteCursor over the leading bytes
 * that have no BMP id, then reading the rest as a BMP sequence. Known fields go into typed
 * members, while what cannot be read is collected in unparsed instead of failing the message. Only
 * an intermediate status without its status byte is an error. Display and result texts are looked
 * up in the TLV objects once all fields have been gathered.
 */
#include "vn_zvt/terminal_messages.h"

#include "vn_zvt/field_codec.h"
#include "vn_zvt/status_information.h"

namespace vn_zvt {

namespace {

constexpr quint8 wrongCurrency = 0x6F;

// Appends, so the objects of several TLV fields in one message end up in one list. A container
// that does not parse leaves the target as it was.
void appendTlv(QList<TlvObject>& target, const BmpField& field, Unparsed& unparsed) {
    std::optional<QList<TlvObject>> objects;
    storeValue(objects, bmp_value::tlv(field.value), field, unparsed);
    if (objects)
        target.append(*objects);
}

} // namespace

// Only aprc decides: 84 00 gives no error id, 84 83 gives 83.
std::optional<quint8> Response::errorId() const {
    if (positive())
        return std::nullopt;
    return aprc;
}

QString IntermediateStatus::text(Language language) const {
    if (!displayLines.isEmpty())
        return displayLines.join(u'\n');
    return intermediateStatusText(status, language);
}

DecodeResult<IntermediateStatus> decodeIntermediateStatus(QByteArrayView data, Charset charset) {
    ByteCursor cursor(data);
    const std::optional<quint8> status = cursor.takeByte();
    if (!status)
        return DecodeError{DecodeErrorKind::Truncated, 0};
    IntermediateStatus message;
    message.status = *status;
    // The time-out byte is optional and BCD, so 0x15 means 15 minutes. A byte that is not valid
    // BCD is still consumed, but timeoutMinutes stays empty.
    if (const std::optional<quint8> timeout = cursor.takeByte()) {
        if (const std::optional<quint64> minutes = decodeBcd(QByteArray(1, char(*timeout))))
            message.timeoutMinutes = int(*minutes);
    }
    const BmpSequence sequence = readBmps(cursor.rest());
    keepUnread(sequence, cursor.offset(), message.unparsed);
    for (const BmpField& field : sequence.fields) {
        if (field.id == bmp::tlv)
            appendTlv(message.tlv, field, message.unparsed);
    }
    if (const TlvObject* display = findTlv(message.tlv, tlv_tag::displayText)) {
        for (const TlvObject& line : display->children) {
            if (line.tag == tlv_tag::textLine)
                message.displayLines.append(fieldText(line.value, charset));
        }
    }
    return message;
}

std::optional<Charset> Completion::charset() const {
    const TlvObject* object = findTlv(tlv, tlv_tag::charset);
    // Anything but a single value byte counts as no character set named.
    if (!object || object->value.size() != 1)
        return std::nullopt;
    return charsetFromCode(quint8(object->value[0]));
}

Completion decodeCompletion(QByteArrayView data, Charset charset) {
    Completion completion;
    ByteCursor cursor(data);
    const std::optional<quint8> first = cursor.peek();
    // LLLVAR length bytes carry one digit each in the low half, below a high half of F: F0 F1 F2
    // announces 12 bytes. A first byte of that form therefore suggests a software version.
    if (first && (*first & 0xF0) == 0xF0) {
        // The attempt runs on a copy, and the cursor moves only on success. After a failure the
        // same bytes are read again below as a status byte or BMPs.
        ByteCursor attempt = cursor;
        const DecodeResult<QByteArrayView> version = attempt.takeVar(3);
        if (version) {
            completion.softwareVersion = fieldText(*version, charset);
            completion.terminalStatus = attempt.takeByte();
            cursor = attempt;
        }
    }
    if (!completion.softwareVersion) {
        const std::optional<quint8> next = cursor.peek();
        // A leading byte that is a known BMP id starts the BMP sequence; any other is taken as the
        // terminal status.
        if (next && !findBmp(*next))
            completion.terminalStatus = cursor.takeByte();
    }
    const BmpSequence sequence = readBmps(cursor.rest());
    keepUnread(sequence, cursor.offset(), completion.unparsed);
    Unparsed& bad = completion.unparsed;
    for (const BmpField& field : sequence.fields) {
        const QByteArrayView value = field.value;
        switch (field.id) {
        case bmp::resultCode:
            storeValue(completion.resultCode, bmp_value::byte(value), field, bad);
            break;
        case bmp::paymentType:
            storeValue(completion.statusByte, bmp_value::byte(value), field, bad);
            break;
        case bmp::terminalId:
            storeValue(completion.terminalId, decodeMaskedDigits(value), field, bad);
            break;
        case bmp::currency:
            storeValue(completion.currency, CurrencyCode::fromBcd(value), field, bad);
            break;
        case bmp::time:
            storeValue(completion.time, bmp_value::time(value), field, bad);
            break;
        case bmp::fullDate:
            storeValue(completion.date, bmp_value::date(value), field, bad);
            break;
        case bmp::tlv:
            appendTlv(completion.tlv, field, bad);
            break;
        // Fields without a member of their own remain available through completion.fields.
        default:
            break;
        }
    }
    completion.fields = sequence.fields;
    return completion;
}

Abort decodeAbort(QByteArrayView data, Charset charset) {
    Abort abort;
    ByteCursor cursor(data);
    abort.resultCode = cursor.takeByte();
    // The currency has no id to announce it, so a TLV id right after 6F means it was left out. In
    // 6F 09 78 the last two bytes are the currency. Empty data leaves resultCode unset, and this
    // test is then false.
    if (abort.resultCode == wrongCurrency && cursor.remaining() >= 2 && cursor.peek() != bmp::tlv) {
        const QByteArrayView code = *cursor.take(2);
        abort.currency = CurrencyCode::fromBcd(code);
        // Both bytes are already consumed, so an unreadable code is kept under the currency's BMP
        // id and the BMPs still start at the right place.
        if (!abort.currency)
            abort.unparsed.badValues.append(BmpField{bmp::currency, code.toByteArray()});
    }
    const BmpSequence sequence = readBmps(cursor.rest());
    keepUnread(sequence, cursor.offset(), abort.unparsed);
    for (const BmpField& field : sequence.fields) {
        if (field.id == bmp::receiptNumber)
            storeValue(abort.receiptNumber, bmp_value::smallNumber(field.value), field, abort.unparsed);
        else if (field.id == bmp::tlv)
            appendTlv(abort.tlv, field, abort.unparsed);
    }
    // The code stays raw bytes, while the text is decoded with the caller's character set.
    if (const TlvObject* code = findTlv(abort.tlv, tlv_tag::extendedResultCode))
        abort.extendedCode = code->value;
    if (const TlvObject* text = findTlv(abort.tlv, tlv_tag::resultText))
        abort.extendedText = fieldText(text->value, charset);
    abort.fields = sequence.fields;
    return abort;
}

} // namespace vn_zvt
