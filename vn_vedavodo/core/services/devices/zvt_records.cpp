/*
 * Translates a terminal's status information, in which nearly every field is optional, into the
 * forms the app keeps, logs and hands on: a stored record, a one-line summary and the easyZVT
 * output values. The functions hold no state, and the current date comes in as a parameter, so the
 * same input gives the same output. Card numbers pass through maskPan() before they reach a record
 * or an output. The two yes-or-no checks decide from the fields present whether a status
 * information describes a card transaction.
 */
#include "core/services/devices/zvt_records.h"

#include "vn_zvt/pan_mask.h"

namespace vn_vedavodo::zvt_records {

QString dateTimeText(const vn_zvt::StatusInformation& information, const QDate& today) {
    // Without a time the result is empty, even if a date is known.
    if (!information.time)
        return {};
    QDate date = information.fullDate.value_or(QDate());
    if (!date.isValid() && information.date) {
        // Used only when no valid full date came. With today at 2026-01-01, 31 December first
        // becomes 2026-12-31, which lies ahead, and so 2025-12-31. A day missing from the current
        // year, such as 29 February in 2025, stays invalid and leaves only the time.
        date = QDate(today.year(), information.date->month, information.date->day);
        if (date > today) // a receipt from 31 December read on 1 January
            date = date.addYears(-1);
    }
    const QTime time = *information.time;
    return date.isValid() ? QDateTime(date, time).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                          : time.toString(QStringLiteral("HH:mm:ss"));
}

ZvtRecord recordOf(const vn_zvt::StatusInformation& information, const QDate& today) {
    ZvtRecord record;
    if (information.receiptNumber)
        record.receiptNumber = *information.receiptNumber;
    if (information.traceNumber)
        record.trace = *information.traceNumber;
    record.terminalId = information.terminalId.value_or(QString());
    record.maskedPan = vn_zvt::maskPan(information.pan.value_or(QString()));
    // The terminal's card name wins; otherwise the type number is written as two upper-case hex
    // digits, so 46 becomes "2E".
    record.cardType = information.cardName.value_or(
        information.cardType
            ? QStringLiteral("%1").arg(*information.cardType, 2, 16, QLatin1Char('0')).toUpper()
            : QString());
    record.aid = information.aid.value_or(QString());
    record.dateTime = dateTimeText(information, today);
    if (information.resultCode)
        record.resultCode = *information.resultCode;
    return record;
}

bool hasCardData(const vn_zvt::StatusInformation& information) {
    // Tests presence, not content: a field that was sent but is empty counts as card data.
    return information.pan || information.cardType || information.cardName || information.aid;
}

bool isCardTransaction(const vn_zvt::StatusInformation& information) {
    return information.receiptNumber && hasCardData(information) && !information.singleTotals;
}

QString summary(const vn_zvt::StatusInformation& information) {
    // A missing value prints as "-", which keeps it apart from a real 0.
    const auto number = [](const auto& value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    return QStringLiteral("result ") +
           (information.resultCode ? QString::asprintf("%02X", *information.resultCode)
                                   : QStringLiteral("-")) +
           QStringLiteral(", amount ") + number(information.amountCents) + QStringLiteral(", trace ") +
           number(information.traceNumber) + QStringLiteral(", receipt ") + number(information.receiptNumber);
}

vn_easyzvt::EasyZvtRegOutput regOutputOf(const vn_zvt::SessionResult& result, const QString& resultText) {
    vn_easyzvt::EasyZvtRegOutput output;
    const vn_zvt::StatusInformation information =
        result.statusInformation.value_or(vn_zvt::StatusInformation());
    // A missing result code becomes 255, so that it cannot pass for the 0 of a success.
    const auto code = result.resultCode.value_or(0xFF);
    output.ergebnis = static_cast<int>(code);
    output.ergebnisText = resultText;
    output.pan = vn_zvt::maskPan(information.pan.value_or(QString()));
    output.betrag = information.amountCents.value_or(0);
    output.kartentyp = information.cardType ? static_cast<int>(*information.cardType) : 0;
    output.kartentypLang = information.cardName.value_or(QString());
    output.belegNr = information.receiptNumber.value_or(0);
    output.tid = information.terminalId.value_or(QString());
    output.aid = information.aid.value_or(QString());
    output.bmp0B = information.traceNumber ? QString::number(*information.traceNumber) : QString();
    output.bmp0C = information.time ? information.time->toString(QStringLiteral("HHmmss")) : QString();
    // Repeats the masked number, never the raw one.
    output.bmp22 = output.pan;
    output.bmp29 = output.tid;
    output.bmp3B = output.aid;
    output.bmp87 = information.receiptNumber ? QString::number(*information.receiptNumber) : QString();
    // Decimal here, unlike the hex in recordOf(): type 46 gives "46".
    output.bmp8A = information.cardType ? QString::number(*information.cardType) : QString();
    output.bmp8B = output.kartentypLang;
    output.drucktext = result.receiptText(vn_zvt::ReceiptKind::Customer);
    output.drucktext2 = result.receiptText(vn_zvt::ReceiptKind::Merchant);
    output.haendlerbeleg = output.drucktext2;
    return output;
}

} // namespace vn_vedavodo::zvt_records
