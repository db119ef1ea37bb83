#pragma once

// The common shape of the records the POS pushes for the customer display. Each record lists
// its fields once in `fields()` (name, JSON key, member); reading, writing, equality, hashing and
// the text form all follow from that list and the member's type:
//
//   std::int64_t                  intFromJson, default 0, written as a JSON integer
//   double                        doubleFromJson, default 0.0, written with a fraction (5 → 5.0)
//   QString                       stringFromJson, default empty; a required string must be
//                                 present as a string or the record fails
//   std::optional<std::int64_t>   intOrNullFromJson, written as null when nothing
//   std::vector<QString>          listFromJson of strings; one non-string empties the list
//   a record                      must be a JSON object that reads without failure, else the
//                                 record holding it fails
//   std::vector<record>           listFromJson; one element that fails empties only the list
//   std::optional<std::vector<…>> listOrNullFromJson; anything but a list reads as nothing
//
// Keys not listed are dropped when a record is written again.

#include "vn_json/vn_json_impl.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace rodezer_ododod {

enum class Presence { Optional, Required };

// One field of a payload record.
template <typename Record, typename T> struct PayloadField {
    std::string_view name; // in code and in the text form
    std::string_view key;  // in JSON
    T Record::*member;
    Presence presence = Presence::Optional;
};

template <typename Record, typename T>
constexpr PayloadField<Record, T> field(std::string_view name, T Record::*member,
                                        Presence presence = Presence::Optional) {
    return {name, name, member, presence};
}

template <typename Record, typename T>
constexpr PayloadField<Record, T> field(std::string_view name, std::string_view key, T Record::*member) {
    return {name, key, member, Presence::Optional};
}

template <typename Derived> class PayloadRecord;

template <typename T>
concept PayloadRecordType = std::is_base_of_v<PayloadRecord<T>, T> && requires {
    T::fields();
    T::className;
};

namespace detail {

// Reading: false when the field makes the whole record fail.
inline bool readField(const vn_json::Json& json, std::string_view key, std::int64_t& out, Presence);
inline bool readField(const vn_json::Json& json, std::string_view key, double& out, Presence);
inline bool readField(const vn_json::Json& json, std::string_view key, QString& out, Presence presence);
inline bool readField(const vn_json::Json& json, std::string_view key, std::optional<std::int64_t>& out,
                      Presence);
inline bool readField(const vn_json::Json& json, std::string_view key, std::vector<QString>& out, Presence);
template <PayloadRecordType T>
bool readField(const vn_json::Json& json, std::string_view key, T& out, Presence);
template <PayloadRecordType T>
bool readField(const vn_json::Json& json, std::string_view key, std::vector<T>& out, Presence);
template <PayloadRecordType T>
bool readField(const vn_json::Json& json, std::string_view key, std::optional<std::vector<T>>& out, Presence);

inline vn_json::Json writeField(std::int64_t value);
inline vn_json::Json writeField(double value);
inline vn_json::Json writeField(const QString& value);
template <PayloadRecordType T> vn_json::Json writeField(const T& value);
template <typename T> vn_json::Json writeField(const std::vector<T>& values);
template <typename T> vn_json::Json writeField(const std::optional<T>& value);

inline QString fieldText(std::int64_t value);
inline QString fieldText(double value);
inline QString fieldText(const QString& value);
template <PayloadRecordType T> QString fieldText(const T& value);
template <typename T> QString fieldText(const std::vector<T>& values);
template <typename T> QString fieldText(const std::optional<T>& value);

inline size_t fieldHash(std::int64_t value, size_t seed);
inline size_t fieldHash(double value, size_t seed);
inline size_t fieldHash(const QString& value, size_t seed);
template <PayloadRecordType T> size_t fieldHash(const T& value, size_t seed);
template <typename T> size_t fieldHash(const std::vector<T>& values, size_t seed);
template <typename T> size_t fieldHash(const std::optional<T>& value, size_t seed);

// A list element: a JSON object that reads without failure, else the list reader drops the list.
template <PayloadRecordType T> T recordElement(const vn_json::Json& element) {
    T record = vn_json::objectElement<T>(element);
    if (!record.valid())
        throw std::invalid_argument("list element does not read");
    return record;
}

inline QString stringElement(const vn_json::Json& element) {
    if (!element.is_string())
        throw std::invalid_argument("list element is not a string");
    return QString::fromStdString(element.get_ref<const std::string&>());
}

bool readField(const vn_json::Json& json, std::string_view key, std::int64_t& out, Presence) {
    out = vn_json::intFromJson(json, key);
    return true;
}

bool readField(const vn_json::Json& json, std::string_view key, double& out, Presence) {
    out = vn_json::doubleFromJson(json, key);
    return true;
}

bool readField(const vn_json::Json& json, std::string_view key, QString& out, Presence presence) {
    if (presence == Presence::Optional) {
        out = vn_json::stringFromJson(json, key);
        return true;
    }
    const auto entry = json.find(key);
    if (entry == json.end() || !entry->is_string())
        return false;
    out = QString::fromStdString(entry->get_ref<const std::string&>());
    return true;
}

bool readField(const vn_json::Json& json, std::string_view key, std::optional<std::int64_t>& out, Presence) {
    out = vn_json::intOrNullFromJson(json, key);
    return true;
}

bool readField(const vn_json::Json& json, std::string_view key, std::vector<QString>& out, Presence) {
    out = vn_json::listFromJson<QString>(json, key, stringElement);
    return true;
}

template <PayloadRecordType T>
bool readField(const vn_json::Json& json, std::string_view key, T& out, Presence) {
    const auto entry = json.find(key);
    if (entry == json.end() || !entry->is_object())
        return false;
    out = T(*entry);
    return out.valid();
}

template <PayloadRecordType T>
bool readField(const vn_json::Json& json, std::string_view key, std::vector<T>& out, Presence) {
    out = vn_json::listFromJson<T>(json, key, recordElement<T>);
    return true;
}

template <PayloadRecordType T>
bool readField(const vn_json::Json& json, std::string_view key, std::optional<std::vector<T>>& out,
               Presence) {
    out = vn_json::listOrNullFromJson<T>(json, key, recordElement<T>);
    return true;
}

vn_json::Json writeField(std::int64_t value) {
    return value;
}

vn_json::Json writeField(double value) {
    return value;
}

vn_json::Json writeField(const QString& value) {
    return vn_json::toJsonString(value);
}

template <PayloadRecordType T> vn_json::Json writeField(const T& value) {
    return value.toJson();
}

template <typename T> vn_json::Json writeField(const std::vector<T>& values) {
    vn_json::Json list = vn_json::Json::array();
    for (const T& value : values)
        list.push_back(writeField(value));
    return list;
}

template <typename T> vn_json::Json writeField(const std::optional<T>& value) {
    return value ? writeField(*value) : vn_json::Json(nullptr);
}

QString fieldText(std::int64_t value) {
    return QString::number(value);
}

QString fieldText(double value) {
    return QString::fromStdString(vn_json::dumpJson(vn_json::Json(value)));
}

QString fieldText(const QString& value) {
    return value;
}

template <PayloadRecordType T> QString fieldText(const T& value) {
    return value.toString();
}

template <typename T> QString fieldText(const std::vector<T>& values) {
    QStringList parts;
    for (const T& value : values)
        parts.append(fieldText(value));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename T> QString fieldText(const std::optional<T>& value) {
    return value ? fieldText(*value) : QStringLiteral("null");
}

size_t fieldHash(std::int64_t value, size_t seed) {
    return qHash(value, seed);
}

size_t fieldHash(double value, size_t seed) {
    return qHash(value, seed);
}

size_t fieldHash(const QString& value, size_t seed) {
    return qHash(value, seed);
}

template <PayloadRecordType T> size_t fieldHash(const T& value, size_t seed) {
    return value.hash(seed);
}

template <typename T> size_t fieldHash(const std::vector<T>& values, size_t seed) {
    // Order matters in a list, so elements are chained rather than combined by exclusive or.
    size_t hash = seed;
    for (const T& value : values)
        hash = fieldHash(value, hash * 31U + 1U);
    return hash;
}

template <typename T> size_t fieldHash(const std::optional<T>& value, size_t seed) {
    return value ? fieldHash(*value, seed) : seed;
}

} // namespace detail

// The base of every payload record; `Derived` provides `className` and `fields()`.
template <typename Derived> class PayloadRecord {
public:
    // False when a required field (an object, a required string) was missing or did not read.
    [[nodiscard]] bool valid() const { return _valid; }

    [[nodiscard]] vn_json::Json toJson() const {
        vn_json::Json json = vn_json::Json::object();
        std::apply(
            [&](const auto&... field) {
                ((json[std::string(field.key)] = detail::writeField(self().*(field.member))), ...);
            },
            Derived::fields());
        return json;
    }

    // "ClassName{field: value, …}", nested records and lists written out in full.
    [[nodiscard]] QString toString() const {
        QStringList parts;
        std::apply(
            [&](const auto&... field) {
                ((parts.append(QString::fromUtf8(field.name.data(), qsizetype(field.name.size())) +
                               QStringLiteral(": ") + detail::fieldText(self().*(field.member)))),
                 ...);
            },
            Derived::fields());
        return QString::fromUtf8(Derived::className.data(), qsizetype(Derived::className.size())) +
               QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }

    // The exclusive or of the fields' hashes.
    [[nodiscard]] size_t hash(size_t seed = 0) const {
        size_t result = qHash(int(_valid), seed);
        std::apply(
            [&](const auto&... field) { ((result ^= detail::fieldHash(self().*(field.member), seed)), ...); },
            Derived::fields());
        return result;
    }

    friend bool operator==(const PayloadRecord&, const PayloadRecord&) = default;
    friend size_t qHash(const Derived& record, size_t seed = 0) { return record.hash(seed); }

protected:
    PayloadRecord() = default;

    // Reads every field of `json`; a field that fails marks the record as not valid.
    void readFields(const vn_json::Json& json) {
        if (!json.is_object()) {
            _valid = false;
            return;
        }
        bool ok = true;
        std::apply(
            [&](const auto&... field) {
                ((ok = detail::readField(json, field.key, self().*(field.member), field.presence) && ok),
                 ...);
            },
            Derived::fields());
        _valid = ok;
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }

    bool _valid = true;
};

} // namespace rodezer_ododod
