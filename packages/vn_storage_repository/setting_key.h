#pragma once

#include <QString>

#include <cstdint>
#include <type_traits>

namespace vn_storage_repository {

// How a setting's value is stored: preferences.json keeps the type of each value.
enum class SettingType { integer, boolean, text };

// A setting: its key in the store, the type its value is stored as (std::int64_t, bool or
// QString) and the value it has while none is stored. A text default is written as a UTF-8
// literal, so that a whole table of keys is built at compile time.
template <typename T> struct SettingKey {
    static_assert(std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool> || std::is_same_v<T, QString>,
                  "a setting is stored as an integer, a boolean or a text");
    using Value = T;
    using Default = std::conditional_t<std::is_same_v<T, QString>, const char*, T>;

    const char* name;
    Default defaultValue;

    static constexpr SettingType type = std::is_same_v<T, std::int64_t> ? SettingType::integer
                                        : std::is_same_v<T, bool>       ? SettingType::boolean
                                                                        : SettingType::text;

    [[nodiscard]] QString key() const { return QString::fromLatin1(name); }
    [[nodiscard]] T fallback() const {
        if constexpr (std::is_same_v<T, QString>)
            return QString::fromUtf8(defaultValue);
        else
            return defaultValue;
    }
};

} // namespace vn_storage_repository
