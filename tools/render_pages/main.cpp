// Renders every page of the window to PNG files, in English and German, for a look at the
// layout without a display: render_pages <output folder>. The dashboard is drawn twice: empty,
// and (in a second run of this program, with its own registry) with card and cash transactions
// and a card payment in progress.
#include "cash_guard_pages.h"
#include "core/globals.h"
#include "core/security/memory_secure_store.h"
#include "core/services/autostart_service.h"
#include "core/settings/setting_keys.h"
#include "memory_key_value_store.h"
#include "rodezer_ododod/config/app_language.h"
#include "terminal_pages.h"
#include "ui/app.h"
#include "ui/app_wiring.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/language_switcher.h"
#include "ui/widgets/snackbar.h"
#include "vn_storage_repository/stored_file.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

using rodezer_ododod::AppLanguage;
using vn_vedavodo::AppRoute;

namespace {

// Handling an event can post further ones, such as a layout request followed by a repaint, so one
// pass may not be enough. The number of rounds is fixed: this does not wait for timers or network
// answers, for which waitFor is used.
void settle() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Draws the widget into a picture with grab, which needs no visible screen. The format follows
// from the .png ending. Returns false when the file could not be written.
bool save(QWidget& window, const QDir& folder, const QString& name) {
    settle();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Searches the current page only, so it has to be called again after a change of route.
vn_vedavodo::AppScaffold* scaffoldOf(vn_vedavodo::AppWidget& app) {
    return app.currentPage()->findChild<vn_vedavodo::AppScaffold*>();
}

// Used both to start the second run and to recognize it in main, so the two cannot drift apart.
const QString withTransactionsOption = QStringLiteral("--with-transactions");

// What an earlier run left in the documents folder: one terminal, one CashGuard device and a few
// finished card and cash transactions.
void writeSampleDocuments(const QDir& documents) {
    using vn_json::Json;
    const Json terminal{{"terminalId", "T1"}, {"name", "Kasse 1"}, {"com", "LAN"},      {"ip", "192.0.2.10"},
                        {"port", 20007},      {"kasseNr", 1},      {"kasseDruck", true}};
    const Json drawer{{"id", "cg-1"}, {"name", "CashGuard Theke"}, {"cId", "CG1"}};
    // card decides which of the two device keys gets the device; the other is written as null. A
    // card entry thus has a terminal and a null cashGuardDevice.
    auto transaction = [](const char* id, const char* time, const Json& device, bool card,
                          const Json& request, const Json& result) {
        return Json{{"transactionId", id},
                    {"timeCreated", time},
                    {"startRequest", request},
                    {"terminal", card ? device : Json()},
                    {"cashGuardDevice", card ? Json() : device},
                    {"finalStatusResponse", result}};
    };
    auto request = [](const char* id, int price, const char* type) {
        return Json{{"id", id}, {"terminalId", "T1"}, {"price", price}, {"type", type}, {"cashPoint", 1}};
    };
    // The transactionId inside the result is the receipt number, not the id of the stored
    // transaction around it.
    auto result = [](const char* status, int receipt, const char* message) {
        return Json{{"id", "x"}, {"status", status}, {"transactionId", receipt}, {"message", message}};
    };
    // Four card and two cash entries, with successful, cancelled and failed results among them.
    // renderDashboardWithTransactions waits for exactly six, so a change in their number has to be
    // made there as well.
    const Json transactions{
        {"all",
         {transaction("d5a0c2e2-0b1a-11ef-8000-0242ac120002", "2024-05-06T11:42:10.000", terminal, true,
                      request("4711", 1250, "payment"), result("success", 42, "")),
          transaction("c1f4a7b0-0b1a-11ef-8000-0242ac120002", "2024-05-06T11:30:02.000", terminal, true,
                      request("4710", 899, "payment"), result("cancel", 0, "Abbruch durch Kunde")),
          transaction("b7e9d9c4-0b1a-11ef-8000-0242ac120002", "2024-05-06T10:15:44.000", terminal, true,
                      request("4702", 2390, "refund"), result("success", 41, "")),
          transaction("a2c3e4f6-0b1a-11ef-8000-0242ac120002", "2024-05-06T09:58:13.000", terminal, true,
                      request("4702", 0, "reprint"), result("success", 40, "")),
          transaction("9d8c7b6a-0b1a-11ef-8000-0242ac120002", "2024-05-06T11:05:31.000", drawer, false,
                      request("4706", 1780, "payment"), result("success", 0, "")),
          transaction("8c7b6a59-0b1a-11ef-8000-0242ac120002", "2024-05-06T10:44:08.000", drawer, false,
                      request("4705", 540, "payment"), result("error", 0, "Server offline"))}}};
    const auto write = [&documents](const char* name, const Json& json) {
        vn_storage_repository::stored_file::writeAtomically(documents.filePath(QString::fromLatin1(name)),
                                                            QByteArray::fromStdString(json.dump()));
    };
    // Json::array is spelled out because a brace list with a single element may be read as that
    // element itself instead of a list of one.
    write("ec_terminals.json", Json{{"all", Json::array({terminal})}});
    write("cg_devices.json", Json{{"all", Json::array({drawer})}});
    write("transactions.json", transactions);
}

// Runs the event loop in slices of at most 20 ms until done() holds or 10 seconds have passed. The
// condition is asked once more at the end, so a success in the last slice still counts; it must
// therefore bear being called again after it was true.
template <typename Predicate> bool waitFor(Predicate done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The dashboard with the sample transactions and a card payment that has just started.
int renderDashboardWithTransactions(const QDir& folder, const QDir& documents) {
    // Has to come before the registry is set up, which finds these files through
    // documentsDirectory.
    writeSampleDocuments(documents);
    MemoryKeyValueStore store;
    vn_vedavodo::GlobalsOptions options;
    options.documentsDirectory = documents.path();
    // Secrets stay in memory for this run and do not reach the system's store.
    options.secureStore = std::make_unique<vn_vedavodo::MemorySecureStore>();
    vn_vedavodo::Globals::initialize(store, std::move(options));
    vn_vedavodo::Globals& globals = *vn_vedavodo::Globals::instance();
    globals.httpService().startListening();
    vn_vedavodo::AutostartService autostart(globals.storageRepository());
    vn_vedavodo::AppWidget app(autostart);
    vn_vedavodo::wireAppWidget(app, globals);
    app.show();
    // Six is the number of entries in writeSampleDocuments. They come in while events are
    // processed, so the check needs the event loop.
    if (!waitFor([&globals] { return globals.transactionService().allTransactions().size() == 6; }))
        return 1;
    // The terminalId has to match the terminal in ec_terminals.json. The id 4712 is not used by
    // any of the stored transactions.
    vn_vedavodo::TransactionStartRequest request(
        vn_json::Json{{"id", "4712"}, {"terminalId", "T1"}, {"price", 1999}, {"type", "payment"}});
    globals.transactionService().queueNewTransaction(request);
    // The pictures are to show the payment in progress, so drawing begins only once the service
    // reports it as pending.
    if (!waitFor([&globals] { return globals.transactionService().hasPendingTransaction(); }))
        return 1;

    bool ok = true;
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::Deutsch}) {
        app.setLanguage(language);
        app.openRoute(AppRoute::dashboard);
        settle();
        const QString prefix = language.languageCode() + QStringLiteral("_dashboard_transactions");
        // Looked up again for each language after the route is opened, so that no pointer to an
        // earlier page is used.
        auto* tabs = app.currentPage()->findChild<QTabWidget*>(QStringLiteral("transactionTabs"));
        if (tabs == nullptr)
            return 1;
        tabs->setCurrentIndex(0);
        ok = save(app, folder, prefix) && ok;
        // The second tab holds the cash transactions. Index 0 is set again afterwards, so the next
        // language starts from the first tab.
        tabs->setCurrentIndex(1);
        ok = save(app, folder, prefix + QStringLiteral("_cashguard")) && ok;
        tabs->setCurrentIndex(0);
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Has to happen before QApplication is constructed, which chooses the platform plugin. A value
    // set by the caller is kept, so the pages can also be drawn on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_pages <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parent folders and succeeds when the folder is already there.
    if (!QDir().mkpath(folder.path()))
        return 1;
    // The app's files go to a folder of this run, never to the user's documents.
    QTemporaryDir documents;
    if (!documents.isValid())
        return 1;
    // This branch is the second run. It leaves before the registry below is set up, because the
    // function initializes its own with the sample files in place.
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == withTransactionsOption)
        return renderDashboardWithTransactions(folder, QDir(documents.path()));

    MemoryKeyValueStore store;
    vn_vedavodo::GlobalsOptions options;
    options.documentsDirectory = documents.path();
    options.secureStore = std::make_unique<vn_vedavodo::MemorySecureStore>();
    options.customerDisplayPort = 0; // any free port, beside a running app's display link
    vn_vedavodo::Globals::initialize(store, std::move(options));
    vn_vedavodo::Globals& globals = *vn_vedavodo::Globals::instance();
    vn_vedavodo::AutostartService autostart(globals.storageRepository());
    vn_vedavodo::AppWidget app(autostart);
    vn_vedavodo::wireAppWidget(app, globals);
    // The terminal links need the POS interface listening; any free port will do.
    (void)globals.storageRepository().set(vn_vedavodo::settings::httpPort, 0);
    globals.httpService().startListening();
    // Fixed answers in place of facts about this machine, so the pictures do not vary with it. The
    // link shows port 3060 whatever free port the service is really listening on.
    app.setInformationSources(
        {.easyZvtInstalled = [] { return false; },
         .httpListening = [] { return true; },
         .httpLink = [] { return QStringLiteral("http://127.0.0.1:3060/"); },
         .platformVersion = [](auto answer) { answer(QStringLiteral("Linux (example)")); }});
    app.show();
    settle();

    bool ok = true;
    // Both languages use the same window and registry, so what the first pass sets up, such as the
    // CashGuard simulator and its devices, is still there in the second.
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::Deutsch}) {
        app.setLanguage(language);
        settle();
        // Keeps the languages apart in one folder: with the code en, the drawer picture is
        // en_drawer.png.
        const QString prefix = language.languageCode() + QLatin1Char('_');
        for (const AppRoute route : vn_vedavodo::allAppRoutes) {
            app.openRoute(route);
            // The call stands left of && so that one failed picture does not keep the rest from
            // being drawn.
            ok = save(app, folder, prefix + vn_vedavodo::appRouteName(route)) && ok;
        }
        ok = render_pages::renderTerminalPages(app, folder, prefix) && ok;
        ok = render_pages::renderCashGuardPages(app, folder, prefix) && ok;
        // The calls above leave another page open, so the dashboard is opened again and given time
        // to lay itself out before its drawer is used.
        app.openRoute(AppRoute::dashboard);
        settle();
        scaffoldOf(app)->openDrawer();
        ok = save(app, folder, prefix + QStringLiteral("drawer")) && ok;
        // Closed again so that the drawer does not show in the pictures that follow.
        scaffoldOf(app)->closeDrawer();

        app.openRoute(AppRoute::info);
        // Lets the page take its place before the message is shown on it; save then settles once
        // more for the message itself.
        settle();
        vn_vedavodo::showSnackbarMessage(app.currentPage(), QStringLiteral("App path copied."));
        ok = save(app, folder, prefix + QStringLiteral("snackbar")) && ok;

        // The open language menu is a window of its own: draw it onto the window's picture.
        auto* switcher = app.currentPage()->findChild<vn_vedavodo::LanguageSwitcher*>();
        // The click has to return with the menu still open, since the lines below draw it.
        switcher->click();
        settle();
        QPixmap picture = app.grab();
        QPainter painter(&picture);
        // A window's position is in screen coordinates and has to be turned into those of the app
        // window. With the app at (100, 50) and the menu at (700, 90), the menu is drawn at (600,
        // 40).
        painter.drawPixmap(app.mapFromGlobal(switcher->menu()->pos()), switcher->menu()->grab());
        // The painter has to let go of the picture before it is saved.
        painter.end();
        // Without this the menu would stay open into the next language's pictures.
        switcher->menu()->hide();
        const QString path = folder.filePath(prefix + QStringLiteral("language_menu.png"));
        ok = picture.save(path) && ok;
        std::printf("wrote %s\n", qPrintable(path));
    }

    // The dashboard with transactions needs a registry that loads them: a second run.
    std::fflush(stdout);
    QProcess second;
    // Passes the second run's output straight through, so its "wrote" and "FAILED" lines appear
    // with the others.
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this same program again. The folder becomes its first argument and the option its
    // second, as main expects them. It inherits the environment, including the platform set at the
    // top.
    second.start(QCoreApplication::applicationFilePath(), {folder.path(), withTransactionsOption});
    // waitForFinished is false if the program did not start or took longer than 60 seconds. The
    // exit code means something only after a normal exit, so that is tested first. ok comes last
    // and carries over failures from this run.
    ok = second.waitForFinished(60000) && second.exitStatus() == QProcess::NormalExit &&
         second.exitCode() == 0 && ok;
    return ok ? 0 : 1;
}
