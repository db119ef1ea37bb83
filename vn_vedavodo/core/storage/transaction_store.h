#pragma once

#include "core/entities/transaction.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <map>
#include <string>
#include <vector>

namespace vn_vedavodo {

// The transactions in memory, each under its transactionId: in order newest first, the pending
// ones apart, and the JSON text of each for the file. Every change goes through replace() or
// clear(), which keep these views in step.
class TransactionStore final {
public:
    // Adds `transaction`, or puts it in the place of the one with its id (whose time, status
    // and content it may change).
    void replace(const Transaction& transaction);
    void clear();

    [[nodiscard]] qsizetype size() const { return _byId.size(); }
    [[nodiscard]] bool isEmpty() const { return _byId.isEmpty(); }
    // The transaction with this id, or nullptr; valid until the next change.
    [[nodiscard]] const Transaction* find(const QString& id) const;
    // The transaction with this id, or `fallback`.
    [[nodiscard]] Transaction value(const QString& id, const Transaction& fallback = Transaction()) const;

    // Newest first; equal times by id (as Transaction::newerFirst).
    [[nodiscard]] QList<Transaction> newestFirst() const;
    template <typename Predicate> [[nodiscard]] QList<Transaction> newestFirst(Predicate matches) const;
    // The newest one that matches, or the invalid Transaction().
    template <typename Predicate> [[nodiscard]] Transaction newest(Predicate matches) const;
    // Those without a final status, newest first.
    [[nodiscard]] QList<Transaction> pending() const;

    // Each one's JSON text, newest first. A text is made at its first use after the transaction
    // changed: every change saves the whole store, and most transactions never change again.
    [[nodiscard]] std::vector<std::string> jsonTexts() const;

private:
    struct SortKey {
        QDateTime timeCreated;
        QString transactionId;
        bool operator<(const SortKey& other) const;
    };

    [[nodiscard]] const Transaction& _at(const QString& id) const { return *_byId.constFind(id); }

    QHash<QString, Transaction> _byId;
    std::map<SortKey, QString> _newestFirst;
    QSet<QString> _pendingIds;
    mutable QHash<QString, std::string> _jsonTexts;
};

template <typename Predicate> QList<Transaction> TransactionStore::newestFirst(Predicate matches) const {
    QList<Transaction> list;
    for (const auto& [key, id] : _newestFirst) {
        const Transaction& transaction = _at(id);
        if (matches(transaction))
            list.append(transaction);
    }
    return list;
}

template <typename Predicate> Transaction TransactionStore::newest(Predicate matches) const {
    for (const auto& [key, id] : _newestFirst) {
        const Transaction& transaction = _at(id);
        if (matches(transaction))
            return transaction;
    }
    return Transaction();
}

} // namespace vn_vedavodo
