/*
 * Writes an APDU as hex text for a trace, with "**" in place of password and card data bytes.
 * traceText() keeps one flag per data byte, and three passes set flags in it: the password
 * position known from the message code, a walk through BMP fields and the TLV objects inside them,
 * and a search for long digit runs. Passes only set flags and never clear them, so a later pass
 * cannot uncover what an earlier one hid. The text is built last, from the bytes and their flags.
 */
#include "vn_zvt/apdu_trace.h"

#include "vn_zvt/bmp.h"
#include "vn_zvt/field_codec.h"
#include "vn_zvt/tlv.h"

#include <QList>

#include <algorithm>
#include <array>

namespace vn_zvt {

namespace {

constexpr std::array<quint8, 6> cardDataBmps = {bmp::pan,    bmp::track2, bmp::track3,
                                                bmp::track1, bmp::expiry, bmp::cvc};
// Compared with whole tags as takeTag() returns them, so a two-byte tag is one number, 0x5F20.
constexpr std::array<quint32, 5> cardDataTags = {0x5A, 0x57, 0x56, 0x5F20, 0x5F24};
constexpr qsizetype passwordBytes = 3;
constexpr int minCardNumberDigits = 13;

bool carriesPassword(const Apdu& apdu) {
    switch (apdu.code()) {
    case 0x0600: // registration
    case 0x0620: // repeat receipt
    case 0x0630: // reversal
    case 0x0631: // refund
    case 0x0650: // end of day
    case 0x0501: // status enquiry
        return true;
    default:
        return false;
    }
}

// Where the BMPs of a message start, for the messages that can carry card data.
std::optional<qsizetype> bmpStart(const Apdu& apdu) {
    // Reversal and refund start with the password, so their fields begin behind its three bytes.
    switch (apdu.code()) {
    case 0x040F: // status information
    case 0x0601: // authorization
        return 0;
    case 0x0630:
    case 0x0631:
        return passwordBytes;
    default:
        return std::nullopt;
    }
}

// Stops at the end of the data, so a message shorter than its expected password is masked as far
// as it goes.
void maskRange(QList<bool>& masked, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count && i < masked.size(); ++i)
        masked[i] = true;
}

// The first tag byte says whether more follow; the cursor ends behind the tag.
std::optional<quint32> takeTag(ByteCursor& cursor) {
    const std::optional<quint8> first = cursor.takeByte();
    if (!first)
        return std::nullopt;
    quint32 tag = *first;
    // Low five bits all set mean that more tag bytes follow. 0x5A stands alone; 0x5F is followed
    // by 0x20, whose clear top bit ends the tag, giving 0x5F20.
    if ((*first & 0x1F) != 0x1F)
        return tag;
    for (int bytes = 1; bytes < tlv_limits::maxTagBytes; ++bytes) {
        const std::optional<quint8> next = cursor.takeByte();
        if (!next)
            return std::nullopt;
        tag = (tag << 8) | *next;
        if ((*next & 0x80) == 0)
            return tag;
    }
    return std::nullopt;
}

bool constructed(quint32 tag) {
    // The flag for nested content sits in the first tag byte, so later bytes are shifted out:
    // 0x5F20 becomes 0x5F, where bit 0x20 is clear.
    while (tag > 0xFF)
        tag >>= 8;
    return (tag & 0x20) != 0;
}

// Walks TLV objects in `bytes` (at `base` in the message) and marks the card data tags' values.
void maskTlv(QByteArrayView bytes, qsizetype base, int depth, QList<bool>& masked) {
    ByteCursor cursor(bytes);
    while (!cursor.atEnd()) {
        const std::optional<quint32> tag = takeTag(cursor);
        if (!tag)
            return;
        const DecodeResult<qsizetype> length = takeBerLength(cursor);
        // A length beyond the remaining bytes ends the walk; what was marked so far stays marked.
        // The check also comes before take(), whose result is used unchecked.
        if (!length || *length > cursor.remaining())
            return;
        const qsizetype valueStart = cursor.offset();
        const QByteArrayView value = *cursor.take(*length);
        // A card data tag is masked whole, without looking inside. Other constructed tags are
        // searched down to the depth limit, which bounds the recursion.
        if (std::ranges::find(cardDataTags, *tag) != cardDataTags.end())
            maskRange(masked, base + valueStart, *length);
        else if (constructed(*tag) && depth < tlv_limits::maxDepth)
            maskTlv(value, base + valueStart, depth + 1, masked);
    }
}

void maskBmps(QByteArrayView data, qsizetype start, QList<bool>& masked) {
    // Data shorter than the password has no fields, and sliced() must not be given a start past
    // the end.
    if (start > data.size())
        return;
    ByteCursor cursor(data.sliced(start));
    while (!cursor.atEnd()) {
        const DecodeResult<BmpField> field = takeBmp(cursor);
        if (!field)
            return;
        // The cursor now stands behind the value, so its start is found by going back: with start
        // 3, offset 10 and an 8-byte value, it is 3 + 10 - 8 = 5.
        const qsizetype valueStart = start + cursor.offset() - field->value.size();
        if (std::ranges::find(cardDataBmps, field->id) != cardDataBmps.end())
            maskRange(masked, valueStart, field->value.size());
        else if (field->id == bmp::tlv)
            maskTlv(field->value, valueStart, 0, masked);
    }
}

bool asciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Works on raw bytes without regard to fields, so it also finds card numbers written as plain text
// in messages that bmpStart() does not list.
void maskDigitRuns(QByteArrayView data, QList<bool>& masked) {
    qsizetype i = 0;
    while (i < data.size()) {
        if (!asciiDigit(data[i])) {
            ++i;
            continue;
        }
        // A run of digits that single spaces may split into groups.
        const qsizetype start = i;
        int digits = 0;
        qsizetype end = i;
        while (end < data.size()) {
            if (asciiDigit(data[end])) {
                ++digits;
                // A space belongs to the run only if a digit follows directly, so two spaces in a
                // row end it.
                ++end;
            } else if (data[end] == ' ' && end + 1 < data.size() && asciiDigit(data[end + 1])) {
                ++end;
            } else {
                break;
            }
        }
        // "1234 5678 9012 3" has 13 digits and is masked, with its spaces left as they are; a run
        // of 12 digits stays readable.
        if (digits >= minCardNumberDigits) {
            for (qsizetype k = start; k < end; ++k)
                if (asciiDigit(data[k]))
                    masked[k] = true;
        }
        // Goes on behind the run; `end` is at least one past `i` here, so the loop always
        // advances.
        i = end;
    }
}

void appendHex(QString& text, quint8 byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // No space before the first byte, so the text does not begin with one.
    if (!text.isEmpty())
        text += u' ';
    text += QLatin1Char(digits[byte >> 4]);
    text += QLatin1Char(digits[byte & 0x0F]);
}

} // namespace

QString traceText(const Apdu& apdu) {
    const QByteArray& data = apdu.data;
    QList<bool> masked(data.size(), false);
    if (carriesPassword(apdu))
        maskRange(masked, 0, passwordBytes);
    if (const std::optional<qsizetype> start = bmpStart(apdu))
        maskBmps(data, *start, masked);
    // Runs for every message, whatever its code and however far the field walk got.
    maskDigitRuns(data, masked);

    QString text;
    // Three characters per byte: two digits and a space.
    text.reserve(int(data.size() + apdu_length::maxHeader) * 3);
    appendHex(text, apdu.classByte);
    appendHex(text, apdu.instrByte);
    if (data.size() <= apdu_length::maxShort) {
        appendHex(text, quint8(data.size()));
    } else {
        appendHex(text, apdu_length::extendedMarker);
        appendHex(text, quint8(data.size() & 0xFF));
        appendHex(text, quint8((data.size() >> 8) & 0xFF));
    }
    for (qsizetype i = 0; i < data.size(); ++i) {
        // As wide as a byte in hex, so the place and number of hidden bytes can still be read from
        // the trace.
        if (masked[i])
            text += QStringLiteral(" **");
        else
            appendHex(text, quint8(data[i]));
    }
    return text;
}

} // namespace vn_zvt
