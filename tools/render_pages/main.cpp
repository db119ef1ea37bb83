// Renders every page of the window to PNG files, in English and German, for a look at the
// layout without a display: render_pages <output folder>.
#include "cashguard_simulator.h"
#include "core/globals.h"
#include "core/security/memory_secure_store.h"
#include "core/services/autostart_service.h"
#include "core/services/cash_guard_service.h"
#include "core/services/customer_display_service.h"
#include "memory_key_value_store.h"
#include "rodezer_ododod/config/app_language.h"
#include "ui/app.h"
#include "ui/pages/cash_guard_page_widget.h"
#include "ui/pages/customer_display_config.h"
#include "ui/widgets/app_scaffold.h"
#include "ui/widgets/button_widget.h"
#include "ui/widgets/cash_guard_config_dialog_widget.h"
#include "ui/widgets/cash_guard_device_form_dialog_widget.h"
#include "ui/widgets/cash_guard_tile_dialogs.h"
#include "ui/widgets/language_switcher.h"
#include "ui/widgets/snackbar.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QPainter>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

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

// Runs the event loop for a while, for answers that come over the network.
void waitFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Draws the open dialog in the middle of the window's picture, then closes it.
bool saveWithDialog(QWidget& window, QDialog* dialog, const QDir& folder, const QString& name) {
    if (!dialog) {
        std::printf("FAILED %s: no dialog\n", qPrintable(name));
        return false;
    }
    settle();
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 0x60));
    const QPixmap dialogPicture = dialog->grab();
    painter.drawPixmap((picture.width() - dialogPicture.width()) / 2,
                       (picture.height() - dialogPicture.height()) / 2, dialogPicture);
    painter.end();
    dialog->reject();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void press(QWidget* page, const QString& name) {
    if (auto* button = page->findChild<QAbstractButton*>(name))
        button->click();
    settle();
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
    vn_vedavodo::Globals::initialize(store);
    vn_vedavodo::AutostartService autostart(vn_vedavodo::Globals::instance()->storageRepository());
    vn_vedavodo::AppWidget app(autostart);
    app.setInformationSources(
        {.easyZvtInstalled = [] { return false; },
         .httpListening = [] { return true; },
         .httpLink = [] { return QStringLiteral("http://127.0.0.1:3060/"); },
         .platformVersion = [](auto answer) { answer(QStringLiteral("Linux (example)")); }});

    // The CashGuard page on a service of its own (a temporary device file, an in-memory secure
    // store) against the simulator: one device ready, one logged out, one the server does not know.
    QTemporaryDir cashGuardFolder;
    vn_vedavodo::MemorySecureStore secrets;
    vn_vedavodo::Globals& globals = *vn_vedavodo::Globals::instance();
    vn_vedavodo::CashGuardService cashGuard(globals.storageRepository(), secrets, globals.idGenerator(), {},
                                            cashGuardFolder.path());
    CashGuardSimulator::Options simulatorOptions;
    simulatorOptions.port = 0;
    simulatorOptions.devices = {QStringLiteral("CG1"), QStringLiteral("CG2")};
    simulatorOptions.loggedIn = true;
    simulatorOptions.quiet = true;
    CashGuardSimulator simulator(simulatorOptions);
    simulator.listen();
    simulator.command(QStringLiteral("state CG2 loggedout"));
    waitFor(std::chrono::milliseconds(100)); // the empty device file has been read
    vn_vedavodo::CashGuardConfig cashGuardConfig;
    cashGuardConfig.server = QStringLiteral("127.0.0.1");
    cashGuardConfig.port = simulator.port();
    cashGuard.persistConfig(cashGuardConfig);
    for (const auto& [name, cId] :
         {std::pair{"Kasse 1", "CG1"}, std::pair{"Kasse 2", "CG2"}, std::pair{"Lager", "CG9"}}) {
        vn_vedavodo::CashGuardDevice device = cashGuard.createNewDevice(QString::fromUtf8(name));
        device.cId = QString::fromUtf8(cId);
        cashGuard.saveDevice(device);
    }
    const QString posLink = QStringLiteral("http://127.0.0.1:3060/");
    app.setPageFactory(AppRoute::cashguard, [&cashGuard, posLink] {
        return new vn_vedavodo::CashGuardPageWidget({&cashGuard, [posLink] { return posLink; }, {}});
    });
    vn_vedavodo::CustomerDisplayService display(
        [] {
            return vn_vedavodo::CustomerDisplayStatus{AppLanguage::English, true};
        },
        0);
    display.startServer();
    app.setPageFactory(AppRoute::customerDisplayConfig, [&display, &globals, posLink] {
        return new vn_vedavodo::CustomerDisplayConfig(
            {&display, &globals.idGenerator(), [] { return true; }, [posLink] { return posLink; }});
    });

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

        // The CashGuard page once the first statuses have come in, and its dialogs.
        app.openRoute(AppRoute::cashguard);
        waitFor(std::chrono::milliseconds(800));
        ok = save(app, folder, prefix + QStringLiteral("cashguard")) && ok;
        QWidget* cashGuardPage = app.currentPage();
        press(cashGuardPage, QStringLiteral("cashGuardConfigButton"));
        waitFor(std::chrono::milliseconds(50));
        ok = saveWithDialog(app, cashGuardPage->findChild<vn_vedavodo::CashGuardConfigDialogWidget*>(),
                            folder, prefix + QStringLiteral("cashguard_config_dialog")) &&
             ok;
        press(cashGuardPage, QStringLiteral("cashGuardCreateButton"));
        ok = saveWithDialog(app, cashGuardPage->findChild<vn_vedavodo::CashGuardDeviceFormDialogWidget*>(),
                            folder, prefix + QStringLiteral("cashguard_device_dialog")) &&
             ok;
        press(cashGuardPage, QStringLiteral("cashGuardTileTest"));
        ok = saveWithDialog(app, cashGuardPage->findChild<vn_vedavodo::CashGuardTestDialogWidget*>(), folder,
                            prefix + QStringLiteral("cashguard_test_dialog")) &&
             ok;
        press(cashGuardPage, QStringLiteral("cashGuardTileDelete"));
        ok = saveWithDialog(app, cashGuardPage->findChild<vn_vedavodo::CashGuardDeleteDialogWidget*>(),
                            folder, prefix + QStringLiteral("cashguard_delete_dialog")) &&
             ok;

        // The customer display page with a display connected.
        app.openRoute(AppRoute::customerDisplayConfig);
        QTcpSocket displayClient;
        displayClient.connectToHost(QHostAddress::LocalHost, display.serverPort());
        waitFor(std::chrono::milliseconds(200));
        ok = save(app, folder, prefix + QStringLiteral("customerDisplayConfig_connected")) && ok;
        displayClient.disconnectFromHost();
        waitFor(std::chrono::milliseconds(100));
    }
    return ok ? 0 : 1;
}
