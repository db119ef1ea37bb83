/*
 * Brings up the app's storage and its global registry in a fixed order. The preferences come first
 * because the registry is initialized on the key-value store that wraps them, and start() runs
 * only once their problems reach the storage health.
 */
#include "core/app_start.h"

#include "core/globals.h"
#include "core/logging/log_categories.h"
#include "core/open_files_limit.h"

#include <QFileInfo>

namespace vn_vedavodo {

AppStartup startApp() {
    raiseOpenFilesLimit();
    AppStartup startup;
    startup.preferences = std::make_unique<vn_storage_repository::PreferencesStore>();
    // Refers to the preferences object on the heap, whose address stays the same when startup is
    // moved to the caller.
    startup.keyValueStore =
        std::make_unique<vn_storage_repository::PreferencesKeyValueStore>(*startup.preferences);
    GlobalsOptions options;
    options.autostartEntry = createPlatformAutostartEntry();
    Globals::initialize(*startup.keyValueStore, std::move(options));
    // The preferences are opened before the registry exists; their problem joins the others.
    vn_storage_repository::PreferencesStore& preferences = *startup.preferences;
    StorageHealth& health = Globals::instance()->storageHealth();
    const QString preferencesName = QFileInfo(preferences.filePath()).fileName();
    // The signal below reports only later changes, so the present state is passed on by hand.
    health.report(preferencesName, preferences.problem());
    QObject::connect(
        &preferences, &vn_storage_repository::PreferencesStore::problemChanged, &health,
        [&health, preferencesName](const QString& problem) { health.report(preferencesName, problem); });
    Globals::instance()->start();
    qCInfo(lcGlobals).noquote() << "startApp(): preferences in" << startup.preferences->filePath();
    return startup;
}

} // namespace vn_vedavodo
