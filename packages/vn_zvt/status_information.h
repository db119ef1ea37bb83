#pragma once

// Status Information 04 0F: the terminal's report of a transaction, BMPs in any order. Its result
// code 00 is the one word for "paid". Reading never fails: every BMP of the table is read, the
// known ones into the fields below, and whatever could not be used is in `unparsed`. Whether the
// message can be trusted at all is readable(): a message without a result code, or with one BMP
// twice with different values (two result codes 27 00 ... 27 05), says nothing certain.

#include "vn_zvt/bmp.h"
#include "vn_zvt/bmp_values.h"
#include "vn_zvt/ecr_values.h"
#include "vn_zvt/text_codec.h"
#include "vn_zvt/tlv.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace vn_zvt {

// BMP 60 after an end of day: receipt range and count and total per card scheme.
struct SingleTotals {
    struct SchemeTotal {
        int count = 0;
        qint64 cents = 0;

        friend bool operator==(const SchemeTotal&, const SchemeTotal&) = default;
    };
    int firstReceipt = 0;
    int lastReceipt = 0;
    SchemeTotal girocard;
    SchemeTotal jcb;
    SchemeTotal eurocard;
    SchemeTotal amex;
    SchemeTotal visa;
    SchemeTotal diners;
    SchemeTotal others;

    friend bool operator==(const SingleTotals&, const SingleTotals&) = default;
};

struct StatusInformation {
    std::optional<quint8> resultCode;         // 27, binary
    std::optional<qint64> amountCents;        // 04
    std::optional<int> traceNumber;           // 0B
    std::optional<int> originalTraceNumber;   // 37, after a reversal
    std::optional<QTime> time;                // 0C
    std::optional<MonthDay> date;             // 0D, no year
    std::optional<QDate> fullDate;            // AA
    std::optional<QString> expiry;            // 0E as YYMM, masked digits as '*'
    std::optional<int> cardSequenceNumber;    // 17
    std::optional<quint8> paymentType;        // 19: 40 offline, 50 no authorisation, 60 online, 70 PIN
    std::optional<QString> pan;               // 22 as the terminal gave it, masked digits as '*'
    std::optional<QString> terminalId;        // 29, eight digits
    std::optional<QString> merchantNumber;    // 2A, padding removed
    std::optional<QString> aid;               // 3B, padding removed
    std::optional<QString> additionalText;    // 3C, lines separated by '\n'
    std::optional<CurrencyCode> currency;     // 49
    std::optional<int> receiptNumber;         // 87
    std::optional<int> turnoverNumber;        // 88
    std::optional<quint8> cardType;           // 8A
    std::optional<QString> cardName;          // 8B
    std::optional<quint8> networkCardType;    // 8C
    std::optional<quint8> hostResultCode;     // A0
    std::optional<SingleTotals> singleTotals; // 60
    QList<TlvObject> tlv;                     // 06

    QList<BmpField> fields; // every BMP read, in message order, the ones above included
    Unparsed unparsed;
    // The first BMP id that came twice with different values (TLV containers 06 aside, which may
    // come more than once). Which of the values holds is unknown; the fields keep the last one.
    std::optional<quint8> conflictingBmp;
    QByteArray raw; // the data of the 04 0F as it came, for comparing two messages

    bool succeeded() const { return resultCode == quint8(0); }
    // A result code and no BMP with two values: the message can be acted on. A result 00 that is
    // not readable is no proof of payment.
    bool readable() const { return resultCode.has_value() && !conflictingBmp; }
    // The same message byte for byte: a terminal that repeats its status information sends the
    // same bytes; a second transaction differs at least in its trace.
    bool sameMessage(const StatusInformation& other) const { return raw == other.raw; }
};

StatusInformation decodeStatusInformation(QByteArrayView data, Charset charset = Charset::Cp437);

// The text of a text field: the terminal's character set, NUL and space padding at the end
// removed, CR and CR LF as '\n', other control characters dropped.
QString fieldText(QByteArrayView value, Charset charset);

} // namespace vn_zvt
