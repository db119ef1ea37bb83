#pragma once

#include "core/managers/context_service.h"
#include "core/security/secure_store.h"
#include "core/services/autostart_service.h"
#include "core/services/cash_guard_service.h"
#include "core/services/customer_display_service.h"
#include "core/services/ec_terminal_service.h"
#include "core/services/http_service.h"
#include "core/services/transaction_service.h"
#include "core/storage/storage_health.h"
#include "rodezer_ododod/config/app_language.h"
#include "vn_easyzvt/easyzvt.h"
#include "vn_storage_repository/key_value_store.h"
#include "vn_storage_repository/storage_repository.h"
#include "vn_uuid/vn_uuid.h"

#include <memory>

namespace vn_vedavodo {

class AppLocalizations;

// Where the registry keeps its files and how it reaches the keychain; tests give their own.
struct GlobalsOptions {
    QString documentsDirectory;               // empty: the user's documents folder
    std::unique_ptr<SecureStore> secureStore; // empty: the platform's credential store
    quint16 customerDisplayPort = CustomerDisplayService::defaultPort;
    TransactionTimings transactionTimings;
    CashGuardTimings cashGuardTimings;
    // The platform's entry that starts the app at login; empty: only the setting is kept.
    std::unique_ptr<AutostartEntry> autostartEntry;
};

// The process-wide registry of services, built in a fixed order. The app builds it once and
// never replaces it.
class Globals final {
public:
    // Builds the registry on `store`; a second call changes nothing.
    static void initialize(vn_storage_repository::KeyValueStore& store, GlobalsOptions options = {});
    // The registry, or nullptr before `initialize` and after `reset`.
    [[nodiscard]] static Globals* instance();
    // Destroys the registry, so that the next `initialize` builds a new one. For tests that give
    // each case a registry of its own; nothing may hold a service of the old one any more.
    static void reset();

    // The current UI language, from the settings "lang_code" and "lang_country".
    [[nodiscard]] rodezer_ododod::AppLanguage language() const;
    // The texts of the current UI language while the window exists, else nullptr.
    [[nodiscard]] const AppLocalizations* uiTexts() const;

    ContextService& contextService() { return *_contextService; }
    vn_storage_repository::VnStorageRepository& storageRepository() { return *_storageRepository; }
    AutostartService& autostartService() { return *_autostartService; }
    vn_easyzvt::VnEasyzvt& easyzvt() { return *_easyzvt; }
    HttpService& httpService() { return *_httpService; }
    EcTerminalService& ecTerminalService() { return *_ecTerminalService; }
    vn_uuid::VnUuid& idGenerator() { return *_idGenerator; }
    TransactionService& transactionService() { return *_transactionService; }
    CustomerDisplayService& customerDisplayService() { return *_customerDisplayService; }
    CashGuardService& cashGuardService() { return *_cashGuardService; }
    SecureStore& secureStore() { return *_secureStore; }
    // Which stored files are behind what the app holds in memory.
    StorageHealth& storageHealth() { return *_storageHealth; }

    // Reads easyZVT's values and starts the network listeners; each listener reports its own
    // failures and start-up goes on without it.
    void start();

private:
    Globals() = default;
    bool _updateBasket(const QByteArray& body);
    [[nodiscard]] bool _storesReady() const;

    std::unique_ptr<ContextService> _contextService;
    std::unique_ptr<vn_storage_repository::VnStorageRepository> _storageRepository;
    std::unique_ptr<AutostartService> _autostartService;
    std::unique_ptr<vn_easyzvt::VnEasyzvt> _easyzvt;
    std::unique_ptr<HttpService> _httpService;
    std::unique_ptr<EcTerminalService> _ecTerminalService;
    std::unique_ptr<vn_uuid::VnUuid> _idGenerator;
    std::unique_ptr<TransactionService> _transactionService;
    std::unique_ptr<CustomerDisplayService> _customerDisplayService;
    std::unique_ptr<CashGuardService> _cashGuardService;
    std::unique_ptr<SecureStore> _secureStore;
    std::unique_ptr<StorageHealth> _storageHealth;
};

} // namespace vn_vedavodo
