/*
 * Holds the range checks of the factories and the BCD output of the values they make. Since the
 * constructors are private, each value has passed a factory or is a fixed constant, which is why
 * bcd() can dereference encodeBcd's result without testing it.
 */
#include "vn_zvt/ecr_values.h"

#include "vn_zvt/field_codec.h"

namespace vn_zvt {

std::optional<Password> Password::fromDigits(QStringView digits) {
    if (digits.size() != 6)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        // Compares with ASCII digits only, so digits of other scripts are refused too.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return Password(*encodeBcd(value, 3));
}

std::optional<Amount> Amount::fromCents(qint64 cents) {
    if (cents < 0 || cents > maxCents)
        return std::nullopt;
    return Amount(cents);
}

QByteArray Amount::bcd() const {
    return *encodeBcd(quint64(_cents), 6);
}

std::optional<CurrencyCode> CurrencyCode::fromNumeric(int code) {
    if (code < 0 || code > 999)
        return std::nullopt;
    return CurrencyCode(code);
}

std::optional<CurrencyCode> CurrencyCode::fromBcd(QByteArrayView bytes) {
    if (bytes.size() != 2)
        return std::nullopt;
    const std::optional<quint64> code = decodeBcd(bytes);
    if (!code)
        return std::nullopt;
    // Two BCD bytes can hold up to 9999, so the range check still matters: 19 78 decodes to 1978
    // and is refused.
    return fromNumeric(int(*code));
}

QByteArray CurrencyCode::bcd() const {
    return *encodeBcd(quint64(_code), 2);
}

std::optional<ReceiptNumber> ReceiptNumber::fromInt(int number) {
    if (number < 0 || number > 9999)
        return std::nullopt;
    return ReceiptNumber(number);
}

QByteArray ReceiptNumber::bcd() const {
    return *encodeBcd(quint64(_number), 2);
}

} // namespace vn_zvt
