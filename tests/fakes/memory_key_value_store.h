/*
 * Keeps settings in a hash that tests can fill and inspect directly, past the setters. Reads go
 * through one type check, and writes through one function that counts them and may refuse them.
 */
#pragma once

#include "vn_storage_repository/key_value_store.h"

#include <QHash>
#include <QVariant>

// An in-memory store for tests; `failWrites` makes every write complete with false.
class MemoryKeyValueStore final : public vn_storage_repository::KeyValueStore {
public:
    bool failWrites = false;
    QHash<QString, QVariant> values;
    // Counts attempts through the setters, refused ones included; direct changes to `values` are
    // not counted.
    int writes = 0;

    bool contains(const QString& key) const override { return values.contains(key); }
    std::optional<QString> getString(const QString& key) const override { return typed<QString>(key); }
    std::optional<bool> getBool(const QString& key) const override { return typed<bool>(key); }
    std::optional<std::int64_t> getInt(const QString& key) const override { return typed<qint64>(key); }
    QFuture<bool> setString(const QString& key, const QString& value) override { return write(key, value); }
    QFuture<bool> setBool(const QString& key, bool value) override { return write(key, value); }
    QFuture<bool> setInt(const QString& key, std::int64_t value) override {
        // Stored as exactly `qint64`, the type `getInt` asks for; `std::int64_t` can be a
        // different type of the same size.
        return write(key, QVariant::fromValue<qint64>(value));
    }

private:
    template <typename T> std::optional<T> typed(const QString& key) const {
        const auto it = values.constFind(key);
        // No conversion: a plain `int` put into `values` makes `contains` true, yet `getInt` gives
        // nothing.
        if (it == values.constEnd() || it->metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return it->template value<T>();
    }
    QFuture<bool> write(const QString& key, const QVariant& value) {
        ++writes;
        // A refused write leaves the old value in place. Both outcomes return a future that is
        // already finished, so callers need no event loop to get the result.
        if (failWrites)
            return QtFuture::makeReadyFuture(false);
        values.insert(key, value);
        return QtFuture::makeReadyFuture(true);
    }
};
