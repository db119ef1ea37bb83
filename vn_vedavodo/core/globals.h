#pragma once

#include "core/managers/context_service.h"
#include "core/services/http_service.h"
#include "rodezer_ododod/config/app_language.h"
#include "vn_storage_repository/key_value_store.h"
#include "vn_storage_repository/storage_repository.h"
#include "vn_uuid/vn_uuid.h"

#include <memory>

namespace vn_vedavodo {

// The process-wide registry of services, built once in a fixed order and never replaced.
class Globals final {
public:
    // Builds the registry on `store`; a second call changes nothing.
    static void initialize(vn_storage_repository::KeyValueStore& store);
    // The registry, or nullptr before `initialize`.
    [[nodiscard]] static Globals* instance();

    // The current UI language, from the settings "lang_code" and "lang_country".
    [[nodiscard]] rodezer_ododod::AppLanguage language() const;

    ContextService& contextService() { return *_contextService; }
    vn_storage_repository::VnStorageRepository& storageRepository() { return *_storageRepository; }
    HttpService& httpService() { return *_httpService; }
    vn_uuid::VnUuid& idGenerator() { return *_idGenerator; }

    // Starts the network listeners once the registry exists; each reports its own failures.
    void startListeners();

private:
    Globals() = default;

    std::unique_ptr<ContextService> _contextService;
    std::unique_ptr<vn_storage_repository::VnStorageRepository> _storageRepository;
    std::unique_ptr<HttpService> _httpService;
    std::unique_ptr<vn_uuid::VnUuid> _idGenerator;
};

} // namespace vn_vedavodo
