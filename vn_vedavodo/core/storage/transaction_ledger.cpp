/*
 * Joins the transactions in memory to their file and tracks which final statuses and
 * `keepDurably()` promises still wait for the disk. A change goes through `_put()` into `_store`
 * and then to `_storage.save()`. The manager answers with `writeStarted`, which marks all that
 * waits as part of this write, and with `saved`, which settles the marked part. Whatever arrives
 * between the two signals stays unmarked and waits for the next write. Loading also enters through
 * `_put()`.
 */
#include "core/storage/transaction_ledger.h"

#include "core/logging/log_categories.h"
#include "vn_json/vn_json_impl.h"

#include <QLoggingCategory>

namespace vn_vedavodo {

using vn_json::Json;

// `_storage` is the last member, so the store and the wait lists its callbacks reach are built
// before it and destroyed after it.
TransactionLedger::TransactionLedger(std::chrono::milliseconds unsavedResultLimit, const QString& directory,
                                     QObject* parent)
    : QObject(parent)
    , _unsavedResultLimit(unsavedResultLimit)
    , _storage([this](const Json& json) { _put(Transaction(json)); }, QString::fromLatin1(fileName),
               [this] { return _elements(); },
               [this] {
                   // `exchange` gives the old flag: false at the first load, so `initial` is true;
                   // true at each later one, so `initial` is false.
                   const bool initial = !std::exchange(_initialLoadDone, true);
                   emit loaded(initial);
               },
               [this] { _store.clear(); }, directory) {
    _storage.setElementTexts([this] { return _store.jsonTexts(); });
    // Two versions of a transaction count as the same element when their ids match, even if other
    // fields differ. Anything that is not an object is known by its whole text.
    _storage.setElementId([](const Json& json) {
        return json.is_object() ? vn_json::jsonValueText(json.value("transactionId", Json()))
                                : vn_json::dumpJson(json);
    });
    connect(&_storage, &ElementStorageManager::writeStarted, this, &TransactionLedger::_writeStarted);
    connect(&_storage, &ElementStorageManager::saved, this, &TransactionLedger::_saved);
}

TransactionLedger::~TransactionLedger() {
    // Whoever waits for a write hears that it will not come.
    for (DurableWait& wait : _durableWaits) {
        wait.promise->addResult(false);
        wait.promise->finish();
    }
}

void TransactionLedger::load() {
    _storage.load();
}

// Only a step from pending to final starts the wait for the disk. A transaction that enters an
// empty store with its final status, as at the first load, is not tracked, and `awaitsDisk()`
// gives false for it.
void TransactionLedger::_put(const Transaction& transaction) {
    const Transaction* existing = _store.find(transaction.transactionId);
    if (existing && existing->isPending() && !transaction.isPending()) {
        QElapsedTimer since;
        since.start();
        _unsavedResults.insert(transaction.transactionId, since);
    }
    _store.replace(transaction);
}

void TransactionLedger::keep(const Transaction& transaction) {
    _put(transaction);
    _storage.save();
}

QFuture<bool> TransactionLedger::keepDurably(const Transaction& transaction) {
    // Shared so that the wait list keeps the promise after this call returns; `_saved()` or the
    // destructor gives it its one result.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    _put(transaction);
    // Waiting before the save: a write the save starts at once counts, one already under way not.
    _durableWaits.push_back(DurableWait{promise, false});
    _storage.save();
    return future;
}

bool TransactionLedger::finish(const Transaction& transaction) {
    // An id the store does not know passes this test too, and `keep()` adds it.
    if (const Transaction* stored = _store.find(transaction.transactionId); stored && !stored->isPending()) {
        qCWarning(lcTransactionService).noquote()
            << QStringLiteral("finish(): transaction ") + transaction.transactionId +
                   QStringLiteral(" has its final status already; kept");
        return false;
    }
    keep(transaction);
    return true;
}

void TransactionLedger::_writeStarted() {
    // A write takes every result set until now; once it has succeeded they may be told.
    _resultsInWrite = _unsavedResults.keys();
    for (DurableWait& wait : _durableWaits)
        wait.inWrite = true;
}

// Example: result A is set before the write starts and B while it runs. `saved(true)` removes A
// and leaves B for the next write. After a failure both stay with their first clock, so the limit
// in `awaitsDisk()` keeps counting, whereas marked durable waits end with false and are not
// carried over.
void TransactionLedger::_saved(bool ok) {
    const QList<QString> written = std::exchange(_resultsInWrite, {});
    std::vector<DurableWait> waits;
    // Marked waits leave the member list before any is told: a woken waiter that calls
    // `keepDurably()` appends to that list, which would break a loop over it.
    for (auto it = _durableWaits.begin(); it != _durableWaits.end();) {
        if (it->inWrite) {
            waits.push_back(std::move(*it));
            it = _durableWaits.erase(it);
        } else {
            ++it;
        }
    }
    if (ok) {
        for (const QString& id : written)
            _unsavedResults.remove(id);
    }
    // Told last: a waiter may change the ledger again.
    for (DurableWait& wait : waits) {
        wait.promise->addResult(ok);
        wait.promise->finish();
    }
}

std::vector<Json> TransactionLedger::_elements() const {
    // Newest first, so that an archive keeps the newest transactions (those the POS may still
    // poll, and the pending ones) in the file and moves the oldest out.
    std::vector<Json> list;
    list.reserve(static_cast<std::size_t>(_store.size()));
    for (const Transaction& transaction : _store.newestFirst())
        list.push_back(transaction.toJson());
    return list;
}

QList<Transaction> TransactionLedger::pending() const {
    QList<Transaction> list;
    for (const Transaction& candidate : _store.pending()) {
        if (candidate.valid())
            list.append(candidate);
    }
    return list;
}

Transaction TransactionLedger::refundSource(const QString& posId) const {
    return _store.newest([&posId](const Transaction& t) {
        // The pending test must stay in front, because the last condition dereferences the final
        // status.
        return !t.isPending() && t.startRequest.id == posId &&
               t.startRequest.type == TransactionType::payment &&
               t.finalStatusResponse->status == TransactionStatus::success;
    });
}

bool TransactionLedger::traceTaken(const QString& terminalId, std::int64_t trace,
                                   const QString& exceptId) const {
    // When nothing matches, the search gives an invalid Transaction, so `valid()` turns it into
    // yes or no.
    return _store
        .newest([&](const Transaction& t) {
            return t.transactionId != exceptId && t.terminal && t.terminal->terminalId == terminalId &&
                   t.zvt && t.zvt->trace == trace;
        })
        .valid();
}

std::optional<std::int64_t> TransactionLedger::latestReceiptNumber(const QString& terminalId,
                                                                   const QString& exceptId) const {
    const Transaction latest = _store.newest([&](const Transaction& t) {
        // This tests whether a number is present, not its value: a stored 0 counts.
        return t.transactionId != exceptId && t.terminal && t.terminal->terminalId == terminalId && t.zvt &&
               t.zvt->receiptNumber;
    });
    return latest.valid() ? latest.zvt->receiptNumber : std::nullopt;
}

bool TransactionLedger::earlierOutcomeUnclear(const Transaction& current) const {
    if (!current.terminal)
        return false;
    const QString terminalId = current.terminal->terminalId;
    // Only the nearest earlier transaction is judged. If A ended unclear and B ended clearly after
    // it, C gets false. An equal creation time counts as earlier.
    const Transaction previous = _store.newest([&](const Transaction& t) {
        return t.transactionId != current.transactionId && !t.isPending() && t.terminal &&
               t.terminal->terminalId == terminalId && t.terminal->isReal() &&
               t.timeCreated <= current.timeCreated;
    });
    return previous.valid() && previous.zvt && previous.zvt->outcomeUnknown && !previous.zvt->trace;
}

bool TransactionLedger::awaitsDisk(const QString& transactionId) {
    const auto unsaved = _unsavedResults.constFind(transactionId);
    if (unsaved == _unsavedResults.constEnd())
        return false;
    // The time runs from when the final status was set. With a limit of 5000 ms, a question after
    // 3000 ms gets true and one after 6000 ms gets false.
    if (!unsaved->hasExpired(_unsavedResultLimit.count()))
        return true;
    // The file cannot be written (the dashboard says so); the POS is not kept waiting for good.
    qCWarning(lcTransactionService).noquote()
        << QStringLiteral("awaitsDisk(): the result of transaction ") + transactionId +
               QStringLiteral(" is not on disk after ") + QString::number(_unsavedResultLimit.count()) +
               QStringLiteral(" ms; answering it from memory");
    // Forgetting the entry makes later questions return false at once, without another warning.
    _unsavedResults.remove(transactionId);
    return false;
}

} // namespace vn_vedavodo
