#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vn_vedavodo {

// The outcome of one secure-store operation. `NotFound` is an ordinary answer (no item under
// that key); `Failed` means the credential service could not be asked or refused.
struct SecureStoreResult {
    enum class Status { Ok, NotFound, Failed };
    Status status = Status::Failed;
    QString value; // the secret, for a successful read only
    QString error; // a text for the log; never holds the secret

    [[nodiscard]] bool ok() const { return status == Status::Ok; }
};

// The platform's secure credential store: one secret per key under the account "vn_vedavodo".
// Operations complete later on the event loop; `done` is dropped if `context` is destroyed first.
// Secrets never go to a file or a log line through this interface.
class SecureStore {
public:
    using Done = std::function<void(const SecureStoreResult&)>;

    virtual ~SecureStore() = default;
    virtual void read(const QString& key, QObject* context, Done done) = 0;
    virtual void write(const QString& key, const QString& value, QObject* context, Done done) = 0;
    virtual void remove(const QString& key, QObject* context, Done done) = 0;

protected:
    SecureStore() = default;
};

} // namespace vn_vedavodo
