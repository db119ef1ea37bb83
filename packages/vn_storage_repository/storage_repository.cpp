/*
 * Gives typed access to settings through three caches, one for each value type, all over the same
 * store. Each public call goes to the cache of its type, which asks the store if it has no entry.
 * Defaults and newly set values are cached, while values found in the store are read from it each
 * time.
 */
#include "vn_storage_repository/storage_repository.h"

namespace vn_storage_repository {

// The functions keep a reference to `store`, so it must outlive this object.
VnStorageRepository::VnStorageRepository(KeyValueStore& store)
    : _intCache([&store](const QString& key) { return store.getInt(key); },
                [&store](const QString& key, const std::int64_t& value) { return store.setInt(key, value); },
                [&store](const QString& key) { return store.contains(key); })
    , _boolCache([&store](const QString& key) { return store.getBool(key); },
                 [&store](const QString& key, const bool& value) { return store.setBool(key, value); },
                 [&store](const QString& key) { return store.contains(key); })
    , _stringCache([&store](const QString& key) { return store.getString(key); },
                   [&store](const QString& key, const QString& value) { return store.setString(key, value); },
                   [&store](const QString& key) { return store.contains(key); }) {}

// With no value under the key, a default of 5 is returned, cached and sent to the store; a later
// call with 7 still gets 5.
std::int64_t VnStorageRepository::initAndGetInt(const QString& key, std::int64_t defaultValue) {
    return _intCache.initAndGet(key, defaultValue);
}

bool VnStorageRepository::initAndGetBool(const QString& key, bool defaultValue) {
    return _boolCache.initAndGet(key, defaultValue);
}

QString VnStorageRepository::initAndGetString(const QString& key, const QString& defaultValue) {
    return _stringCache.initAndGet(key, defaultValue);
}

QFuture<bool> VnStorageRepository::setInt(const QString& key, std::int64_t value) {
    return _intCache.set(key, value);
}

QFuture<bool> VnStorageRepository::setBool(const QString& key, bool value) {
    return _boolCache.set(key, value);
}

QFuture<bool> VnStorageRepository::setString(const QString& key, const QString& value) {
    return _stringCache.set(key, value);
}

QFuture<bool> VnStorageRepository::setIntAndWait(const QString& key, std::int64_t value) {
    return _intCache.set(key, value);
}

} // namespace vn_storage_repository
