#pragma once

// The table that describes one record of easyZVT values: per value its name, kind, default and
// accessors. Reading from and writing to the registry store, comparing, hashing and the pages'
// rows all go through it, in the record's order.

#include "vn_easyzvt/easyzvt_constants.h"

#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

namespace vn_easyzvt {

// How a value is held and written to the registry store.
enum class EasyZvtValueKind {
    String,      // text, written as text
    Integer,     // 64-bit integer, written as integer
    Boolean,     // written as the integer 1 or 0
    IntegerCode, // member of an enumeration with integer codes, written as its code
    StringCode,  // member of an enumeration with string codes, written as its code
};

// One value of a record. Values travel as QVariant: QString, qint64, bool, and for the code kinds
// the member's code (qint64 or QString); `set` looks a code up with the enumeration's `fromValue`.
template <typename Record> struct EasyZvtValueField {
    QString valueName; // easyZVT's name, e.g. "Betrag"
    QString fieldName; // the record's field, e.g. "betrag"
    EasyZvtValueKind kind = EasyZvtValueKind::String;
    const EasyZvtEnumerationInfo* enumeration = nullptr; // the members, for the code kinds only
    QVariant defaultValue;
    std::function<QVariant(const Record&)> get;
    std::function<void(Record&, const QVariant&)> set;
    std::function<bool(const Record&, const Record&)> equal;
    std::function<std::size_t(const Record&)> hash;
};

namespace detail {

template <typename T> struct IsEasyZvtEnumeration : std::false_type {};
template <typename Traits> struct IsEasyZvtEnumeration<EasyZvtEnumeration<Traits>> : std::true_type {};

template <typename T> QVariant toVariant(const T& value) {
    if constexpr (IsEasyZvtEnumeration<T>::value)
        return QVariant::fromValue(value.value());
    else
        return QVariant::fromValue(value);
}

template <typename T> T fromVariant(const QVariant& value) {
    if constexpr (IsEasyZvtEnumeration<T>::value) {
        if constexpr (T::stringCodes)
            return T::fromValue(value.toString());
        else
            return T::fromValue(value.toLongLong());
    } else if constexpr (std::is_same_v<T, QString>) {
        return value.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        return value.toBool();
    } else {
        static_assert(std::is_same_v<T, qint64>, "easyZVT values are texts, integers, booleans or codes");
        return value.toLongLong();
    }
}

template <typename T> constexpr EasyZvtValueKind kindOf() {
    if constexpr (IsEasyZvtEnumeration<T>::value)
        return T::stringCodes ? EasyZvtValueKind::StringCode : EasyZvtValueKind::IntegerCode;
    else if constexpr (std::is_same_v<T, QString>)
        return EasyZvtValueKind::String;
    else if constexpr (std::is_same_v<T, bool>)
        return EasyZvtValueKind::Boolean;
    else
        return EasyZvtValueKind::Integer;
}

// The table row for the field `member` of `Record`.
template <typename Record, typename T>
EasyZvtValueField<Record> valueField(const char* valueName, const char* fieldName, T Record::*member,
                                     const T& defaultValue) {
    EasyZvtValueField<Record> field;
    field.valueName = QString::fromUtf8(valueName);
    field.fieldName = QString::fromUtf8(fieldName);
    field.kind = kindOf<T>();
    if constexpr (IsEasyZvtEnumeration<T>::value)
        field.enumeration = &T::info();
    field.defaultValue = toVariant(defaultValue);
    field.get = [member](const Record& record) { return toVariant(record.*member); };
    field.set = [member](Record& record, const QVariant& value) { record.*member = fromVariant<T>(value); };
    field.equal = [member](const Record& a, const Record& b) { return a.*member == b.*member; };
    field.hash = [member](const Record& record) { return static_cast<std::size_t>(qHash(record.*member)); };
    return field;
}

// A helper for the records' default constructors, equality and hash.
template <typename Record>
void applyDefaults(Record& record, const std::vector<EasyZvtValueField<Record>>& fields) {
    for (const auto& field : fields)
        field.set(record, field.defaultValue);
}

template <typename Record>
bool allEqual(const Record& a, const Record& b, const std::vector<EasyZvtValueField<Record>>& fields) {
    for (const auto& field : fields) {
        if (!field.equal(a, b))
            return false;
    }
    return true;
}

template <typename Record>
std::size_t xorHash(const Record& record, const std::vector<EasyZvtValueField<Record>>& fields) {
    std::size_t hash = 0;
    for (const auto& field : fields)
        hash ^= field.hash(record);
    return hash;
}

} // namespace detail

} // namespace vn_easyzvt
