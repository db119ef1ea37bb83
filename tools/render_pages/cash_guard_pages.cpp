/*
 * Draws the CashGuard page, its dialogs and the customer display page with live data behind them.
 * For CashGuard it starts a simulator, points the service at it, stores two devices and makes one
 * payment, then waits until the tiles show the expected statuses before a picture is taken. For
 * the display page it connects a plain socket to the service. A failed step is printed and
 * remembered in the result, while later pictures are still attempted where possible. The simulator
 * and the stored devices remain for the next call, which reuses them.
 */
#include "cash_guard_pages.h"

#include "render_support.h"

#include "cashguard_simulator.h"
#include "core/globals.h"
#include "ui/app.h"
#include "ui/pages/cash_guard_page_widget.h"

#include <QDialog>
#include <QTcpSocket>

#include <chrono>
#include <cstdint>
#include <cstdio>

using vn_vedavodo::AppRoute;
using vn_vedavodo::CashGuardDevice;
using vn_vedavodo::CashGuardDeviceStatus;
using vn_vedavodo::CashGuardPageWidget;
using vn_vedavodo::CashGuardService;
using vn_vedavodo::Globals;

namespace render_pages {

namespace {

// The amount of the payment the ready device has just taken, in cents.
constexpr std::int64_t samplePayment = 2173;

// The same ids go to the simulator and into the stored devices; statusesShown also uses them to
// tell the tiles apart.
const QString readyCId = QStringLiteral("CG1");
const QString loggedOutCId = QStringLiteral("CG2");

// The visible dialog below `root`; a closed one may linger until it is deleted.
QDialog* openDialog(QWidget* root) {
    QDialog* found = nullptr;
    // Dialogs may appear only after some events have run, hence the wait. With several visible
    // ones the last in the list wins; with none, or without a root, the result is null.
    waitFor([root, &found] {
        const QList<QDialog*> dialogs = root ? root->findChildren<QDialog*>() : QList<QDialog*>();
        for (QDialog* dialog : dialogs) {
            if (dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

// The simulator the service talks to, started on first use and kept with the window.
CashGuardSimulator* simulatorOf(vn_vedavodo::AppWidget& app) {
    // The simulator is a child of the window, so a call for a further language finds it here.
    if (auto* running = app.findChild<CashGuardSimulator*>())
        return running;
    CashGuardSimulator::Options options;
    options.port = 0;
    options.devices = {readyCId, loggedOutCId};
    options.loggedIn = true;
    options.paymentTime = std::chrono::milliseconds(0);
    options.resultHoldTime = std::chrono::milliseconds(0);
    options.quiet = true;
    auto* simulator = new CashGuardSimulator(options, &app);
    if (!simulator->listen()) {
        std::printf("FAILED CashGuard simulator: %s\n", qPrintable(simulator->errorString()));
        // Also takes it out of the window's children; otherwise the next call would find a
        // simulator that is not listening.
        delete simulator;
        return nullptr;
    }
    // The options apply to both devices, so the second one is logged out on its own afterwards.
    simulator->command(QStringLiteral("state ") + loggedOutCId + QStringLiteral(" loggedout"));
    return simulator;
}

// Points the service at the simulator, stores the two devices and lets the ready one take a
// payment, so that its status line shows amounts.
bool prepareCashGuard(CashGuardService& cashGuard, const CashGuardSimulator& simulator) {
    vn_vedavodo::CashGuardConfig config = cashGuard.config();
    config.server = QStringLiteral("127.0.0.1");
    // The simulator was started with port 0, so its real port has to be asked for and stored
    // before the service is used.
    config.port = simulator.port();
    cashGuard.persistConfig(config);
    // On a later call the devices and the payment are already there; adding them again would break
    // the count of two in statusesShown.
    if (cashGuard.hasDevices())
        return true;
    CashGuardDevice ready = cashGuard.createNewDevice(QStringLiteral("Kasse Eingang"));
    // The id is set on the local copy, so it has to come before saveDevice.
    ready.cId = readyCId;
    cashGuard.saveDevice(ready);
    CashGuardDevice loggedOut = cashGuard.createNewDevice(QStringLiteral("Kasse Theke"));
    loggedOut.cId = loggedOutCId;
    cashGuard.saveDevice(loggedOut);

    // The answers are dropped with `context` should they come after the wait has given up.
    QObject context;
    bool paid = false;
    bool answered = false;
    // Two answers in a row: the password first, then the result of the payment made with it.
    // answered is kept apart from paid so that a refused payment ends the wait at once instead of
    // running into the time limit.
    cashGuard.getPassword(&context, [&](const QString& password) {
        cashGuard.requestBalanceDueCG(ready, password, QStringLiteral("render-1"), samplePayment, &context,
                                      [&paid, &answered](bool ok) {
                                          paid = ok;
                                          answered = true;
                                      });
    });
    waitFor([&answered] { return answered; });
    if (!paid)
        std::printf("FAILED CashGuard sample payment\n");
    return paid;
}

// Whether every tile has its status: the ready device with the payment's amount, the other
// logged out.
bool statusesShown(const CashGuardPageWidget& page) {
    int shown = 0;
    for (const auto* tile : page.tiles()) {
        const auto& data = tile->statusData();
        // One tile without a status is enough to go on waiting.
        if (!data)
            return false;
        const bool ready = data->status() == CashGuardDeviceStatus::deviceReady && data->response &&
                           data->response->insertedAmount == samplePayment;
        const bool loggedOut = data->status() == CashGuardDeviceStatus::deviceLoggedOut;
        // Each tile is held to the state its own id calls for, so two devices with swapped states
        // do not pass.
        if (tile->device().cId == readyCId ? ready : loggedOut)
            ++shown;
    }
    // A fixed count, because a page without tiles would otherwise pass with nothing shown.
    return shown == 2;
}

bool renderCashGuard(vn_vedavodo::AppWidget& app, const QDir& folder, const QString& prefix) {
    CashGuardSimulator* simulator = simulatorOf(app);
    if (!simulator)
        return false;
    // A failure here does not stop the drawing; it only makes the final result false.
    bool ok = prepareCashGuard(Globals::instance()->cashGuardService(), *simulator);

    app.openRoute(AppRoute::cashguard);
    auto* page = qobject_cast<CashGuardPageWidget*>(app.currentPage());
    if (!page || !waitFor([page] { return statusesShown(*page); })) {
        std::printf("FAILED %s: the device statuses did not arrive\n",
                    qPrintable(prefix + QStringLiteral("cashguard")));
        ok = false;
    }
    // The save stands left of && so that it runs even when ok is already false. The same order is
    // used for the dialogs below.
    ok = savePage(app, folder, prefix + QStringLiteral("cashguard_devices")) && ok;
    if (!page)
        return false;

    // The tile of the ready device, the first by name.
    QWidget* tile = page->tiles().isEmpty() ? nullptr : page->tiles().constFirst();
    // The first two buttons are looked up on the page, the other three on the first tile, since
    // they belong to a single device.
    const struct {
        QWidget* owner;
        const char* button;
        const char* name;
    } dialogs[] = {
        {page, "cashGuardConfigButton", "cashguard_config_dialog"},
        {page, "cashGuardCreateButton", "cashguard_create_dialog"},
        {tile, "cashGuardTileEdit", "cashguard_edit_dialog"},
        {tile, "cashGuardTileTest", "cashguard_test_dialog"},
        {tile, "cashGuardTileDelete", "cashguard_delete_dialog"},
    };
    for (const auto& dialog : dialogs) {
        click(dialog.owner, QString::fromLatin1(dialog.button));
        // The search starts at the page for tile dialogs too, because it covers all levels below
        // it.
        ok = saveDialog(app, openDialog(page), folder, prefix + QString::fromLatin1(dialog.name)) && ok;
    }
    return ok;
}

// The customer display page while a display (a plain socket here) is connected to the service.
bool renderCustomerDisplay(vn_vedavodo::AppWidget& app, const QDir& folder, const QString& prefix) {
    vn_vedavodo::CustomerDisplayService& display = Globals::instance()->customerDisplayService();
    // The server may still be listening from an earlier call; it is started only if it is not.
    if (!display.isListening() && !display.startServer()) {
        std::printf("FAILED %s: the display server does not listen\n",
                    qPrintable(prefix + QStringLiteral("customerDisplayConfig_connected")));
        return false;
    }
    app.openRoute(AppRoute::customerDisplayConfig);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, display.serverPort());
    // Waits for the service's own view of the link, as the client can be connected before the
    // service has taken note of it.
    bool ok = waitFor([&display] { return display.isConnected(); });
    if (!ok)
        std::printf("FAILED %s: no display connected\n",
                    qPrintable(prefix + QStringLiteral("customerDisplayConfig_connected")));
    ok = savePage(app, folder, prefix + QStringLiteral("customerDisplayConfig_connected")) && ok;
    client.disconnectFromHost();
    // Lets the service notice the end of the link before the next pages are drawn. The outcome
    // does not count towards the result.
    waitFor([&display] { return !display.isConnected(); });
    return ok;
}

} // namespace

bool renderCashGuardPages(vn_vedavodo::AppWidget& app, const QDir& folder, const QString& prefix) {
    // Both results are taken before they are combined, so a failure in the first part does not
    // skip the second.
    const bool cashGuard = renderCashGuard(app, folder, prefix);
    const bool display = renderCustomerDisplay(app, folder, prefix);
    return cashGuard && display;
}

} // namespace render_pages
