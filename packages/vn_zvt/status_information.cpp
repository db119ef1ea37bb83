/*
 * Decodes the data of a 04 0F in one pass over its BMPs and then checks them for contradictions.
 * readBmps() splits the bytes, the switch sends each field to the decoder for its id, and
 * storeValue() puts the result into its member or notes the field in `unparsed`. One bad field
 * therefore does not stop the others. The second pass compares the undecoded values, so it also
 * covers BMPs that have no member of their own.
 */
#include "vn_zvt/status_information.h"

#include "vn_zvt/field_codec.h"

namespace vn_zvt {

namespace {

constexpr qsizetype schemeCount = 7;
constexpr qsizetype schemeTotalSize = 7; // 1 byte count, 6 bytes BCD total
// 4 bytes for the two receipt numbers plus 7 * 7 for the schemes, 53 in all.
constexpr qsizetype singleTotalsSize = 4 + schemeCount * schemeTotalSize;

// All or nothing: a wrong length or one unreadable number discards the whole BMP, so that no
// partly filled totals look complete.
std::optional<SingleTotals> singleTotals(QByteArrayView value) {
    if (value.size() != singleTotalsSize)
        return std::nullopt;
    SingleTotals totals;
    const std::optional<qint64> first = bmp_value::number(value.sliced(0, 2));
    const std::optional<qint64> last = bmp_value::number(value.sliced(2, 2));
    if (!first || !last)
        return std::nullopt;
    totals.firstReceipt = int(*first);
    totals.lastReceipt = int(*last);
    // The order of this array is the order of the schemes in the BMP; changing it would book
    // totals to the wrong scheme.
    SingleTotals::SchemeTotal* schemes[schemeCount] = {&totals.girocard, &totals.jcb,  &totals.eurocard,
                                                       &totals.amex,     &totals.visa, &totals.diners,
                                                       &totals.others};
    for (qsizetype i = 0; i < schemeCount; ++i) {
        // Entry 1 (jcb), for example, starts at 4 + 1 * 7 = 11: byte 11 is the count, bytes 12 to
        // 17 are the total. The count is taken as a binary byte, not as BCD.
        const QByteArrayView entry = value.sliced(4 + i * schemeTotalSize, schemeTotalSize);
        const std::optional<qint64> cents = bmp_value::number(entry.sliced(1));
        if (!cents)
            return std::nullopt;
        *schemes[i] = SingleTotals::SchemeTotal{quint8(entry[0]), *cents};
    }
    return totals;
}

// Gives text the same optional form as bmp_value::number(). It always holds a value, if only an
// empty one.
std::optional<QString> text(QByteArrayView value, Charset charset) {
    return fieldText(value, charset);
}

} // namespace

QString fieldText(QByteArrayView value, Charset charset) {
    // Only the end is trimmed, and NULs and spaces may be mixed there; spaces at the start or
    // inside stay.
    qsizetype end = value.size();
    while (end > 0 && (value[end - 1] == '\0' || value[end - 1] == ' '))
        --end;
    QString text = decodeText(value.first(end), charset);
    // CR LF has to go first, or each pair would become two line breaks. Both replacements come
    // before the control characters are dropped, or a lone CR would be lost instead of separating
    // lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return withoutControlCharacters(std::move(text));
}

StatusInformation decodeStatusInformation(QByteArrayView data, Charset charset) {
    StatusInformation info;
    const BmpSequence sequence = readBmps(data);
    keepUnread(sequence, 0, info.unparsed);
    // The same list that keepUnread() fills, so bytes that could not be split and values that
    // could not be decoded end up together.
    Unparsed& bad = info.unparsed;
    for (const BmpField& field : sequence.fields) {
        const QByteArrayView value = field.value;
        switch (field.id) {
        case bmp::resultCode:
            storeValue(info.resultCode, bmp_value::byte(value), field, bad);
            break;
        case bmp::amount:
            storeValue(info.amountCents, bmp_value::number(value), field, bad);
            break;
        case bmp::trace:
            storeValue(info.traceNumber, bmp_value::smallNumber(value), field, bad);
            break;
        case bmp::originalTrace:
            storeValue(info.originalTraceNumber, bmp_value::smallNumber(value), field, bad);
            break;
        case bmp::time:
            storeValue(info.time, bmp_value::time(value), field, bad);
            break;
        case bmp::date:
            storeValue(info.date, bmp_value::monthDay(value), field, bad);
            break;
        case bmp::fullDate:
            storeValue(info.fullDate, bmp_value::date(value), field, bad);
            break;
        case bmp::expiry:
            storeValue(info.expiry, decodeMaskedDigits(value), field, bad);
            break;
        case bmp::cardSequence:
            storeValue(info.cardSequenceNumber, bmp_value::smallNumber(value), field, bad);
            break;
        case bmp::paymentType:
            storeValue(info.paymentType, bmp_value::byte(value), field, bad);
            break;
        case bmp::pan:
            storeValue(info.pan, decodeMaskedDigits(value), field, bad);
            break;
        case bmp::terminalId:
            storeValue(info.terminalId, decodeMaskedDigits(value), field, bad);
            break;
        case bmp::merchantNumber:
            storeValue(info.merchantNumber, text(value, charset), field, bad);
            break;
        case bmp::aid:
            storeValue(info.aid, text(value, charset), field, bad);
            break;
        case bmp::additionalText:
            storeValue(info.additionalText, text(value, charset), field, bad);
            break;
        case bmp::currency:
            storeValue(info.currency, CurrencyCode::fromBcd(value), field, bad);
            break;
        case bmp::receiptNumber:
            storeValue(info.receiptNumber, bmp_value::smallNumber(value), field, bad);
            break;
        case bmp::turnoverNumber:
            storeValue(info.turnoverNumber, bmp_value::smallNumber(value), field, bad);
            break;
        case bmp::cardType:
            storeValue(info.cardType, bmp_value::byte(value), field, bad);
            break;
        case bmp::cardName:
            storeValue(info.cardName, text(value, charset), field, bad);
            break;
        case bmp::networkCardType:
            storeValue(info.networkCardType, bmp_value::byte(value), field, bad);
            break;
        // Kept apart from BMP 27: succeeded() looks only at resultCode, so a 00 here does not mean
        // paid.
        case bmp::resultCodeAs:
            storeValue(info.hostResultCode, bmp_value::byte(value), field, bad);
            break;
        case bmp::singleTotals:
            storeValue(info.singleTotals, singleTotals(value), field, bad);
            break;
        case bmp::tlv: {
            // Decoded into a local first, because the container may come several times and the
            // objects of each are appended rather than replacing the earlier ones.
            std::optional<QList<TlvObject>> objects;
            storeValue(objects, bmp_value::tlv(value), field, bad);
            if (objects)
                info.tlv.append(*objects);
            break;
        }
        default:
            break; // read, kept in `fields`, no field of its own in a status information
        }
    }
    info.fields = sequence.fields;
    // A copy of the bytes, so that sameMessage() still works after the caller's buffer is gone.
    info.raw = data.toByteArray();
    // Compares each field with all later ones and stops at the first conflict. With 27 00 and
    // later 27 05 the result is 27; two equal 27 00 are no conflict. If several ids conflict, the
    // one whose conflicting field stands earliest in the message is reported.
    for (qsizetype i = 0; i < sequence.fields.size() && !info.conflictingBmp; ++i) {
        const BmpField& first = sequence.fields[i];
        if (first.id == bmp::tlv)
            continue;
        for (qsizetype j = i + 1; j < sequence.fields.size(); ++j) {
            if (sequence.fields[j].id == first.id && sequence.fields[j].value != first.value) {
                info.conflictingBmp = first.id;
                break;
            }
        }
    }
    return info;
}

} // namespace vn_zvt
