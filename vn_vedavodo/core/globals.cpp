#include "core/globals.h"

#include "core/logging/log_categories.h"

namespace vn_vedavodo {

namespace {
std::unique_ptr<Globals>& theInstance() {
    static std::unique_ptr<Globals> instance;
    return instance;
}
} // namespace

void Globals::initialize(vn_storage_repository::KeyValueStore& store) {
    if (theInstance())
        return;
    // Every service is built before the registry becomes visible, so no continuation that
    // runs later (file loads, socket binds) can see a half-built registry.
    auto storageRepository = std::make_unique<vn_storage_repository::VnStorageRepository>(store);
    auto httpService = std::make_unique<HttpService>(*storageRepository);
    auto idGenerator = std::make_unique<vn_uuid::VnUuid>(*storageRepository);

    std::unique_ptr<Globals> globals(new Globals());
    globals->_contextService = std::make_unique<ContextService>();
    globals->_storageRepository = std::move(storageRepository);
    globals->_httpService = std::move(httpService);
    globals->_idGenerator = std::move(idGenerator);
    theInstance() = std::move(globals);
    qCDebug(lcGlobals).noquote() << "initialize(): services built";
}

void Globals::startListeners() {
    _httpService->startListening();
}

Globals* Globals::instance() {
    return theInstance().get();
}

rodezer_ododod::AppLanguage Globals::language() const {
    return rodezer_ododod::AppLanguage::withCodeAndCountry(
        _storageRepository->initAndGetString(QStringLiteral("lang_code"), QStringLiteral("de")),
        _storageRepository->initAndGetString(QStringLiteral("lang_country"), QStringLiteral("DE")));
}

} // namespace vn_vedavodo
