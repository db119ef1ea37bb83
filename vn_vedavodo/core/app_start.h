#pragma once

#include "vn_storage_repository/preferences_key_value_store.h"
#include "vn_storage_repository/preferences_store.h"

#include <memory>

namespace vn_vedavodo {

// What start-up opened and keeps for the whole run.
struct AppStartup {
    std::unique_ptr<vn_storage_repository::PreferencesStore> preferences;
    std::unique_ptr<vn_storage_repository::PreferencesKeyValueStore> keyValueStore;
};

// Opens the preferences store, builds the service registry and starts the network listeners.
// The caller then starts the user interface. Needs a running Qt application object.
AppStartup startApp();

} // namespace vn_vedavodo
