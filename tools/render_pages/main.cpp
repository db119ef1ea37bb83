// Renders every page of the window to PNG files, in English and German, for a look at the
// layout without a display: render_pages <output folder>.
#include "core/globals.h"
#include "core/security/memory_secure_store.h"
#include "core/services/autostart_service.h"
#include "memory_key_value_store.h"
#include "rodezer_ododod/config/app_language.h"
#include "terminal_pages.h"
#include "ui/app.h"
#include "ui/app_wiring.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/language_switcher.h"
#include "ui/widgets/snackbar.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using rodezer_ododod::AppLanguage;
using vn_vedavodo::AppRoute;

namespace {

void settle() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool save(QWidget& window, const QDir& folder, const QString& name) {
    settle();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

vn_vedavodo::AppScaffold* scaffoldOf(vn_vedavodo::AppWidget& app) {
    return app.currentPage()->findChild<vn_vedavodo::AppScaffold*>();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_pages <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path()))
        return 1;

    MemoryKeyValueStore store;
    // Sample terminals and transactions go to a folder of their own, passwords stay in memory.
    QTemporaryDir documents;
    vn_vedavodo::GlobalsOptions options;
    options.documentsDirectory = documents.path();
    options.secureStore = std::make_unique<vn_vedavodo::MemorySecureStore>();
    vn_vedavodo::Globals::initialize(store, std::move(options));
    vn_vedavodo::Globals& globals = *vn_vedavodo::Globals::instance();
    vn_vedavodo::AutostartService autostart(globals.storageRepository());
    vn_vedavodo::AppWidget app(autostart);
    vn_vedavodo::wireAppWidget(app, globals);
    // The terminal links need the POS interface listening; any free port will do.
    (void)globals.storageRepository().setInt(QStringLiteral("http_port"), 0);
    globals.httpService().startListening();
    app.setInformationSources(
        {.easyZvtInstalled = [] { return false; },
         .httpListening = [] { return true; },
         .httpLink = [] { return QStringLiteral("http://127.0.0.1:3060/"); },
         .platformVersion = [](auto answer) { answer(QStringLiteral("Linux (example)")); }});
    app.show();
    settle();

    bool ok = true;
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::Deutsch}) {
        app.setLanguage(language);
        settle();
        const QString prefix = language.languageCode() + QLatin1Char('_');
        for (const AppRoute route : vn_vedavodo::allAppRoutes) {
            app.openRoute(route);
            ok = save(app, folder, prefix + vn_vedavodo::appRouteName(route)) && ok;
        }
        ok = render_pages::renderTerminalPages(app, folder, prefix) && ok;
        app.openRoute(AppRoute::dashboard);
        settle();
        scaffoldOf(app)->openDrawer();
        ok = save(app, folder, prefix + QStringLiteral("drawer")) && ok;
        scaffoldOf(app)->closeDrawer();

        app.openRoute(AppRoute::info);
        settle();
        vn_vedavodo::showSnackbarMessage(app.currentPage(), QStringLiteral("App path copied."));
        ok = save(app, folder, prefix + QStringLiteral("snackbar")) && ok;

        // The open language menu is a window of its own: draw it onto the window's picture.
        auto* switcher = app.currentPage()->findChild<vn_vedavodo::LanguageSwitcher*>();
        switcher->click();
        settle();
        QPixmap picture = app.grab();
        QPainter painter(&picture);
        painter.drawPixmap(app.mapFromGlobal(switcher->menu()->pos()), switcher->menu()->grab());
        painter.end();
        switcher->menu()->hide();
        const QString path = folder.filePath(prefix + QStringLiteral("language_menu.png"));
        ok = picture.save(path) && ok;
        std::printf("wrote %s\n", qPrintable(path));
    }
    return ok ? 0 : 1;
}
