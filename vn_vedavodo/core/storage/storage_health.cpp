/*
 * Merges the problems of the watched managers into one list with at most one entry per file name,
 * and emits `changed()` when that list really differs.
 */
#include "core/storage/storage_health.h"

#include "core/storage/element_storage_manager.h"

namespace vn_vedavodo {

StorageHealth::StorageHealth(QObject* parent)
    : QObject(parent) {}

void StorageHealth::watch(ElementStorageManager& manager) {
    const QString fileName = manager.fileName();
    // The signal tells later changes; a problem that exists already has to be fetched here.
    report(fileName, manager.problem());
    connect(&manager, &ElementStorageManager::problemChanged, this,
            [this, fileName](const QString& problem) { report(fileName, problem); });
}

void StorageHealth::report(const QString& fileName, const QString& reason) {
    const auto it = std::find_if(_problems.begin(), _problems.end(), [&fileName](const Problem& problem) {
        return problem.fileName == fileName;
    });
    if (reason.isEmpty()) {
        if (it == _problems.end())
            return;
        _problems.erase(it);
    } else if (it == _problems.end()) {
        _problems.append({fileName, reason});
    } else if (it->reason != reason) {
        it->reason = reason;
    } else {
        // The same reason again, as after repeated failed writes, stays silent.
        return;
    }
    emit changed();
}

} // namespace vn_vedavodo
