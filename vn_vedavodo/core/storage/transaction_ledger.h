#pragma once

#include "core/entities/transaction.h"
#include "core/storage/element_storage_manager.h"
#include "core/storage/transaction_store.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <memory>
#include <vector>

namespace vn_vedavodo {

// Every transaction the app has run, kept in "transactions.json": the devices and the POS's
// answers ask it what they need. A final status is told to the POS only once the file holds it,
// so that a crash cannot turn a sale the customer was told is paid into "cancelled".
class TransactionLedger final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransactionLedger)

public:
    static constexpr const char* fileName = "transactions.json";

    // `unsavedResultLimit`: how long a final status that cannot be written is kept from the POS.
    TransactionLedger(std::chrono::milliseconds unsavedResultLimit, const QString& directory,
                      QObject* parent = nullptr);
    ~TransactionLedger() override;

    // Reads the file; loaded() follows.
    void load();

    // Adds `transaction` or puts it in the place of the one with its id, and saves.
    void keep(const Transaction& transaction);
    // As keep(); the future gives true once a write that started after this call has put it on
    // disk, false when that write failed. A device's booking point: what the device is told is
    // kept must survive a crash.
    QFuture<bool> keepDurably(const Transaction& transaction);
    // Gives a pending transaction its final status and saves. A transaction keeps the first final
    // status it was given (the POS may have seen it): false, and nothing changes, when it has one.
    bool finish(const Transaction& transaction);

    [[nodiscard]] const Transaction* find(const QString& transactionId) const {
        return _store.find(transactionId);
    }
    [[nodiscard]] Transaction value(const QString& transactionId,
                                    const Transaction& fallback = Transaction()) const {
        return _store.value(transactionId, fallback);
    }
    [[nodiscard]] QList<Transaction> newestFirst() const { return _store.newestFirst(); }
    template <typename Predicate> [[nodiscard]] QList<Transaction> newestFirst(Predicate matches) const {
        return _store.newestFirst(matches);
    }
    template <typename Predicate> [[nodiscard]] Transaction newest(Predicate matches) const {
        return _store.newest(matches);
    }
    // The valid transactions without a final status, newest first.
    [[nodiscard]] QList<Transaction> pending() const;

    // The successful payment a refund with the POS's id `posId` pays back (never an earlier
    // refund with that id), or an invalid Transaction.
    [[nodiscard]] Transaction refundSource(const QString& posId) const;
    // A terminal's history: whether a transaction of terminal `terminalId` other than `exceptId`
    // holds the terminal's `trace`.
    [[nodiscard]] bool traceTaken(const QString& terminalId, std::int64_t trace,
                                  const QString& exceptId) const;
    // The receipt number of the newest transaction of terminal `terminalId` other than `exceptId`
    // that has one: a terminal never gives two transactions in a row the same number.
    [[nodiscard]] std::optional<std::int64_t> latestReceiptNumber(const QString& terminalId,
                                                                  const QString& exceptId) const;
    // Whether the transaction of `current`'s real terminal that ended before it ended with an
    // unknown outcome whose trace the app never learnt: the terminal's last transaction may be
    // that one.
    [[nodiscard]] bool earlierOutcomeUnclear(const Transaction& current) const;

    // Whether the final status of `transactionId` is not on disk yet and may still wait for it
    // (after `unsavedResultLimit` of failed writes the POS is told from memory).
    [[nodiscard]] bool awaitsDisk(const QString& transactionId);

    [[nodiscard]] ElementStorageManager& storage() { return _storage; }
    [[nodiscard]] const ElementStorageManager& storage() const { return _storage; }

signals:
    // The file has been read: `initial` at the start, false after an archive was re-read.
    void loaded(bool initial);

private:
    void _put(const Transaction& transaction);
    void _writeStarted();
    void _saved(bool ok);
    [[nodiscard]] std::vector<vn_json::Json> _elements() const;

    std::chrono::milliseconds _unsavedResultLimit;
    TransactionStore _store;
    // Final statuses not yet on disk, with the time each was set; and those the write under way holds.
    QHash<QString, QElapsedTimer> _unsavedResults;
    QList<QString> _resultsInWrite;
    struct DurableWait {
        std::shared_ptr<QPromise<bool>> promise;
        bool inWrite = false;
    };
    std::vector<DurableWait> _durableWaits;
    bool _initialLoadDone = false;
    ElementStorageManager _storage;
};

} // namespace vn_vedavodo
