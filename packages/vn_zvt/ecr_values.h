#pragma once

// The checked values the cash register puts into its commands. Each is made through a factory
// that refuses what the wire cannot carry, so building a command cannot fail afterwards.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace vn_zvt {

// The terminal password: six decimal digits, sent as 3 bytes BCD (123456 -> 12 34 56).
class Password final {
public:
    static std::optional<Password> fromDigits(QStringView digits);
    QByteArray bcd() const { return _bcd; }

private:
    explicit Password(QByteArray bcd)
        : _bcd(std::move(bcd)) {}
    QByteArray _bcd;
};

// An amount in cents, 0 to 999 999 999 999, sent as 6 bytes BCD (12,34 -> 00 00 00 00 12 34).
class Amount final {
public:
    static constexpr qint64 maxCents = 999'999'999'999;
    static std::optional<Amount> fromCents(qint64 cents);
    qint64 cents() const { return _cents; }
    QByteArray bcd() const;

private:
    explicit Amount(qint64 cents)
        : _cents(cents) {}
    qint64 _cents;
};

// An ISO 4217 numeric currency code, sent as 2 bytes BCD (978 -> 09 78).
class CurrencyCode final {
public:
    static std::optional<CurrencyCode> fromNumeric(int code);
    static std::optional<CurrencyCode> fromBcd(QByteArrayView bytes);
    static CurrencyCode eur() { return CurrencyCode(978); }
    static CurrencyCode chf() { return CurrencyCode(756); }
    static CurrencyCode pln() { return CurrencyCode(985); }

    int numeric() const { return _code; }
    QByteArray bcd() const;

    friend bool operator==(const CurrencyCode&, const CurrencyCode&) = default;

private:
    explicit CurrencyCode(int code)
        : _code(code) {}
    int _code;
};

// The receipt number a reversal names: 0 to 9999, sent as 2 bytes BCD.
class ReceiptNumber final {
public:
    static std::optional<ReceiptNumber> fromInt(int number);
    int number() const { return _number; }
    QByteArray bcd() const;

private:
    explicit ReceiptNumber(int number)
        : _number(number) {}
    int _number;
};

} // namespace vn_zvt
