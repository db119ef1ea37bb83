/*
 * Splits message data into id/value fields and builds such fields, both driven by one compile-time
 * table that gives each id its length rule. takeBmp looks the id up with findBmp and then reads
 * the value from the caller's cursor by that rule; readBmps repeats this until the bytes end or a
 * field fails, and then keeps the remainder. encodeBmp uses the same table for the other
 * direction, so an id missing from it can be neither read nor written. Values are copied out of
 * the input, so the returned fields do not depend on the caller's buffer.
 */
#include "vn_zvt/bmp.h"

#include "vn_zvt/tlv.h"

#include <algorithm>
#include <array>

namespace vn_zvt {

namespace {

using L = BmpLength;

// Sorted by id.
constexpr std::array<BmpDefinition, 40> table = {{
    {bmp::timeout, L::Fixed, 1, "timeout"},
    {bmp::maxStatusInfos, L::Fixed, 1, "max status infos"},
    {bmp::serviceByte, L::Fixed, 1, "service byte"},
    {bmp::amount, L::Fixed, 6, "amount"},
    {bmp::pumpNumber, L::Fixed, 1, "pump number"},
    {bmp::tlv, L::Ber, 0, "TLV container"},
    {bmp::trace, L::Fixed, 3, "trace number"},
    {bmp::time, L::Fixed, 3, "time"},
    {bmp::date, L::Fixed, 2, "date"},
    {bmp::expiry, L::Fixed, 2, "expiry date"},
    {bmp::cardSequence, L::Fixed, 2, "card sequence number"},
    {bmp::paymentType, L::Fixed, 1, "payment type"},
    {bmp::pan, L::LlVar, 0, "card number"},
    {bmp::track2, L::LlVar, 0, "track 2 data"},
    {bmp::track3, L::LllVar, 0, "track 3 data"},
    {bmp::resultCode, L::Fixed, 1, "result code"},
    {bmp::terminalId, L::Fixed, 4, "terminal id"},
    {bmp::merchantNumber, L::Fixed, 15, "merchant number"},
    {bmp::track1, L::LlVar, 0, "track 1 data"},
    {bmp::syncChipData, L::LllVar, 0, "synchronous chip data"},
    {bmp::originalTrace, L::Fixed, 3, "original trace number"},
    {bmp::cvc, L::Fixed, 2, "card verification code"},
    {bmp::aid, L::Fixed, 8, "authorisation attribute"},
    {bmp::additionalText, L::LllVar, 0, "additional text"},
    {bmp::password, L::Fixed, 3, "password"},
    {bmp::currency, L::Fixed, 2, "currency code"},
    {bmp::singleTotals, L::LllVar, 0, "single totals"},
    {bmp::receiptNumber, L::Fixed, 2, "receipt number"},
    {bmp::turnoverNumber, L::Fixed, 3, "turnover record number"},
    {bmp::cardType, L::Fixed, 1, "card type"},
    {bmp::cardName, L::LlVar, 0, "card name"},
    {bmp::networkCardType, L::Fixed, 1, "network operator card type"},
    {bmp::additionalEcrData, L::LllVar, 0, "additional ECR data"},
    {bmp::geldkartePayments, L::LllVar, 0, "GeldKarte payments"},
    {bmp::resultCodeAs, L::Fixed, 1, "host result code"},
    {bmp::chipData, L::LlVar, 0, "chip data"},
    {bmp::fullDate, L::Fixed, 3, "date with year"},
    {bmp::efInfo, L::LllVar, 0, "EF info"},
    {bmp::aidParameter, L::Fixed, 5, "AID parameter"},
    {bmp::cardOutput, L::Fixed, 1, "card output direction"},
}};

// Runs at compile time over neighbouring entries. The comparison is strict, so a duplicate id
// fails the build just as a misplaced one does; findBmp's binary search depends on this order.
constexpr bool sortedById() {
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (table[i - 1].id >= table[i].id)
            return false;
    }
    return true;
}
static_assert(sortedById());

} // namespace

const BmpDefinition* findBmp(quint8 id) {
    // lower_bound gives the first entry whose id is not below the key, which need not be a match:
    // 07 lands on 0B. Hence the equality check after the end check.
    const auto found = std::lower_bound(table.begin(), table.end(), id,
                                        [](const BmpDefinition& d, quint8 key) { return d.id < key; });
    return found != table.end() && found->id == id ? &*found : nullptr;
}

DecodeResult<BmpField> takeBmp(ByteCursor& cursor) {
    // Taken before the id byte is consumed, so truncation and unknown-id errors point at the start
    // of the field, not at its value.
    const qsizetype start = cursor.offset();
    const std::optional<quint8> id = cursor.takeByte();
    if (!id)
        return DecodeError{DecodeErrorKind::Truncated, start};
    const BmpDefinition* definition = findBmp(*id);
    if (!definition)
        return DecodeError{DecodeErrorKind::UnknownBmp, start, *id};
    switch (definition->length) {
    case L::Fixed: {
        const std::optional<QByteArrayView> value = cursor.take(definition->fixedLength);
        if (!value)
            return DecodeError{DecodeErrorKind::Truncated, start, *id};
        return BmpField{*id, value->toByteArray()};
    }
    case L::LlVar:
    case L::LllVar: {
        // The digit count is the only difference between the two formats. With LLVAR, 8B F0 F3 41
        // 42 43 gives id 8B and the three bytes 41 42 43.
        const DecodeResult<QByteArrayView> value = cursor.takeVar(definition->length == L::LlVar ? 2 : 3);
        // Kind and offset come from the cursor, so a bad length digit is reported at its own
        // position; only the BMP id is added.
        if (!value)
            return DecodeError{value.error().kind, value.error().offset, *id};
        return BmpField{*id, value->toByteArray()};
    }
    case L::Ber: {
        const DecodeResult<qsizetype> length = takeBerLength(cursor);
        if (!length)
            return DecodeError{length.error().kind, length.error().offset, *id};
        // The length comes from the message and may exceed what is left; take then returns nothing
        // instead of reading past the end.
        const std::optional<QByteArrayView> value = cursor.take(*length);
        if (!value)
            return DecodeError{DecodeErrorKind::Truncated, start, *id};
        return BmpField{*id, value->toByteArray()};
    }
    }
    // Every enumerator returns inside the switch, so this is reached only by a length value
    // outside the enum.
    return DecodeError{DecodeErrorKind::UnknownBmp, start, *id};
}

BmpSequence readBmps(QByteArrayView bytes) {
    BmpSequence sequence;
    ByteCursor cursor(bytes);
    while (!cursor.atEnd()) {
        // Remembered because takeBmp may have moved the cursor when it fails. Slicing from here
        // keeps the failed field's id byte in the unread part.
        const qsizetype start = cursor.offset();
        DecodeResult<BmpField> field = takeBmp(cursor);
        if (!field) {
            sequence.stop = field.error();
            sequence.unread = bytes.sliced(start).toByteArray();
            break;
        }
        sequence.fields.append(std::move(field).value());
    }
    return sequence;
}

std::optional<QByteArray> encodeBmp(quint8 id, QByteArrayView value) {
    const BmpDefinition* definition = findBmp(id);
    if (!definition)
        return std::nullopt;
    QByteArray bytes(1, char(id));
    switch (definition->length) {
    case L::Fixed:
        // A fixed field has no length on the wire, so a shorter or longer value would shift every
        // field after it. Nothing is padded or cut: five bytes for the amount give nullopt.
        if (value.size() != definition->fixedLength)
            return std::nullopt;
        bytes.append(value.data(), value.size());
        return bytes;
    case L::LlVar:
    case L::LllVar: {
        // Two digits carry at most 99 bytes and three at most 999; a longer value is refused.
        const std::optional<QByteArray> var = encodeVarLength(value, definition->length == L::LlVar ? 2 : 3);
        if (!var)
            return std::nullopt;
        bytes.append(*var);
        return bytes;
    }
    case L::Ber:
        bytes.append(encodeBerLength(value.size()));
        bytes.append(value.data(), value.size());
        return bytes;
    }
    return std::nullopt;
}

} // namespace vn_zvt
