/*
 * Creates the services in dependency order, connects them through callbacks and owns them until
 * reset(). initialize() must run first, because it sets the handlers that the HTTP service uses
 * once start() makes it listen. Start and status requests go from there to the transaction
 * service, and basket pushes go to the customer display. Language and texts are looked up on each
 * call, so a changed setting takes effect without building the registry again.
 */
#include "core/globals.h"

#include "core/l10n/app_localizations.h"
#include "core/logging/log_categories.h"
#include "core/security/secure_store_factory.h"
#include "core/settings/setting_keys.h"
#include "core/settings/ui_language.h"
#include "vn_method_channel/easyzvt_channel.h"
#include "vn_zvt/status_texts.h"

#include <QLoggingCategory>

namespace vn_vedavodo {

namespace {
// Returns the pointer itself by reference, so that initialize() can fill it and reset() can empty
// it.
std::unique_ptr<Globals>& theInstance() {
    static std::unique_ptr<Globals> instance;
    return instance;
}
} // namespace

void Globals::initialize(vn_storage_repository::KeyValueStore& store, GlobalsOptions options) {
    // The options were passed by value, so on a second call a secure store or autostart entry
    // moved into them is destroyed unused.
    if (theInstance())
        return;
    // Every service is built before the registry becomes visible, so no continuation that runs
    // later (file loads, socket binds) can see a half-built registry. The transaction service
    // looks devices up in the CashGuard service, so that one is built first.
    std::unique_ptr<Globals> globals(new Globals());
    // The callbacks below capture this object, not the unique_ptr. Moving the pointer into
    // theInstance() at the end leaves the object at its address, so the captured references stay
    // valid.
    Globals& g = *globals;
    g._secureStore = options.secureStore ? std::move(options.secureStore) : createSecureStore();
    g._storageRepository = std::make_unique<vn_storage_repository::VnStorageRepository>(store);
    g._autostartService =
        std::make_unique<AutostartService>(*g._storageRepository, std::move(options.autostartEntry));
    g._autostartService->initialize();
    g._easyzvt = std::make_unique<vn_easyzvt::VnEasyzvt>();
    vn_method_channel::connectVnEasyzvtToMethodChannels();
    g._httpService = std::make_unique<HttpService>(*g._storageRepository);
    g._idGenerator = std::make_unique<vn_uuid::VnUuid>(*g._storageRepository);
    vn_uuid::VnUuid& ids = *g._idGenerator;
    g._ecTerminalService = std::make_unique<EcTerminalService>(
        *g._secureStore, [&ids] { return ids.v1(); }, options.documentsDirectory);
    g._cashGuardService = std::make_unique<CashGuardService>(
        *g._storageRepository, *g._secureStore, ids, options.cashGuardTimings, options.documentsDirectory);
    // The callbacks for texts and preferences read the current settings whenever they are called.
    // They must not be called during construction: uiTexts() uses _contextService, which is only
    // created further down.
    g._transactionService = std::make_unique<TransactionService>(
        TransactionService::Dependencies{*g._easyzvt, *g._ecTerminalService, *g._cashGuardService,
                                         [&ids] { return ids.v1(); }, [&g] { return g.uiTexts(); },
                                         [&g] {
                                             return ZvtPreferences{
                                                 storedShopCurrency(*g._storageRepository),
                                                 g._storageRepository->initAndGet(settings::zvtTrace),
                                                 vn_zvt::languageForUiCode(g.language().languageCode())};
                                         }},
        options.transactionTimings, options.documentsDirectory);
    g._customerDisplayService = std::make_unique<CustomerDisplayService>(
        [&g] {
            return CustomerDisplayStatus{g.language(), g._autostartService->isEnabled()};
        },
        options.customerDisplayPort);
    g._contextService = std::make_unique<ContextService>();
    g._storageHealth = std::make_unique<StorageHealth>();
    g._storageHealth->watch(g._ecTerminalService->storageManager());
    g._storageHealth->watch(g._cashGuardService->storageManager());
    g._storageHealth->watch(g._transactionService->storageManager());

    TransactionService& transactions = *g._transactionService;
    // The handlers are matched by position: start, status, basket, readiness.
    g._httpService->setHandlers({[&transactions](const TransactionStartRequest& request) {
                                     return transactions.queueNewTransaction(request);
                                 },
                                 [&transactions](const TransactionStatusRequest& request) {
                                     return transactions.queryTransactionStatus(request);
                                 },
                                 [&g](const QByteArray& body) { return g._updateBasket(body); },
                                 [&g] { return g._storesReady(); }});
    // The POS interface listens before the stores have been read; its start and status calls
    // wait for them.
    for (ElementStorageManager* store :
         {&g._ecTerminalService->storageManager(), &g._cashGuardService->storageManager(),
          &g._transactionService->storageManager()}) {
        // Each store triggers the same check, and only when all three have loaded does the HTTP
        // service hear of it; after the first two, nothing happens. This relies on hasLoaded()
        // being true by the time loaded is emitted. Naming the HTTP service as context ends the
        // connection when that service is destroyed.
        QObject::connect(store, &ElementStorageManager::loaded, g._httpService.get(), [&g] {
            if (g._storesReady())
                g._httpService->storesReady();
        });
    }

    // Until this line instance() returns nullptr, also for code run by the constructors above. If
    // one of them throws, the local pointer destroys what was built and nothing is published.
    theInstance() = std::move(globals);
    qCDebug(lcGlobals).noquote() << "initialize(): services built";
}

Globals* Globals::instance() {
    return theInstance().get();
}

// unique_ptr clears its pointer before it deletes the object, so instance() already returns
// nullptr while the services are being destroyed.
void Globals::reset() {
    theInstance().reset();
}

void Globals::start() {
    // The POS interface first: it listens before the window is built and while the stores are
    // still being read.
    _httpService->listenNow();
    _easyzvt->readRegInput();
    _easyzvt->readRegOutput();
    _customerDisplayService->startServer();
}

bool Globals::_storesReady() const {
    return _ecTerminalService->storageManager().hasLoaded() &&
           _cashGuardService->storageManager().hasLoaded() &&
           _transactionService->storageManager().hasLoaded();
}

// Returns true only if a message was read from the body and handed to a display. Payload and error
// text are logged independently of each other and do not affect the result; a missing message
// alone ends the call early.
bool Globals::_updateBasket(const QByteArray& body) {
    const CustomerDisplayBasketPush push = readCustomerDisplayBasketPush(body);
    if (!push.payloadText.isEmpty())
        qCDebug(lcHttpService).noquote()
            << QStringLiteral("_updateBasket(): Update basket request: ") + push.payloadText;
    if (!push.error.isEmpty())
        qWarning().noquote() << QStringLiteral("_updateBasket(): Update basket error: ") + push.error;
    if (!push.message)
        return false;
    // 200 tells the POS that the basket reached a display; with none served it is refused.
    if (!_customerDisplayService->sendMessage(*push.message)) {
        qCWarning(lcHttpService).noquote()
            << "_updateBasket(): Update basket not delivered: no customer display is connected";
        return false;
    }
    return true;
}

rodezer_ododod::AppLanguage Globals::language() const {
    return storedUiLanguage(*_storageRepository);
}

// The result can change between calls, as the window comes and goes or the language changes, so
// callers should ask each time and handle nullptr instead of keeping the pointer.
const AppLocalizations* Globals::uiTexts() const {
    if (_contextService->buildContext() == nullptr)
        return nullptr;
    return &appLocalizationsOf(language());
}

} // namespace vn_vedavodo
