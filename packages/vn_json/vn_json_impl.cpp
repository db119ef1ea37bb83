/*
 * Turns JSON fields into typed values without letting a bad field raise an error, and writes JSON
 * back as text. Each reader hands valueFromJson a small conversion or none; that function finds
 * the key, runs the conversion and returns the default if the result is empty or an exception is
 * thrown. Numbers go through text: jsonValueText gives 5 and "5" the same form, and parseIntText
 * or parseDoubleText then decides what is accepted. nestsDeeperThan works on raw text with a
 * single counter, so it can run before a parser does.
 */
#include "vn_json/vn_json_impl.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vn_json {

std::string dumpJson(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool nestsDeeperThan(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so \" does not end the
            // string, and in \\" the second backslash is used up and the quote does end it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Stops at the first level past the limit, so a long run of brackets is not read to
            // its end.
            if (++depth > maxDepth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The guard above keeps the depth from going below zero, where stray closing brackets
            // would make room for extra levels.
            --depth;
        }
    }
    return false;
}

std::string jsonValueText(const Json& value) {
    if (value.is_string())
        return value.get_ref<const std::string&>();
    return dumpJson(value);
}

namespace {
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}
} // namespace

std::optional<std::int64_t> parseIntText(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    // The sign is taken off before the prefix is looked for, so "-0x10" reads as -16.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Needs at least one character after the prefix. A bare "0x" stays decimal, where reading
    // stops at the x and the text is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // Read without a sign because the magnitude of INT64_MIN is one larger than INT64_MAX. An
    // unsigned from_chars also accepts no minus, so a second sign as in "+-1" is refused.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The whole text has to be used up: "12,5" stops at the comma and is refused instead of
    // becoming 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative && magnitude > maxPositive)
        return std::nullopt;
    if (negative && magnitude > maxPositive + 1)
        return std::nullopt;
    // INT64_MIN is returned directly, because its magnitude 9223372036854775808 has no positive
    // signed counterpart to negate.
    if (negative)
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseDoubleText(std::string_view text) {
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    if (text == "NaN")
        return std::nan("");
    if (text == "Infinity" || text == "+Infinity")
        return HUGE_VAL;
    if (text == "-Infinity")
        return -HUGE_VAL;
    // Decimal notation with a point, whatever the locale of the computer says: the C library's
    // strtod takes the decimal separator from the locale Qt sets from the environment, and under
    // a German one "12.5" stopped at the point.
    std::string_view digits = text;
    // from_chars accepts a leading minus but no plus, so the plus is removed here. A second sign
    // has to be ruled out by hand, or "+-1" would read as -1.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '+' || digits.front() == '-')
            return std::nullopt;
    }
    double value = 0.0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, std::chars_format::general);
    // Checked before the range error, since from_chars reports the end of the number even when it
    // is out of range; "1e400x" is therefore refused as malformed.
    if (stop != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small for a double is zero, as strtod had it; too large is no number.
        const bool tiny =
            digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos;
        return tiny ? std::optional<double>(0.0) : std::nullopt;
    }
    // from_chars also understands spellings such as "inf" and "nan". Only the exact forms handled
    // at the top count, so those results are dropped here.
    if (error != std::errc() || std::isnan(value) || std::isinf(value))
        return std::nullopt;
    return value;
}

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    // Date, optional time (T or space) with optional seconds and fraction, optional zone.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)?\s*(Z|z|[+-]\d\d(?::?\d\d)?)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks digits only; QDate rejects days such as February 30.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    // Groups that did not take part are empty and convert to 0, so a date without a time means
    // midnight.
    int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    const QString fraction = match.captured(7);
    // Padding and cutting gives milliseconds without rounding: "5" becomes "5000" and then 500,
    // while "123456" gives 123.
    const int millis = fraction.isEmpty() ? 0 : QString(fraction + QStringLiteral("000")).left(3).toInt();
    bool nextDay = false;
    // 24:00 is the end of the day, but QTime has no hour 24. It is turned into 0:00 of the
    // following day, so 2024-02-28T24:00 gives February 29. Something like 24:01 stays as it is
    // and fails the check below.
    if (hour == 24 && minute == 0 && second == 0 && millis == 0) {
        hour = 0;
        nextDay = true;
    }
    const QTime time(hour, minute, second, millis);
    if (!time.isValid())
        return std::nullopt;
    const QDate day = nextDay ? date.addDays(1) : date;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(day, time, Qt::LocalTime);
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0)
        return QDateTime(day, time, Qt::UTC).toLocalTime();
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    // Without the colon, "+01:30" and "+0130" both leave "0130", which is 3600 + 1800 = 5400
    // seconds. For "+02" the minutes part is empty and counts as 0.
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int offset = sign * (digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60);
    return QDateTime(day, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

bool boolFromJson(const Json& json, std::string_view key, bool orValue) {
    return valueFromJson<bool>(json, key, orValue, [](const Json& value) -> std::optional<bool> {
        // JSON booleans are a type of their own and not integers, so the two checks do not
        // overlap. Text and numbers such as 1.0 match neither and give the default.
        if (value.is_number_integer())
            return value.get<std::int64_t>() != 0;
        if (value.is_boolean())
            return value.get<bool>();
        return std::nullopt;
    });
}

std::int64_t intFromJson(const Json& json, std::string_view key, std::int64_t orValue) {
    return valueFromJson<std::int64_t>(json, key, orValue,
                                       [](const Json& value) { return parseIntText(jsonValueText(value)); });
}

std::optional<std::int64_t> intOrNullFromJson(const Json& json, std::string_view key) {
    // The value type is itself an optional: the outer one tells valueFromJson whether to use the
    // default, the inner one is the result. As the default is empty too, a missing key and
    // unreadable text look the same to the caller.
    return valueFromJson<std::optional<std::int64_t>>(
        json, key, std::nullopt, [](const Json& value) -> std::optional<std::optional<std::int64_t>> {
            auto parsed = parseIntText(jsonValueText(value));
            if (!parsed)
                return std::nullopt;
            return parsed;
        });
}

double doubleFromJson(const Json& json, std::string_view key, double orValue) {
    return valueFromJson<double>(json, key, orValue,
                                 [](const Json& value) { return parseDoubleText(jsonValueText(value)); });
}

QString stringFromJson(const Json& json, std::string_view key, const QString& orValue) {
    // Without a conversion, valueFromJson takes the value as it is; the exception for a non-string
    // is caught there and becomes the default.
    return valueFromJson<QString>(json, key, orValue);
}

QDateTime dateTimeFromJson(const Json& json, std::string_view key, const std::optional<QDateTime>& orValue) {
    // The clock is read before the field is looked at, even if the field then turns out to be
    // readable.
    const QDateTime fallback = orValue ? *orValue : QDateTime::currentDateTime();
    return valueFromJson<QDateTime>(json, key, fallback, [](const Json& value) -> std::optional<QDateTime> {
        if (!value.is_string())
            return std::nullopt;
        return parseIsoDateTime(QString::fromStdString(value.get_ref<const std::string&>()));
    });
}

} // namespace vn_json
