#include "core/app_start.h"

#include "core/globals.h"
#include "core/logging/log_categories.h"

namespace vn_vedavodo {

AppStartup startApp() {
    AppStartup startup;
    startup.preferences = std::make_unique<vn_storage_repository::PreferencesStore>();
    startup.keyValueStore =
        std::make_unique<vn_storage_repository::PreferencesKeyValueStore>(*startup.preferences);
    Globals::initialize(*startup.keyValueStore);
    Globals::instance()->start();
    qCInfo(lcGlobals).noquote() << "startApp(): preferences in" << startup.preferences->filePath();
    return startup;
}

} // namespace vn_vedavodo
