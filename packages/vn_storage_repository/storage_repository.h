#pragma once

#include "vn_storage_repository/key_value_store.h"
#include "vn_storage_repository/setting_key.h"

#include <QFuture>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

namespace vn_storage_repository {

// One typed cache over the store: reads take a default that is written back when the key is
// absent; writes go to the cache first, so later reads see them before the store has finished.
template <typename T> class _CachedInitAndGet {
public:
    using Getter = std::function<std::optional<T>(const QString&)>;
    using Setter = std::function<QFuture<bool>(const QString&, const T&)>;
    using Contains = std::function<bool(const QString&)>;

    _CachedInitAndGet(Getter getter, Setter setter, Contains contains)
        : getter(std::move(getter))
        , setter(std::move(setter))
        , contains(std::move(contains)) {}

    T initAndGet(const QString& key, const T& defaultValue) {
        if (const auto it = cache.constFind(key); it != cache.constEnd())
            return *it;
        try {
            if (std::optional<T> stored = getter(key))
                return *stored;
            if (contains(key))
                return defaultValue; // another type under this key: leave it alone
            (void)setter(key, defaultValue);
            cache.insert(key, defaultValue);
            return defaultValue;
        } catch (...) {
            return defaultValue;
        }
    }

    QFuture<bool> set(const QString& key, const T& value) {
        cache.insert(key, value);
        try {
            return setter(key, value);
        } catch (...) {
            return QtFuture::makeReadyFuture(false);
        }
    }

    Getter getter;
    Setter setter;
    Contains contains;
    QHash<QString, T> cache;
};

// The one door to the app's small typed settings.
class VnStorageRepository final {
public:
    explicit VnStorageRepository(KeyValueStore& store);

    std::int64_t initAndGetInt(const QString& key, std::int64_t defaultValue = 0);
    bool initAndGetBool(const QString& key, bool defaultValue = false);
    QString initAndGetString(const QString& key, const QString& defaultValue);

    QFuture<bool> setInt(const QString& key, std::int64_t value);
    QFuture<bool> setBool(const QString& key, bool value);
    QFuture<bool> setString(const QString& key, const QString& value);
    // The caller continues once the store has written (or failed to write) the value.
    QFuture<bool> setIntAndWait(const QString& key, std::int64_t value);

    // A setting of the app's table of keys: read with its own default (written back when the
    // key is absent), or with a default drawn at run time for a setting whose first value each
    // installation chooses for itself; written with a value of the key's type.
    template <typename T> T initAndGet(const SettingKey<T>& key) { return initAndGet(key, key.fallback()); }
    template <typename T>
    T initAndGet(const SettingKey<T>& key, const std::type_identity_t<T>& defaultValue) {
        if constexpr (std::is_same_v<T, std::int64_t>)
            return initAndGetInt(key.key(), defaultValue);
        else if constexpr (std::is_same_v<T, bool>)
            return initAndGetBool(key.key(), defaultValue);
        else
            return initAndGetString(key.key(), defaultValue);
    }
    template <typename T> QFuture<bool> set(const SettingKey<T>& key, const std::type_identity_t<T>& value) {
        if constexpr (std::is_same_v<T, std::int64_t>)
            return setInt(key.key(), value);
        else if constexpr (std::is_same_v<T, bool>)
            return setBool(key.key(), value);
        else
            return setString(key.key(), value);
    }

private:
    _CachedInitAndGet<std::int64_t> _intCache;
    _CachedInitAndGet<bool> _boolCache;
    _CachedInitAndGet<QString> _stringCache;
};

} // namespace vn_storage_repository
