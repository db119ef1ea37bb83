#pragma once

#include "core/security/secure_store.h"

#include <QHash>

#include <chrono>

namespace vn_vedavodo {

// A secure store held in memory, for tests and for machines without a credential service
// in tests only: it never persists anything. `failing` makes every operation fail.
class MemorySecureStore final : public SecureStore {
public:
    void read(const QString& key, QObject* context, Done done) override;
    void write(const QString& key, const QString& value, QObject* context, Done done) override;
    void remove(const QString& key, QObject* context, Done done) override;

    QHash<QString, QString> items;
    bool failing = false;
    // How long each answer takes (a keychain that unlocks slowly at login).
    std::chrono::milliseconds delay{0};

private:
    void complete(QObject* context, Done done, SecureStoreResult result) const;
};

} // namespace vn_vedavodo
