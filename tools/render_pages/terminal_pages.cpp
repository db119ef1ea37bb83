/*
 * Walks the app through the terminals page and the easyZVT page and saves a picture of each state.
 * The order matters: stored terminals are deleted for the empty page, the create and port dialogs
 * follow, and then two samples are stored for the list and the tile dialogs. Each dialog is opened
 * by a click, found as the active modal widget and rejected by saveDialog before the next click.
 */
#include "terminal_pages.h"

#include "render_support.h"

#include "core/globals.h"
#include "ui/app.h"
#include "ui/pages/easyzvt_config.h"
#include "ui/pages/terminals_widget.h"
#include "ui/widgets/editable_textfield.h"
#include "ui/widgets/terminal_dialogs.h"
#include "ui/widgets/terminal_list_tile_widget.h"

#include <QApplication>
#include <QDialog>
#include <QTabWidget>

using vn_vedavodo::AppRoute;
using vn_vedavodo::EcTerminal;
using vn_vedavodo::Globals;

namespace render_pages {

namespace {

// The dialog the last click opened.
QDialog* openDialog() {
    // Null when no modal widget is active or it is not a QDialog; saveDialog then reports the
    // failure.
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

void storeSampleTerminals() {
    auto& terminals = Globals::instance()->ecTerminalService();
    // With a terminal already stored nothing is added, so the samples appear only after the
    // deletion in renderTerminalPages.
    if (terminals.hasTerminals())
        return;
    EcTerminal lan = vn_vedavodo::EcTerminalService::createNewTerminal(QStringLiteral("Kasse Eingang"));
    lan.ip = QStringLiteral("192.168.1.20");
    lan.driver = vn_vedavodo::CardDriver::zvt;
    lan.password = QStringLiteral("123456");
    terminals.saveTerminal(lan);
    EcTerminal serial = vn_vedavodo::EcTerminalService::createNewTerminal(QStringLiteral("Kasse Theke"));
    serial.com = vn_easyzvt::EasyZvtCom::COM;
    serial.kasseNr = 2;
    serial.kasseDruck = true;
    terminals.saveTerminal(serial);
    settle();
}

} // namespace

bool renderTerminalPages(vn_vedavodo::AppWidget& app, const QDir& folder, const QString& prefix) {
    bool ok = true;
    auto& terminals = Globals::instance()->ecTerminalService();
    for (const EcTerminal& terminal : terminals.allTerminals())
        terminals.deleteTerminal(terminal);
    app.openRoute(AppRoute::terminals);
    // The save stands left of && so that it runs even after an earlier failure; one failed picture
    // does not stop the rest.
    ok = savePage(app, folder, prefix + QStringLiteral("terminals_empty")) && ok;

    click(app.currentPage(), QStringLiteral("terminalsCreateButton"));
    ok = saveDialog(app, openDialog(), folder, prefix + QStringLiteral("terminals_create_dialog")) && ok;
    click(app.currentPage(), QStringLiteral("terminalsPortButton"));
    ok = saveDialog(app, openDialog(), folder, prefix + QStringLiteral("terminals_port_dialog")) && ok;

    storeSampleTerminals();
    app.openRoute(AppRoute::terminals);
    ok = savePage(app, folder, prefix + QStringLiteral("terminals_list")) && ok;
    auto* page = qobject_cast<vn_vedavodo::TerminalsWidget*>(app.currentPage());
    QWidget* tile =
        page && !page->tiles().isEmpty() ? static_cast<QWidget*>(page->tiles().constFirst()) : nullptr;
    // The test dialog of the ZVT terminal, which also checks the connection and closes the day.
    QWidget* zvtTile = tile;
    // There is no break, so the last tile with a real terminal wins; without one the first tile
    // stays chosen.
    for (vn_vedavodo::TerminalListTileWidget* candidate : page ? page->tiles() : decltype(page->tiles()){}) {
        if (candidate->terminal().isReal())
            zvtTile = candidate;
    }
    for (const auto& [button, name] :
         {std::pair{QStringLiteral("terminalTileEdit"), QStringLiteral("terminals_edit_dialog")},
          std::pair{QStringLiteral("terminalTileTest"), QStringLiteral("terminals_test_dialog")},
          std::pair{QStringLiteral("terminalTileDelete"), QStringLiteral("terminals_delete_dialog")}}) {
        // A null tile makes the click do nothing, and the dialog then counts as failed.
        click(button == QStringLiteral("terminalTileTest") ? zvtTile : tile, button);
        ok = saveDialog(app, openDialog(), folder, prefix + name) && ok;
    }

    app.openRoute(AppRoute::easyzvtconf);
    ok = savePage(app, folder, prefix + QStringLiteral("easyzvt_input")) && ok;
    if (auto* tabs = app.currentPage()->findChild<QTabWidget*>(QStringLiteral("easyzvtTabs")))
        tabs->setCurrentIndex(1);
    ok = savePage(app, folder, prefix + QStringLiteral("easyzvt_output")) && ok;
    app.openRoute(AppRoute::easyzvtconf);
    click(app.currentPage(), QStringLiteral("easyzvtStartButton"));
    ok = savePage(app, folder, prefix + QStringLiteral("easyzvt_active")) && ok;
    // Cancelled only after the active state has been saved.
    click(app.currentPage(), QStringLiteral("easyzvtCancelButton"));
    return ok;
}

} // namespace render_pages
