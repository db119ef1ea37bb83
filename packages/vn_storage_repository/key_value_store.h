#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <optional>

namespace vn_storage_repository {

// A store of typed settings by key. Reads are synchronous; a typed read of a key that holds
// a value of another type yields nothing, which `contains` tells apart from an absent key.
// Writes complete later with true on success.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    [[nodiscard]] virtual bool contains(const QString& key) const = 0;
    [[nodiscard]] virtual std::optional<QString> getString(const QString& key) const = 0;
    [[nodiscard]] virtual std::optional<bool> getBool(const QString& key) const = 0;
    [[nodiscard]] virtual std::optional<std::int64_t> getInt(const QString& key) const = 0;

    virtual QFuture<bool> setString(const QString& key, const QString& value) = 0;
    virtual QFuture<bool> setBool(const QString& key, bool value) = 0;
    virtual QFuture<bool> setInt(const QString& key, std::int64_t value) = 0;

protected:
    KeyValueStore() = default;
};

} // namespace vn_storage_repository
