#pragma once

// The messages the simulated terminal sends, built from the values of one transaction.

#include "vn_zvt/ecr_values.h"
#include "vn_zvt/text_codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vn_zvt::simulator {

enum class TransactionKind {
    Payment,
    Reversal,
    Refund,
    EndOfDay,
};

// One transaction as the terminal keeps it: in its turnover store once booked, and as the last
// transaction that a Repeat Receipt sends again.
struct Transaction {
    TransactionKind kind = TransactionKind::Payment;
    quint8 resultCode = 0x00;
    QString additionalText; // BMP 3C, e.g. the reason of a decline
    qint64 cents = 0;
    std::optional<CurrencyCode> currency; // BMP 49, only when the command named one
    int trace = 0;                        // BMP 0B
    std::optional<int> originalTrace;     // BMP 37, reversals
    int receiptNumber = 0;                // BMP 87
    int turnoverNumber = 0;               // BMP 88
    QDateTime when;
    int totalsCount = 0; // end of day: payments in the batch
    bool reversed = false;
};

struct CardData {
    QString maskedPan = QStringLiteral("672559EEEEEE1234"); // E: digit masked by the terminal
    quint8 cardType = 0x06;                                 // ZVT card type: Mastercard
    QString cardName = QStringLiteral("Mastercard");
    QByteArray aid = QByteArrayLiteral("A0000000041010");
};

// How a status information departs from what the transaction says, for trying the cash
// register against a terminal that reports something else than what it was asked for.
struct StatusShape {
    bool noAmount = false;            // no BMP 04
    bool badAmount = false;           // BMP 04 with a nibble that is no decimal digit
    bool noResultCode = false;        // no BMP 27
    bool duplicateResultCode = false; // BMP 27 twice with different values
    qint64 amountDelta = 0;           // BMP 04 off by this many cents
    bool wrongOriginalTrace = false;  // BMP 37 of a reversal names another trace
    bool previousNumbers = false;     // trace and receipt number of the transaction before this one
};

QByteArray makeApdu(quint8 classByte, quint8 instrByte, const QByteArray& data);
QByteArray encodeTerminalText(const QString& text, Charset charset);

// The 04 0F of a transaction; `shape` applies to payments, refunds and reversals.
QByteArray statusInformation(const Transaction& transaction, const CardData& card, const QString& terminalId,
                             Charset charset, const StatusShape& shape = {});
// 04 FF with the status byte and, when given, the time-out byte (minutes, BCD).
QByteArray intermediateStatus(quint8 status, std::optional<int> timeoutMinutes = std::nullopt);
QByteArray completion(const QByteArray& data = QByteArray());
QByteArray terminalAbort(quint8 resultCode, const QString& text, Charset charset);
QByteArray registrationCompletion(const QString& terminalId, std::optional<CurrencyCode> currency);
QByteArray statusEnquiryCompletion(const QString& softwareVersion, quint8 terminalStatus);

// The receipt texts of a transaction, customer or merchant (or administration for an end of day).
QStringList receiptLines(const Transaction& transaction, quint8 receiptType, const CardData& card,
                         const QString& terminalId);
// One 06 D3 with the receipt type in TLV 1F07 and the lines in tag 25, ended by 09 01 81.
QByteArray textBlock(const QStringList& lines, quint8 receiptType, Charset charset);
// One 06 D1 per line, the last one 06 D1 01 81 (empty, marks the end of the receipt).
QList<QByteArray> printLines(const QStringList& lines, Charset charset);

} // namespace vn_zvt::simulator
