/*
 * Turns the raw bytes of BMP values into numbers, times, dates and TLV objects, answering nullopt
 * for content that breaks the format. The date reader builds on the month and day reader, and the
 * numeric ones on decodeBcd. keepUnread stands apart: it carries the point where reading a
 * sequence stopped over to the message's Unparsed record.
 */
#include "vn_zvt/bmp_values.h"

#include "vn_zvt/field_codec.h"

namespace vn_zvt::bmp_value {

std::optional<qint64> number(QByteArrayView value) {
    const std::optional<quint64> decoded = decodeBcd(value);
    // decodeBcd reads empty input as 0, so emptiness is refused here to keep a missing number
    // apart from a real zero.
    if (!decoded || value.isEmpty())
        return std::nullopt;
    return qint64(*decoded);
}

std::optional<int> smallNumber(QByteArrayView value) {
    // Four bytes hold at most 99 999 999, which fits an int; a fifth byte could overflow the cast
    // below.
    if (value.size() > 4)
        return std::nullopt;
    const std::optional<qint64> decoded = number(value);
    if (!decoded)
        return std::nullopt;
    return int(*decoded);
}

std::optional<QTime> time(QByteArrayView value) {
    if (value.size() != 3)
        return std::nullopt;
    const std::optional<quint64> hours = decodeBcd(value.sliced(0, 1));
    const std::optional<quint64> minutes = decodeBcd(value.sliced(1, 1));
    const std::optional<quint64> seconds = decodeBcd(value.sliced(2, 1));
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    const QTime result{int(*hours), int(*minutes), int(*seconds)};
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<MonthDay> monthDay(QByteArrayView value) {
    if (value.size() != 2)
        return std::nullopt;
    const std::optional<quint64> month = decodeBcd(value.sliced(0, 1));
    const std::optional<quint64> day = decodeBcd(value.sliced(1, 1));
    // Without a year only the rough day range can be checked, so 02 31 passes here. date() rejects
    // it through QDate.
    if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    return MonthDay{int(*month), int(*day)};
}

std::optional<QDate> date(QByteArrayView value) {
    if (value.size() != 3)
        return std::nullopt;
    const std::optional<quint64> year = decodeBcd(value.sliced(0, 1));
    const std::optional<MonthDay> rest = monthDay(value.sliced(1, 2));
    if (!year || !rest)
        return std::nullopt;
    const QDate result{2000 + int(*year), rest->month, rest->day};
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<quint8> byte(QByteArrayView value) {
    if (value.size() != 1)
        return std::nullopt;
    return quint8(value[0]);
}

std::optional<QList<TlvObject>> tlv(QByteArrayView value) {
    DecodeResult<QList<TlvObject>> objects = decodeTlv(value);
    if (!objects)
        return std::nullopt;
    return std::move(objects).value();
}

} // namespace vn_zvt::bmp_value

namespace vn_zvt {

void keepUnread(const BmpSequence& sequence, qsizetype base, Unparsed& unparsed) {
    if (!sequence.stop)
        return;
    unparsed.tail = sequence.unread;
    DecodeError error = *sequence.stop;
    // The stop offset counts from the start of the BMP bytes. With base 3, an error at offset 5
    // becomes 8 in the enclosing data.
    error.offset += base;
    unparsed.tailError = error;
}

} // namespace vn_zvt
