/*
 * Holds the transactions by id, with a sorted index, a set of pending ids and a cache of JSON
 * texts beside them. `replace()` and `clear()` change all four together, and the list readers walk
 * the index or the pending set. A text is built when first asked for and dropped when its
 * transaction is replaced, so a save serialises just what changed.
 */
#include "core/storage/transaction_store.h"

#include "vn_json/vn_json_impl.h"

#include <algorithm>

namespace vn_vedavodo {

bool TransactionStore::SortKey::operator<(const SortKey& other) const {
    if (timeCreated != other.timeCreated)
        return timeCreated > other.timeCreated;
    // The id separates transactions created at the same time; otherwise the index would take them
    // for one.
    return transactionId < other.transactionId;
}

void TransactionStore::replace(const Transaction& transaction) {
    const QString& id = transaction.transactionId;
    // The old key needs the old creation time, so it is erased before `_byId` is overwritten; a
    // changed time would otherwise leave two index entries.
    if (const Transaction* existing = find(id))
        _newestFirst.erase(SortKey{existing->timeCreated, id});
    _jsonTexts.remove(id);
    _byId.insert(id, transaction);
    _newestFirst.emplace(SortKey{transaction.timeCreated, id}, id);
    if (transaction.isPending())
        _pendingIds.insert(id);
    else
        _pendingIds.remove(id);
}

void TransactionStore::clear() {
    _byId.clear();
    _newestFirst.clear();
    _pendingIds.clear();
    _jsonTexts.clear();
}

// The pointer leads into the container: do not hold it across `replace()` or `clear()`.
const Transaction* TransactionStore::find(const QString& id) const {
    const auto it = _byId.constFind(id);
    return it == _byId.constEnd() ? nullptr : &*it;
}

Transaction TransactionStore::value(const QString& id, const Transaction& fallback) const {
    return _byId.value(id, fallback);
}

QList<Transaction> TransactionStore::newestFirst() const {
    QList<Transaction> list;
    list.reserve(static_cast<qsizetype>(_newestFirst.size()));
    for (const auto& [key, id] : _newestFirst)
        list.append(_at(id));
    return list;
}

QList<Transaction> TransactionStore::pending() const {
    QList<Transaction> list;
    list.reserve(_pendingIds.size());
    for (const QString& id : _pendingIds)
        list.append(_at(id));
    std::sort(list.begin(), list.end(), &Transaction::newerFirst);
    return list;
}

std::vector<std::string> TransactionStore::jsonTexts() const {
    std::vector<std::string> texts;
    texts.reserve(_newestFirst.size());
    for (const auto& [key, id] : _newestFirst) {
        auto text = _jsonTexts.find(id);
        if (text == _jsonTexts.end())
            text = _jsonTexts.insert(id, vn_json::dumpJson(_at(id).toJson()));
        texts.push_back(*text);
    }
    return texts;
}

} // namespace vn_vedavodo
