#pragma once

// Field readers that never fail: a missing, null, mistyped or unparseable field yields the
// default, so a record can be read from any JSON object and decides its validity afterwards.

#include "vn_json/vn_json_encodable.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vn_json {

// A conversion for `valueFromJson`: yields the value, or nothing for "use the default".
// It may also throw; that too yields the default.
template <typename T> using Parse = std::function<std::optional<T>(const Json&)>;

namespace detail {
template <typename T> std::optional<T> plainValue(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    if constexpr (std::is_same_v<T, QString>) {
        if (!value.is_string())
            throw std::invalid_argument("not a string");
        return QString::fromStdString(value.get_ref<const std::string&>());
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (requires { value.template get<T>(); }) {
        return value.template get<T>();
    } else {
        throw std::invalid_argument("no plain reading for this type");
    }
}
} // namespace detail

// The base of the readers: the entry's value converted by `parse` (or taken as a T), else `orValue`.
template <typename T>
T valueFromJson(const Json& json, std::string_view key, T orValue, const Parse<T>& parse = {}) {
    if (!json.is_object())
        return orValue;
    const auto entry = json.find(key);
    if (entry == json.end())
        return orValue;
    try {
        std::optional<T> result = parse ? parse(*entry) : detail::plainValue<T>(*entry);
        return result ? std::move(*result) : std::move(orValue);
    } catch (...) {
        return orValue;
    }
}

bool boolFromJson(const Json& json, std::string_view key, bool orValue = false);
std::int64_t intFromJson(const Json& json, std::string_view key, std::int64_t orValue = 0);
std::optional<std::int64_t> intOrNullFromJson(const Json& json, std::string_view key);
double doubleFromJson(const Json& json, std::string_view key, double orValue = 0.0);
QString stringFromJson(const Json& json, std::string_view key, const QString& orValue = QString());
// Without `orValue` the default is the current local time, taken at the call.
QDateTime dateTimeFromJson(const Json& json, std::string_view key,
                           const std::optional<QDateTime>& orValue = std::nullopt);

// The text form a value has when written out: strings as they are, everything else as JSON.
std::string jsonValueText(const Json& value);
// Integer text as the readers accept it: optional sign, decimal digits or a 0x prefix with
// hexadecimal digits, white space around ignored.
std::optional<std::int64_t> parseIntText(std::string_view text);
std::optional<double> parseDoubleText(std::string_view text);
// ISO 8601 date with optional time, fraction and zone; local time without a zone.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

// Every element converted; one element that fails (throws) makes the whole field empty.
template <typename T>
std::vector<T> listFromJson(const Json& json, std::string_view key,
                            const std::function<T(const Json&)>& convert) {
    if (!json.is_object())
        return {};
    const auto entry = json.find(key);
    if (entry == json.end() || !entry->is_array())
        return {};
    std::vector<T> result;
    result.reserve(entry->size());
    try {
        for (const Json& element : *entry)
            result.push_back(convert(element));
    } catch (...) {
        return {};
    }
    return result;
}

// Nothing unless the entry is a list; then as `listFromJson`.
template <typename T>
std::optional<std::vector<T>> listOrNullFromJson(const Json& json, std::string_view key,
                                                 const std::function<T(const Json&)>& convert) {
    if (!json.is_object())
        return std::nullopt;
    const auto entry = json.find(key);
    if (entry == json.end() || !entry->is_array())
        return std::nullopt;
    return listFromJson<T>(json, key, convert);
}

// Converts a JSON object value to a record, or throws so that a list reader drops the list.
template <typename T> T objectElement(const Json& element) {
    if (!element.is_object())
        throw std::invalid_argument("list element is not an object");
    return T(element);
}

// A QString as JSON text (UTF-8).
inline Json toJsonString(const QString& text) {
    return Json(text.toStdString());
}

} // namespace vn_json
