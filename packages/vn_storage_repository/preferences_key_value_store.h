/*
 * Declares the adapter through which code that knows just `KeyValueStore` reads and writes the
 * preferences; it keeps no values of its own, so each call goes to the store behind it.
 */
#pragma once

#include "vn_storage_repository/key_value_store.h"
#include "vn_storage_repository/preferences_store.h"

namespace vn_storage_repository {

// The KeyValueStore over the per-user preferences store; JSON keeps the value types apart.
class PreferencesKeyValueStore final : public KeyValueStore {
public:
    explicit PreferencesKeyValueStore(PreferencesStore& store);

    [[nodiscard]] bool contains(const QString& key) const override;
    [[nodiscard]] std::optional<QString> getString(const QString& key) const override;
    [[nodiscard]] std::optional<bool> getBool(const QString& key) const override;
    [[nodiscard]] std::optional<std::int64_t> getInt(const QString& key) const override;

    QFuture<bool> setString(const QString& key, const QString& value) override;
    QFuture<bool> setBool(const QString& key, bool value) override;
    QFuture<bool> setInt(const QString& key, std::int64_t value) override;

private:
    // Borrowed, not owned: the store must outlive this object.
    PreferencesStore& _store;
};

} // namespace vn_storage_repository
