#pragma once

#include "rodezer_ododod/config/app_language.h"
#include "ui/pages/app_information.h"
#include "ui/routes.h"
#include "vn_storage_repository/storage_repository.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTranslator>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class QSystemTrayIcon;

namespace vn_vedavodo {

class ContextService;
class QuitDialog;
class TransactionService;

class AutostartService;
class ContextManager;
class PageFrame;

// Durations of the window shell, injectable so tests run fast.
struct UiTimings {
    // How long a message bar stays (the toolkit's standard display time).
    std::chrono::milliseconds snackbarDisplay{4000};
};

// What the window itself needs from the services, beside its pages.
struct AppShellServices {
    vn_storage_repository::VnStorageRepository& settings;
    ContextService& context;
};

// The root of the user interface: the main window "Varnolt Store App" with the theme, the
// current language, the page frame holding one page at a time (the dashboard first) and the
// context that services use. It owns the language change and the autostart switch's effect.
class AppWidget final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppWidget)

public:
    // Makes a fresh page for a route.
    using PageFactory = std::function<QWidget*()>;

    explicit AppWidget(AutostartService& autostartService, UiTimings timings = {}, QWidget* parent = nullptr);
    ~AppWidget() override;

    // Replaces the page a route opens (pages built elsewhere register here).
    void setPageFactory(AppRoute route, PageFactory factory);
    // What the information page shows about easyZVT, the HTTP service and the platform.
    void setInformationSources(AppInformationSources sources) { _informationSources = std::move(sources); }
    // Where the language choice is kept and whom the window registers with as the UI context.
    void setShellServices(AppShellServices services);

    // Replaces the current page with a fresh page of `route`; there is no way back.
    void openRoute(AppRoute route);
    // The same by path ("/info"); false for an unknown path.
    bool openPath(const QString& path);
    [[nodiscard]] AppRoute currentRoute() const { return _currentRoute; }
    [[nodiscard]] QWidget* currentPage() const;

    // Stores the language, tells the customer display (`languageChanged`) and rebuilds the
    // whole window in the new language; the current page stays open.
    void setLanguage(rodezer_ododod::AppLanguage language);
    // Stores the autostart flag and tells the customer display (`autostartChanged`).
    void setAutostart(bool enabled);

    [[nodiscard]] AutostartService& autostartService() const { return _autostartService; }
    [[nodiscard]] const UiTimings& timings() const { return _timings; }
    [[nodiscard]] ContextManager* contextManager() const { return _contextManager; }

    // What quitting does once staff confirmed it; by default the application quits.
    void setQuitHandler(std::function<void()> quit) { _quit = std::move(quit); }
    // The transactions the quit question names while they run.
    void setTransactions(TransactionService* transactions) { _transactions = transactions; }
    // "Exit" (the drawer, the tray, the window's close button without a tray): asks first
    // (QuitDialog) and quits only when staff confirm. A second request while the question is
    // open brings that question to the front.
    void requestQuit();
    [[nodiscard]] QuitDialog* quitDialog() const;

    // With a tray, closing the window hides it there (the app keeps serving the POS) and the
    // tray's menu opens it again or exits; without one, closing the window asks to quit. The
    // window uses the tray where the desktop has one.
    void useTray(bool available);
    [[nodiscard]] bool usesTray() const { return _tray != nullptr; }
    [[nodiscard]] QSystemTrayIcon* trayIcon() const { return _tray; }

signals:
    // For the customer display: a message with state unknown, no basket, this language and flag.
    void languageChanged(rodezer_ododod::AppLanguage language, bool autostart);
    void autostartChanged(rodezer_ododod::AppLanguage language, bool autostart);
    void routeOpened(vn_vedavodo::AppRoute route);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    [[nodiscard]] QWidget* makePage(AppRoute route);
    void scheduleRebuild();
    void rebuild();
    void applyLocale();
    void nameTrayEntries();
    void quitNow();

    AutostartService& _autostartService;
    std::optional<AppShellServices> _shell;
    UiTimings _timings;
    std::map<AppRoute, PageFactory> _factories;
    AppInformationSources _informationSources;
    PageFrame* _frame;
    ContextManager* _contextManager;
    AppRoute _currentRoute = initialAppRoute;
    std::function<void()> _quit;
    TransactionService* _transactions = nullptr;
    QPointer<QDialog> _quitDialog; // a QuitDialog
    QSystemTrayIcon* _tray = nullptr;
    bool _trayHintShown = false;
    QTranslator _toolkitTranslator;
    QString _toolkitTranslatorLocale;
    bool _rebuildPending = false;
};

// The application root around `widget`, or nullptr.
[[nodiscard]] AppWidget* findAppWidget(const QWidget* widget);
// The timings of the application root around `widget`, or the defaults.
[[nodiscard]] const UiTimings& uiTimingsFor(const QWidget* widget);

} // namespace vn_vedavodo
