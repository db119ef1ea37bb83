#pragma once

// The commands the cash register sends, one small builder each. bytes() gives the whole APDU as
// it goes on the wire; every field is checked where its value was made (ecr_values.h).

#include "vn_zvt/ecr_values.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace vn_zvt {

// Bits of the registration's config byte.
namespace config_bits {
inline constexpr quint8 ecrPrintsPaymentReceipts = 0x02;
inline constexpr quint8 ecrPrintsAdministrationReceipts = 0x04;
inline constexpr quint8 sendIntermediateStatus = 0x08;
inline constexpr quint8 ecrControlsPayment = 0x10;
inline constexpr quint8 ecrControlsAdministration = 0x20;
inline constexpr quint8 receiptsAsPrintCommands = 0x80; // 06 D1/06 D3 instead of composing from 04 0F
} // namespace config_bits

// Registration 06 00: password, config byte, currency (bare, without BMP 49), then optionally the
// service byte (03 xx) and a TLV container asking for receipts as text blocks 06 D3.
struct Registration {
    Password password;
    quint8 configByte = 0;
    CurrencyCode currency = CurrencyCode::eur();
    std::optional<quint8> serviceByte = {};
    bool requestTextBlocks = false; // TLV 26 { 0A 06 D3 }

    QByteArray bytes() const;
};

// Authorization 06 01: BMP 04 amount, optionally BMP 49 currency. It carries no password.
struct Authorization {
    Amount amount;
    std::optional<CurrencyCode> currency = {};

    QByteArray bytes() const;
};

// Reversal 06 30: password, BMP 87 receipt number of the payment to reverse.
// With the amount (BMP 04), the terminal reverses only a payment of that amount under that
// receipt number: receipt numbers are four digits and come round again.
struct Reversal {
    Password password;
    ReceiptNumber receiptNumber;
    std::optional<Amount> amount = {};

    QByteArray bytes() const;
};

// Refund 06 31: password, BMP 04 amount, optionally BMP 49 currency.
struct Refund {
    Password password;
    Amount amount;
    std::optional<CurrencyCode> currency = {};

    QByteArray bytes() const;
};

// Repeat Receipt 06 20: password, optionally the service byte (bit 0: send the last transaction's
// status information again, the way to learn an unknown outcome).
struct RepeatReceipt {
    Password password;
    std::optional<quint8> serviceByte = {};

    QByteArray bytes() const;
};

// End of Day 06 50: password.
struct EndOfDay {
    Password password;

    QByteArray bytes() const;
};

// Status Enquiry 05 01: password if given, then optionally the service byte; 05 01 00 without.
struct StatusEnquiry {
    std::optional<Password> password = {};
    std::optional<quint8> serviceByte = {}; // only sent with a password

    QByteArray bytes() const;
};

// Abort 06 B0 00.
QByteArray abortCommand();
// Log-Off 06 02 00.
QByteArray logOffCommand();
// The cash register's answer to a terminal command: 80 00 00.
QByteArray positiveAcknowledgement();
// The refusing answer 84 xx 00, e.g. CC (printer not ready) to a print command, 9C (repeat the
// status information later) to a 04 0F.
QByteArray negativeAcknowledgement(quint8 errorId);

} // namespace vn_zvt
