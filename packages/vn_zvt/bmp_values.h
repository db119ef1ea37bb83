#pragma once

// Reading the values of BMPs into typed fields. A value that breaks its format does not fail the
// message it came in: the field stays empty and the BMP is kept in Unparsed::badValues, so a
// status information with one odd field still gives its result code and amount.

#include "vn_zvt/bmp.h"
#include "vn_zvt/decode_result.h"
#include "vn_zvt/tlv.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QTime>

#include <optional>

namespace vn_zvt {

struct MonthDay {
    int month = 0;
    int day = 0;

    friend bool operator==(const MonthDay&, const MonthDay&) = default;
};

// What a decoder read but could not use.
struct Unparsed {
    QList<BmpField> badValues; // BMPs whose value breaks the format of their id
    QByteArray tail;           // bytes from the first BMP that could not be read to the end
    std::optional<DecodeError> tailError;

    bool isEmpty() const { return badValues.isEmpty() && tail.isEmpty(); }
};

namespace bmp_value {

// A BCD number of at most 9 bytes.
std::optional<qint64> number(QByteArrayView value);
// A BCD number of at most 4 bytes (trace, receipt and record numbers).
std::optional<int> smallNumber(QByteArrayView value);
// 3 bytes BCD HHMMSS.
std::optional<QTime> time(QByteArrayView value);
// 2 bytes BCD MMDD.
std::optional<MonthDay> monthDay(QByteArrayView value);
// 3 bytes BCD YYMMDD, years 2000-2099.
std::optional<QDate> date(QByteArrayView value);
// The single byte of a one-byte value.
std::optional<quint8> byte(QByteArrayView value);
// The TLV objects of a BMP 06.
std::optional<QList<TlvObject>> tlv(QByteArrayView value);

} // namespace bmp_value

// Puts `value` into `target`, or, when there is none, `field` into `unparsed.badValues`.
template <typename T>
void storeValue(std::optional<T>& target, std::optional<T> value, const BmpField& field, Unparsed& unparsed) {
    if (value)
        target = std::move(value);
    else
        unparsed.badValues.append(field);
}

// `sequence`'s stop and unread bytes into `unparsed`, the offset moved by `base`.
void keepUnread(const BmpSequence& sequence, qsizetype base, Unparsed& unparsed);

} // namespace vn_zvt
