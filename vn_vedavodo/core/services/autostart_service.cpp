/*
 * The stored setting leads and the platform's entry follows it. setEnabled() stores the flag first
 * and then applies it, so when the entry fails the new setting stays and initialize() tries again
 * at the next start. Both go through _applyEntry(), which keeps the latest problem text for
 * problem().
 */
#include "core/services/autostart_service.h"

#include "core/logging/log_categories.h"
#include "core/settings/setting_keys.h"

#include <QLoggingCategory>

namespace vn_vedavodo {

AutostartService::AutostartService(vn_storage_repository::VnStorageRepository& repository,
                                   std::unique_ptr<AutostartEntry> entry, QObject* parent)
    : QObject(parent)
    , _repository(repository)
    , _entry(std::move(entry)) {}

AutostartService::~AutostartService() = default;

void AutostartService::initialize() {
    // The entry is applied before the other conditions are tested, so it happens even where
    // nothing is logged, as on a platform without an entry location.
    if (_applyEntry(isEnabled()) && _entry && !_entry->location().isEmpty())
        qCInfo(lcAutostartService).noquote()
            << QStringLiteral("initialize(): autostart ") +
                   (isEnabled() ? QStringLiteral("on, entry ") : QStringLiteral("off, no entry ")) +
                   _entry->location();
}

bool AutostartService::isEnabled() const {
    return _repository.initAndGet(settings::autostart);
}

bool AutostartService::setEnabled(bool enabled) {
    // Both old values are taken before the calls below overwrite them; the decision to emit
    // changed() depends on them.
    const bool before = isEnabled();
    const QString problemBefore = _problem;
    (void)_repository.set(settings::autostart, enabled);
    qCDebug(lcAutostartService).noquote() << "setEnabled():" << enabled;
    const bool applied = _applyEntry(enabled);
    // Setting the same flag again still applies the entry, and listeners are told if that clears
    // or alters the problem.
    if (before != enabled || problemBefore != _problem)
        emit changed();
    return applied;
}

QString AutostartService::entryLocation() const {
    return _entry ? _entry->location() : QString();
}

bool AutostartService::_applyEntry(bool enabled) {
    // Without an entry the problem is cleared, which counts as success.
    _problem = _entry ? _entry->apply(enabled) : QString();
    if (_problem.isEmpty())
        return true;
    qCWarning(lcAutostartService).noquote()
        << QStringLiteral("_applyEntry(): the autostart entry does not follow the switch (") +
               (enabled ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral("): ") + _problem;
    return false;
}

} // namespace vn_vedavodo
