/*
 * Serves the store from the public items map: each operation takes effect during the call, and
 * only its result travels through complete() and arrives after the delay. A written value is
 * therefore visible in items before its callback runs, and a following read sees it however long
 * the delay is. Failing operations leave the map untouched.
 */
#include "core/security/memory_secure_store.h"

#include <QPointer>
#include <QTimer>

namespace vn_vedavodo {

// The timer is bound to the context, so destroying that object first drops the callback. Even with
// a delay of 0 ms, done does not run inside the calling method.
void MemorySecureStore::complete(QObject* context, Done done, SecureStoreResult result) const {
    // Like the real store, answer later on the event loop.
    QTimer::singleShot(delay, context,
                       [done = std::move(done), result = std::move(result)] { done(result); });
}

void MemorySecureStore::read(const QString& key, QObject* context, Done done) {
    SecureStoreResult result;
    // Only the error text needs setting, because a new SecureStoreResult starts with the status
    // Failed.
    if (failing) {
        result.error = QStringLiteral("memory store set to fail");
    } else if (const auto it = items.constFind(key); it != items.constEnd()) {
        result.status = SecureStoreResult::Status::Ok;
        result.value = *it;
    } else {
        result.status = SecureStoreResult::Status::NotFound;
    }
    complete(context, std::move(done), result);
}

void MemorySecureStore::write(const QString& key, const QString& value, QObject* context, Done done) {
    SecureStoreResult result;
    if (failing) {
        result.error = QStringLiteral("memory store set to fail");
    } else {
        items.insert(key, value);
        result.status = SecureStoreResult::Status::Ok;
    }
    complete(context, std::move(done), result);
}

void MemorySecureStore::remove(const QString& key, QObject* context, Done done) {
    SecureStoreResult result;
    if (failing) {
        result.error = QStringLiteral("memory store set to fail");
    } else {
        result.status =
            items.remove(key) > 0 ? SecureStoreResult::Status::Ok : SecureStoreResult::Status::NotFound;
    }
    complete(context, std::move(done), result);
}

} // namespace vn_vedavodo
