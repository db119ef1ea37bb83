#pragma once

#include "core/security/secure_store.h"

#include <QString>

#include <chrono>

namespace vn_vedavodo {

struct KeychainSecureStoreTimings {
    // How long an operation may wait for the credential service before it counts as unanswered.
    std::chrono::milliseconds answerTimeout{10000};
};

// The secure store over the platform's credential service (macOS keychain, Secret Service on
// Linux) through QtKeychain, service "vn_vedavodo". Secrets go nowhere else: the plain-text
// fallback is off. When no credential service answers, reads count as empty (NotFound, with a log
// line) and writes fail with a log line naming the item.
class KeychainSecureStore final : public SecureStore {
public:
    static constexpr const char* defaultService = "vn_vedavodo";

    using Timings = KeychainSecureStoreTimings;

    explicit KeychainSecureStore(QString service = QString::fromLatin1(defaultService),
                                 Timings timings = Timings());

    void read(const QString& key, QObject* context, Done done) override;
    void write(const QString& key, const QString& value, QObject* context, Done done) override;
    void remove(const QString& key, QObject* context, Done done) override;

    [[nodiscard]] const QString& service() const { return _service; }

private:
    QString _service;
    Timings _timings;
};

} // namespace vn_vedavodo
