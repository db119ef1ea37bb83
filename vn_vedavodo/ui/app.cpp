/*
 * Runs the main window: it builds pages by route, keeps the app reachable through the tray, asks
 * before quitting and switches the language while running. Each route maps to a factory, and
 * opening a route builds a fresh page and puts it in the frame. Factories and shell services
 * should be set before the window is first shown, since that show builds the first page. Closing
 * the window and choosing Exit meet in the quit question unless a tray icon lets the window hide.
 * A language change is stored and announced at once, but applied later from the event loop.
 */
#include "ui/app.h"

#include "core/logging/log_categories.h"
#include "core/settings/setting_keys.h"

#include "core/services/autostart_service.h"
#include "ui/app_assets.h"
#include "ui/app_wiring.h"
#include "ui/managers/context_manager.h"
#include "ui/pages/impressum_widget.h"
#include "ui/pages/placeholder_page.h"
#include "ui/theming.h"
#include "ui/ui_texts.h"
#include "ui/widgets/page_frame.h"
#include "ui/widgets/quit_dialog.h"

#include "core/l10n/shop_currency.h"
#include "core/services/transaction_service.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vn_vedavodo {

using rodezer_ododod::AppLanguage;

AppWidget::AppWidget(AutostartService& autostartService, UiTimings timings, QWidget* parent)
    : QMainWindow(parent)
    , _autostartService(autostartService)
    , _timings(timings)
    , _frame(new PageFrame())
    , _contextManager(new ContextManager(_frame, this)) {
    setObjectName(QStringLiteral("appWidget"));
    loadAppFonts();
    // The cast gives null when no widget application exists, and the theme is then left out.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyAppTheme(*application);
    setWindowTitle(appTitle);
    setWindowIcon(QIcon(svgPixmap(korvaIconAsset, 256)));
    setCentralWidget(_contextManager);
    resize(1280, 800);

    // The lambda holds this, not a copy, so the sources are read each time the page is opened.
    _factories[AppRoute::info] = [this] { return new AppInformation(_informationSources); };
    _factories[AppRoute::impressum] = [] { return new ImpressumWidget(readImprint()); };
    // The pages over services get their factories from the wiring; until then a placeholder.
    for (const AppRoute route : {AppRoute::dashboard, AppRoute::terminals, AppRoute::easyzvtconf,
                                 AppRoute::cashguard, AppRoute::customerDisplayConfig})
        _factories[route] = [route] { return new PlaceholderPage(route); };

    applyLocale();
    // Must follow setWindowIcon(), because the tray icon is made from windowIcon().
    useTray(QSystemTrayIcon::isSystemTrayAvailable());
    // The first page is built when the window is first shown: the wiring gives the pages their
    // services before that, so the start builds the dashboard once, not a placeholder first.
}

// Also turns quitting on the last closed window back on, a setting of the whole application that
// would otherwise outlast this window.
AppWidget::~AppWidget() {
    useTray(false);
}

// Takes effect at the next openRoute(); a page already in the frame stays as it is.
void AppWidget::setPageFactory(AppRoute route, PageFactory factory) {
    _factories[route] = std::move(factory);
}

// Never returns null: a route without an entry, an empty factory and a factory that yields null
// all end in the placeholder.
QWidget* AppWidget::makePage(AppRoute route) {
    const auto it = _factories.find(route);
    QWidget* page = it != _factories.end() && it->second ? it->second() : nullptr;
    return page ? page : new PlaceholderPage(route);
}

// The signal goes out last, so directly connected listeners already find the new page through
// currentPage().
void AppWidget::openRoute(AppRoute route) {
    qCDebug(lcAppWidget).noquote() << "openRoute():" << appRoutePath(route);
    _currentRoute = route;
    _frame->setPage(makePage(route));
    emit routeOpened(route);
}

bool AppWidget::openPath(const QString& path) {
    const std::optional<AppRoute> route = appRouteFromPath(path);
    if (!route) {
        qCWarning(lcAppWidget).noquote() << "openPath(): no page for" << path;
        return false;
    }
    openRoute(*route);
    return true;
}

// Only an empty frame gets a page here. Coming back from the tray therefore keeps the open page
// and its state.
void AppWidget::showEvent(QShowEvent* event) {
    if (_frame->page() == nullptr)
        openRoute(_currentRoute);
    QMainWindow::showEvent(event);
}

QWidget* AppWidget::currentPage() const {
    return _frame->page();
}

// Until this has run, setLanguage() refuses to work and requestQuit() falls back to the euro.
void AppWidget::setShellServices(AppShellServices services) {
    _shell.emplace(services);
    _contextManager->registerWith(services.context);
}

void AppWidget::setLanguage(AppLanguage language) {
    if (!_shell) {
        qCWarning(lcAppWidget).noquote() << "setLanguage(): no settings to keep the language in";
        return;
    }
    auto& repository = _shell->settings;
    (void)repository.set(settings::languageCode, language.languageCode());
    (void)repository.set(settings::languageCountry, language.countryCode());
    const bool autostart = _autostartService.isEnabled();
    qCInfo(lcAppWidget).noquote() << "setLanguage():" << language.toString() << "autostart" << autostart;
    // Emitted before the rebuild, which is only queued: directly connected listeners run while the
    // window still shows its old texts.
    emit languageChanged(language, autostart);
    scheduleRebuild();
}

void AppWidget::setAutostart(bool enabled) {
    _autostartService.setEnabled(enabled);
    emit autostartChanged(uiLanguage(), enabled);
}

void AppWidget::requestQuit() {
    // The question needs the window: from the tray it comes back first.
    if (!isVisible() || isMinimized())
        bringToFront(*this);
    // One question at a time: a second Exit, say from the tray, brings the open dialog forward
    // instead of stacking another.
    if (_quitDialog) {
        _quitDialog->raise();
        _quitDialog->activateWindow();
        return;
    }
    // The guarded pointer turns null if the service is destroyed while the dialog is open; the
    // check then reports no transactions instead of reading freed memory.
    const QuitCheck check([transactions = QPointer<TransactionService>(_transactions)] {
        return transactions ? transactions->pendingTransactions() : QList<Transaction>();
    });
    const ShopCurrency currency = _shell ? storedShopCurrency(_shell->settings) : ShopCurrency::eur;
    qCInfo(lcAppWidget).noquote() << "requestQuit(): exit chosen; asking, with" << check.running().size()
                                  << "transactions running";
    auto done = [this](bool quit) {
        if (quit)
            quitNow();
        else
            qCInfo(lcAppWidget).noquote() << "requestQuit(): staff keep the app running";
    };
    _quitDialog = QuitDialog::openFor(this, check, currency, _transactions, &TransactionService::changed,
                                      std::move(done));
}

QuitDialog* AppWidget::quitDialog() const {
    return qobject_cast<QuitDialog*>(_quitDialog.data());
}

// Counts the transactions again, because some may have finished or started since the question was
// opened.
void AppWidget::quitNow() {
    const int running = _transactions ? static_cast<int>(_transactions->pendingTransactions().size()) : 0;
    if (running > 0)
        qCWarning(lcAppWidget).noquote() << "quitNow(): quitting while" << running
                                         << "transactions run; staff were told to check the devices";
    else
        qCInfo(lcAppWidget).noquote() << "quitNow(): quitting";
    // A handler set in _quit takes the place of the application's own quit call.
    if (_quit)
        _quit();
    else
        QCoreApplication::quit();
}

void AppWidget::closeEvent(QCloseEvent* event) {
    // Closing the window never ends the app unasked: the POS would lose it without a word.
    event->ignore();
    if (_tray) {
        hide();
        // exchange() returns the old flag and sets it in one step, so the first close shows the
        // hint and later ones stay quiet.
        if (!std::exchange(_trayHintShown, true))
            _tray->showMessage(appTitle, uiTexts().trayKeepsRunning(), QSystemTrayIcon::Information);
        qCInfo(lcAppWidget).noquote() << "closeEvent(): window hidden in the tray; the app keeps running";
        return;
    }
    requestQuit();
}

// Does nothing when the tray is already in the wanted state, so repeated calls never add a second
// icon.
void AppWidget::useTray(bool available) {
    if (available == (_tray != nullptr))
        return;
    // A hidden window is no reason to quit, and neither is a dialog closed while it is hidden:
    // with the tray, the app ends only through Exit.
    QGuiApplication::setQuitOnLastWindowClosed(!available);
    if (!available) {
        delete _tray;
        _tray = nullptr;
        return;
    }
    _tray = new QSystemTrayIcon(windowIcon(), this);
    _tray->setObjectName(QStringLiteral("appTray"));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("appTrayMenu"));
    // Both entries start without text; nameTrayEntries() finds them by object name, so the names
    // here and there must match.
    QAction* open = menu->addAction(QString(), this, [this] { bringToFront(*this); });
    open->setObjectName(QStringLiteral("trayOpen"));
    QAction* exit = menu->addAction(QString(), this, &AppWidget::requestQuit);
    exit->setObjectName(QStringLiteral("trayExit"));
    _tray->setContextMenu(menu);
    connect(_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            bringToFront(*this);
    });
    nameTrayEntries();
    _tray->show();
}

// Also called from rebuild(), where there may be no tray at all.
void AppWidget::nameTrayEntries() {
    if (!_tray || !_tray->contextMenu())
        return;
    const AppLocalizations& texts = uiTexts();
    _tray->setToolTip(appTitle);
    for (QAction* action : _tray->contextMenu()->actions()) {
        if (action->objectName() == QStringLiteral("trayOpen"))
            action->setText(texts.trayOpen());
        else if (action->objectName() == QStringLiteral("trayExit"))
            action->setText(texts.drawerExit());
    }
}

// Several changes before the event loop runs again share one rebuild: two quick language choices
// queue a single call.
void AppWidget::scheduleRebuild() {
    if (_rebuildPending)
        return;
    _rebuildPending = true;
    // The change usually comes from the language menu itself; rebuild once it has closed.
    QMetaObject::invokeMethod(this, &AppWidget::rebuild, Qt::QueuedConnection);
}

void AppWidget::rebuild() {
    // Cleared first, so that a change made during the rebuild can queue another one.
    _rebuildPending = false;
    applyLocale();
    nameTrayEntries();
    QEvent languageChange(QEvent::LanguageChange);
    // Sent last, when locale and tray texts are already new. sendEvent() delivers before it
    // returns and takes no ownership, so the event can live on the stack.
    QCoreApplication::sendEvent(this, &languageChange);
}

void AppWidget::applyLocale() {
    const AppLanguage language = uiLanguage();
    // Language "de" and country "AT" give "de_AT".
    const QLocale locale(language.languageCode() + QLatin1Char('_') + language.countryCode());
    QLocale::setDefault(locale);
    setLocale(locale);
    // The toolkit's own texts (standard buttons, context menus) in the same language.
    if (_toolkitTranslatorLocale == locale.name())
        return;
    QCoreApplication::removeTranslator(&_toolkitTranslator);
    // Noted before loading, so a locale without a translation file is not tried again on each
    // rebuild; the toolkit then keeps its built-in texts.
    _toolkitTranslatorLocale = locale.name();
    if (_toolkitTranslator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&_toolkitTranslator);
}

// The walk starts at the widget itself and climbs through its parents; null, or a widget outside
// the app window, gives null.
AppWidget* findAppWidget(const QWidget* widget) {
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (auto* app = qobject_cast<const AppWidget*>(current))
            return const_cast<AppWidget*>(app);
    }
    return nullptr;
}

const UiTimings& uiTimingsFor(const QWidget* widget) {
    // Static because a reference to it is returned and must stay valid after the call.
    static const UiTimings defaults;
    const AppWidget* app = findAppWidget(widget);
    return app ? app->timings() : defaults;
}

} // namespace vn_vedavodo
