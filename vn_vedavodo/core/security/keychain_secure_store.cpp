/*
 * Turns each read, write or remove into one QtKeychain job and reports its end through the
 * caller's callback. The public methods build the job; run() configures it, ties its finished
 * signal and a time-out to one shared PendingAnswer, and starts it. Whichever comes first is
 * translated into a SecureStoreResult and delivered, and the other finds the callback gone. A read
 * degrades to NotFound when the service is unreachable or silent, while a write or removal fails,
 * so an unconfirmed change is not reported as done.
 */
#include "core/security/keychain_secure_store.h"

#include "core/logging/log_categories.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace vn_vedavodo {

namespace {

enum class Operation { Read, Write, Remove };

QString operationName(Operation operation) {
    switch (operation) {
    case Operation::Read:
        return QStringLiteral("read()");
    case Operation::Write:
        return QStringLiteral("write()");
    case Operation::Remove:
        return QStringLiteral("remove()");
    }
    return {};
}

// No credential service could be asked at all (no D-Bus session, no keyring, no backend).
bool serviceUnreachable(QKeychain::Error error) {
    // A refusal such as AccessDenied is not in this list, so it stays a failure even for a read.
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

// One operation's answer: the first of the job's end and the time-out counts; `done` is dropped
// when the caller's context is destroyed.
class PendingAnswer final {
public:
    PendingAnswer(QObject* context, SecureStore::Done done)
        : _context(context)
        , _hadContext(context != nullptr)
        , _done(std::move(done)) {}

    [[nodiscard]] bool answered() const { return !_done; }

    void answer(const SecureStoreResult& result) {
        if (!_done)
            return;
        // The callback is moved out and cleared before it is called: a moved-from std::function
        // has an unspecified state, and answered() must already be true if the callback leads back
        // here.
        SecureStore::Done done = std::move(_done);
        _done = nullptr;
        if (!_hadContext || _context)
            done(result);
    }

private:
    QPointer<QObject> _context;
    // Tells "no context was given" from "the context has been destroyed". The QPointer is null in
    // both cases, but only the second may drop the callback.
    bool _hadContext;
    SecureStore::Done _done;
};

// The checks run from the most specific outcome to the general one. EntryNotFound, for example,
// gives NotFound for a read or a remove, but falls through to Failed for a write, where a missing
// entry is no ordinary answer.
SecureStoreResult resultOf(Operation operation, const QString& key, QKeychain::Job& job) {
    SecureStoreResult result;
    const QKeychain::Error error = job.error();
    if (error == QKeychain::NoError) {
        result.status = SecureStoreResult::Status::Ok;
        // The cast relies on Operation::Read being paired with a ReadPasswordJob, as read() does;
        // a new caller of run() must keep the operation and the job type matched.
        if (operation == Operation::Read)
            result.value = static_cast<QKeychain::ReadPasswordJob&>(job).textData();
        return result;
    }
    result.error = job.errorString();
    if (error == QKeychain::EntryNotFound && operation != Operation::Write) {
        result.status = SecureStoreResult::Status::NotFound;
        return result;
    }
    if (operation == Operation::Read && serviceUnreachable(error)) {
        // The app keeps working without a credential service: the item counts as empty.
        result.status = SecureStoreResult::Status::NotFound;
        qCWarning(lcKeychainSecureStore).noquote()
            << operationName(operation) + QStringLiteral(": no credential service answered, item ") + key +
                   QStringLiteral(" counts as empty: ") + result.error;
        return result;
    }
    result.status = SecureStoreResult::Status::Failed;
    qCWarning(lcKeychainSecureStore).noquote()
        << operationName(operation) + QStringLiteral(": could not ") +
               (operation == Operation::Write    ? QStringLiteral("store")
                : operation == Operation::Remove ? QStringLiteral("remove")
                                                 : QStringLiteral("read")) +
               QStringLiteral(" item ") + key + QStringLiteral(": ") + result.error;
    return result;
}

// The job itself is not cancelled, so a write reported as Failed here may still be carried out
// later.
SecureStoreResult timedOut(Operation operation, const QString& key) {
    SecureStoreResult result;
    result.error = QStringLiteral("the credential service did not answer in time");
    result.status = operation == Operation::Read ? SecureStoreResult::Status::NotFound
                                                 : SecureStoreResult::Status::Failed;
    qCWarning(lcKeychainSecureStore).noquote()
        << operationName(operation) + QStringLiteral(": no answer from the credential service for item ") +
               key + (operation == Operation::Read ? QStringLiteral(", it counts as empty") : QString());
    return result;
}

// The job must be allocated with new, since auto-delete frees it after it has finished.
void run(QKeychain::Job* job, Operation operation, const QString& key, QObject* context,
         std::chrono::milliseconds timeout, SecureStore::Done done) {
    job->setAutoDelete(true);
    // Never write a secret in the clear when the credential service is missing.
    job->setInsecureFallback(false);
    job->setKey(key);
    auto pending = std::make_shared<PendingAnswer>(context, std::move(done));
    // The receiver's lifetime bounds both connections: when the context is destroyed, neither
    // lambda runs. Without a context the application object takes that role, so it must exist by
    // then.
    QObject* receiver = context ? context : QCoreApplication::instance();
    QObject::connect(job, &QKeychain::Job::finished, receiver,
                     [pending, operation, key](QKeychain::Job* finished) {
                         // resultOf() runs before answer() checks for an earlier answer, so a job
                         // that fails after the time-out still logs its own error although the
                         // caller hears nothing more.
                         pending->answer(resultOf(operation, key, *finished));
                     });
    // The time-out speaks only when the job has not: its warning says no answer came.
    QTimer::singleShot(timeout, receiver, [pending, operation, key] {
        if (!pending->answered())
            pending->answer(timedOut(operation, key));
    });
    // Started last, once the key, the fallback setting and both ways to an answer are in place.
    job->start();
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service, Timings timings)
    : _service(std::move(service))
    , _timings(timings) {}

void KeychainSecureStore::read(const QString& key, QObject* context, Done done) {
    run(new QKeychain::ReadPasswordJob(_service), Operation::Read, key, context, _timings.answerTimeout,
        std::move(done));
}

void KeychainSecureStore::write(const QString& key, const QString& value, QObject* context, Done done) {
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setTextData(value);
    run(job, Operation::Write, key, context, _timings.answerTimeout, std::move(done));
}

void KeychainSecureStore::remove(const QString& key, QObject* context, Done done) {
    run(new QKeychain::DeletePasswordJob(_service), Operation::Remove, key, context, _timings.answerTimeout,
        std::move(done));
}

} // namespace vn_vedavodo
