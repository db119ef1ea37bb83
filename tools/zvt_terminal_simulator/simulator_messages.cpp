/*
 * Turns the values of one transaction into the byte messages a ZVT terminal sends, and into
 * receipt text. Small helpers encode numbers, fields and characters; the message builders string
 * their results together and makeApdu() wraps them with class and instruction byte. Receipts take
 * two steps: receiptLines() writes the text, then textBlock() packs it into one message or
 * printLines() into one per line. Nothing here keeps state or sends, so the caller decides on
 * order and numbering.
 */
#include "simulator_messages.h"

#include "vn_zvt/apdu.h"
#include "vn_zvt/bmp.h"
#include "vn_zvt/field_codec.h"
#include "vn_zvt/print_messages.h"
#include "vn_zvt/tlv.h"

#include <QLocale>

namespace vn_zvt::simulator {

namespace {

// The result has the requested width in either case: 1234 in 3 bytes is 00 12 34, and a value that
// encodeBcd() rejects becomes zero bytes, so fields of fixed length keep their length.
QByteArray bcd(qint64 value, int bytes) {
    return encodeBcd(quint64(value), bytes).value_or(QByteArray(bytes, '\0'));
}

// A value that cannot be encoded drops the whole field from the message without any notice to the
// caller.
QByteArray field(quint8 id, const QByteArray& value) {
    return encodeBmp(id, value).value_or(QByteArray());
}

// Digits with E for masked ones, padded with F to whole bytes.
QByteArray maskedDigits(const QString& digits) {
    QString padded = digits;
    if (padded.size() % 2)
        padded += u'F';
    QByteArray bytes;
    for (qsizetype i = 0; i < padded.size(); i += 2) {
        // A letter counts from A = 10, so E gives 14 and the padding F gives 15: "67E" is padded
        // to "67EF" and becomes the bytes 67 EF.
        const auto nibble = [](QChar c) {
            return quint8(c.isDigit() ? c.digitValue() : c.toLatin1() - 'A' + 10);
        };
        bytes.append(char((nibble(padded[i]) << 4) | nibble(padded[i + 1])));
    }
    return bytes;
}

// Cents are padded to two digits: 1205 gives 12 and 5, written as "12,05".
QString amountText(qint64 cents) {
    return QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// CP437 for the letters German receipts use; the rest of the set is not needed here.
char cp437(QChar c) {
    switch (c.unicode()) {
    case 0x00E4:
        return char(0x84); // ä
    case 0x00F6:
        return char(0x94); // ö
    case 0x00FC:
        return char(0x81); // ü
    case 0x00C4:
        return char(0x8E); // Ä
    case 0x00D6:
        return char(0x99); // Ö
    case 0x00DC:
        return char(0x9A); // Ü
    case 0x00DF:
        return char(0xE1); // ß
    default:
        // ASCII is the same in CP437; any other character becomes a question mark, so the text
        // keeps one byte per character.
        return c.unicode() < 0x80 ? char(c.unicode()) : '?';
    }
}

} // namespace

// Returns an empty array when the data cannot be framed.
QByteArray makeApdu(quint8 classByte, quint8 instrByte, const QByteArray& data) {
    return encodeApdu(Apdu{classByte, instrByte, data}).value_or(QByteArray());
}

QByteArray encodeTerminalText(const QString& text, Charset charset) {
    switch (charset) {
    case Charset::Latin1:
        return text.toLatin1();
    case Charset::Utf8:
        return text.toUtf8();
    case Charset::Cp437:
        break;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(cp437(c));
    return bytes;
}

QByteArray statusInformation(const Transaction& t, const CardData& card, const QString& terminalId,
                             Charset charset, const StatusShape& requested) {
    // An end of day always goes out unaltered; callers may pass the configured shape without
    // checking the kind.
    const StatusShape shape = t.kind == TransactionKind::EndOfDay ? StatusShape{} : requested;
    QByteArray data;
    if (!shape.noResultCode)
        data += field(bmp::resultCode, QByteArray(1, char(t.resultCode)));
    if (!shape.noAmount) {
        QByteArray amount = bcd(t.cents + shape.amountDelta, 6);
        // Only the low nibble of the last byte changes: 1234 cents, 00 00 00 00 12 34, goes out as
        // 00 00 00 00 12 3A. Index 5 exists because bcd() returns six bytes even when encoding
        // fails.
        if (shape.badAmount)
            amount[5] = char((quint8(amount[5]) & 0xF0) | 0x0A);
        data += field(bmp::amount, amount);
    }
    // Shifts trace and receipt number by one, but not the turnover number.
    const int back = shape.previousNumbers ? 1 : 0;
    data += field(bmp::trace, bcd(t.trace - back, 3));
    // Present only when the transaction refers to an earlier one. The wrong variant is 500 too
    // high, so 17 is reported as 517.
    if (t.originalTrace)
        data += field(bmp::originalTrace, bcd(*t.originalTrace + (shape.wrongOriginalTrace ? 500 : 0), 3));
    const QTime time = t.when.time();
    const QDate date = t.when.date();
    // The decimal places line up with BCD digit pairs: 14:05:09 is the number 140509 and the bytes
    // 14 05 09. The date below works alike without a year, 7 March being 03 07.
    data += field(bmp::time, bcd(time.hour() * 10000 + time.minute() * 100 + time.second(), 3));
    data += field(bmp::date, bcd(date.month() * 100 + date.day(), 2));
    data += field(bmp::terminalId, bcd(terminalId.toLongLong(), 4));
    if (t.currency)
        data += field(bmp::currency, t.currency->bcd());
    if (t.kind == TransactionKind::EndOfDay) {
        // Receipt range, then count and total for girocard, JCB, Eurocard, Amex, VISA, Diners,
        // others; this terminal takes Mastercard only, which counts as Eurocard.
        QByteArray totals = bcd(1, 2) + bcd(t.receiptNumber, 2);
        // Each scheme takes 7 bytes, 1 for the count and 6 for the total, so the field is 4 + 7 *
        // 7 = 53 bytes long. Index 2 is the Eurocard slot; the others must be present as zeros to
        // keep it in place.
        for (int scheme = 0; scheme < 7; ++scheme)
            totals += scheme == 2 ? bcd(t.totalsCount, 1) + bcd(t.cents, 6) : QByteArray(7, '\0');
        data += field(bmp::singleTotals, totals);
    } else {
        data += field(bmp::expiry, bcd(2812, 2));
        data += field(bmp::cardSequence, bcd(1, 2));
        data += field(bmp::paymentType, QByteArray(1, char(0x60)));
        data += field(bmp::pan, maskedDigits(card.maskedPan));
        data += field(bmp::merchantNumber, QByteArrayLiteral("455600001234567"));
        data += field(bmp::aid, card.aid.left(8));
        data += field(bmp::receiptNumber, bcd(t.receiptNumber - back, 2));
        data += field(bmp::turnoverNumber, bcd(t.turnoverNumber, 3));
        data += field(bmp::cardType, QByteArray(1, char(card.cardType)));
        // The closing zero byte is part of the field's value.
        data += field(bmp::cardName, card.cardName.toLatin1() + '\0');
    }
    if (!t.additionalText.isEmpty())
        data += field(bmp::additionalText, encodeTerminalText(t.additionalText, charset));
    // The second value contradicts the first: 00 is followed by 05, any other code by 00. Without
    // a first code there is nothing to duplicate.
    if (shape.duplicateResultCode && !shape.noResultCode)
        data += field(bmp::resultCode, QByteArray(1, char(t.resultCode == 0x00 ? 0x05 : 0x00)));
    return makeApdu(0x04, 0x0F, data);
}

QByteArray intermediateStatus(quint8 status, std::optional<int> timeoutMinutes) {
    QByteArray data(1, char(status));
    if (timeoutMinutes)
        data += bcd(*timeoutMinutes, 1);
    return makeApdu(0x04, 0xFF, data);
}

QByteArray completion(const QByteArray& data) {
    return makeApdu(0x06, 0x0F, data);
}

QByteArray terminalAbort(quint8 resultCode, const QString& text, Charset charset) {
    QByteArray data(1, char(resultCode));
    // Without a text the result code is the only data byte and the TLV field is left out.
    if (!text.isEmpty()) {
        const QByteArray tlv = encodeTlv(tlv_tag::extendedResultCode, bcd(resultCode, 1)) +
                               encodeTlv(tlv_tag::resultText, encodeTerminalText(text, charset));
        data += field(bmp::tlv, tlv);
    }
    return makeApdu(0x06, 0x1E, data);
}

QByteArray registrationCompletion(const QString& terminalId, std::optional<CurrencyCode> currency) {
    QByteArray data = field(bmp::paymentType, QByteArray(1, '\0')); // 19: the status byte, all clear
    data += field(bmp::terminalId, bcd(terminalId.toLongLong(), 4));
    if (currency)
        data += field(bmp::currency, currency->bcd());
    return completion(data);
}

QByteArray statusEnquiryCompletion(const QString& softwareVersion, quint8 terminalStatus) {
    // The version text comes first with its own length in front, so the reader knows where it ends
    // and the status byte begins.
    QByteArray data = encodeVarLength(softwareVersion.toLatin1(), 3).value_or(QByteArray());
    data.append(char(terminalStatus));
    return completion(data);
}

QStringList receiptLines(const Transaction& t, quint8 receiptType, const CardData& card,
                         const QString& terminalId) {
    const QString currency = QStringLiteral("EUR");
    // The C locale keeps the stamp the same whatever language the computer is set to.
    const QString stamp = QLocale::c().toString(t.when, QStringLiteral("dd.MM.yy hh:mm:ss"));
    QStringList lines;
    switch (receiptType) {
    case receipt_type::customer:
        lines << QStringLiteral("Kundenbeleg");
        break;
    case receipt_type::merchant:
        lines << QStringLiteral("Händlerbeleg");
        break;
    // Any type other than customer and merchant is headed as an end-of-day receipt.
    default:
        lines << QStringLiteral("Kassenschnitt");
        break;
    }
    lines << QStringLiteral("Varnolt Simulator") << QStringLiteral("Terminal-ID %1").arg(terminalId)
          << QStringLiteral("Datum %1").arg(stamp);
    // Returns early, since the totals belong to no single card, trace or result text.
    if (t.kind == TransactionKind::EndOfDay) {
        lines
            << QStringLiteral("Belege 0001-%1").arg(t.receiptNumber, 4, 10, QLatin1Char('0'))
            << QStringLiteral("Mastercard %1 St. %2 %3").arg(t.totalsCount).arg(currency, amountText(t.cents))
            << QStringLiteral("Summe %1 %2").arg(currency, amountText(t.cents))
            << QStringLiteral("Kassenschnitt erfolgreich");
        return lines;
    }
    const QString title = t.kind == TransactionKind::Reversal ? QStringLiteral("Storno")
                          : t.kind == TransactionKind::Refund ? QStringLiteral("Gutschrift")
                                                              : QStringLiteral("Kartenzahlung");
    QString pan = card.maskedPan;
    // The mask letter is for the encoded field only; on paper 672559EEEEEE1234 reads
    // 672559######1234.
    pan.replace(u'E', u'#');
    // Receipt and trace numbers are padded to 4 and 6 digits, so receipt 7 with trace 42 prints as
    // "Beleg-Nr. 0007  Trace 000042".
    lines << title << card.cardName << QStringLiteral("Karte %1").arg(pan)
          << QStringLiteral("Beleg-Nr. %1  Trace %2")
                 .arg(t.receiptNumber, 4, 10, QLatin1Char('0'))
                 .arg(t.trace, 6, 10, QLatin1Char('0'))
          << QStringLiteral("Betrag %1 %2").arg(currency, amountText(t.cents));
    lines << (t.resultCode == 0x00 ? QStringLiteral("Zahlung erfolgt") : QStringLiteral("Vorgang abgelehnt"));
    if (!t.additionalText.isEmpty())
        lines << t.additionalText;
    return lines;
}

QByteArray textBlock(const QStringList& lines, quint8 receiptType, Charset charset) {
    QByteArray text;
    // Each line gets a TLV object of its own, so the text needs no line breaks. The attribute
    // object that closes the receipt has to come after the last of them.
    for (const QString& line : lines)
        text += encodeTlv(tlv_tag::textLine, encodeTerminalText(line, charset));
    text += encodeTlv(tlv_tag::lineAttribute, QByteArray(1, char(0x81)));
    const QByteArray tlv = encodeTlv(tlv_tag::receiptType, QByteArray(1, char(receiptType))) +
                           encodeTlv(tlv_tag::receiptLines, text);
    return makeApdu(0x06, 0xD3, field(bmp::tlv, tlv));
}

// Gives one message more than there are lines, so even an empty list yields the closing message.
// The zero byte before each text is its line attribute.
QList<QByteArray> printLines(const QStringList& lines, Charset charset) {
    QList<QByteArray> messages;
    for (const QString& line : lines)
        messages.append(makeApdu(0x06, 0xD1, QByteArray(1, '\0') + encodeTerminalText(line, charset)));
    messages.append(makeApdu(0x06, 0xD1, QByteArray(1, char(0x81))));
    return messages;
}

} // namespace vn_zvt::simulator
