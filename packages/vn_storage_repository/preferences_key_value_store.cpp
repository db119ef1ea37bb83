/*
 * Translates between the typed settings interface and the JSON values of `PreferencesStore`. Reads
 * look the key up in memory and check the JSON type before converting, so a mismatch gives an
 * empty optional and no exception; writes pass on the store's future unchanged.
 */
#include "vn_storage_repository/preferences_key_value_store.h"

namespace vn_storage_repository {

PreferencesKeyValueStore::PreferencesKeyValueStore(PreferencesStore& store)
    : _store(store) {}

bool PreferencesKeyValueStore::contains(const QString& key) const {
    // A key that holds JSON null is present too, though every typed read of it yields nothing.
    return _store.find(key) != nullptr;
}

std::optional<QString> PreferencesKeyValueStore::getString(const QString& key) const {
    const auto* value = _store.find(key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<bool> PreferencesKeyValueStore::getBool(const QString& key) const {
    const auto* value = _store.find(key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> PreferencesKeyValueStore::getInt(const QString& key) const {
    const auto* value = _store.find(key);
    // No rounding takes place: 3 is returned, while 3.0 is held as a floating-point number and
    // yields nothing.
    if (value == nullptr || !value->is_number_integer())
        return std::nullopt;
    return value->get<std::int64_t>();
}

QFuture<bool> PreferencesKeyValueStore::setString(const QString& key, const QString& value) {
    return _store.set(key, value.toStdString());
}

QFuture<bool> PreferencesKeyValueStore::setBool(const QString& key, bool value) {
    return _store.set(key, value);
}

QFuture<bool> PreferencesKeyValueStore::setInt(const QString& key, std::int64_t value) {
    return _store.set(key, value);
}

} // namespace vn_storage_repository
