#include "terminal_pages.h"

#include "core/globals.h"
#include "ui/app.h"
#include "ui/pages/easyzvt_config.h"
#include "ui/pages/terminals_widget.h"
#include "ui/widgets/editable_textfield.h"
#include "ui/widgets/terminal_dialogs.h"
#include "ui/widgets/terminal_list_tile_widget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>

using vn_vedavodo::AppRoute;
using vn_vedavodo::EcTerminal;
using vn_vedavodo::Globals;

namespace render_pages {

namespace {

void settle() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool write(const QPixmap& picture, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool savePage(QWidget& window, const QDir& folder, const QString& name) {
    settle();
    return write(window.grab(), folder, name);
}

// The window dimmed, with the open dialog drawn in its middle; then the dialog is closed.
bool saveDialog(QWidget& window, const QDir& folder, const QString& name) {
    settle();
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        std::printf("FAILED %s: no dialog open\n", qPrintable(name));
        return false;
    }
    dialog->adjustSize();
    settle();
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 0x60));
    const QPixmap shown = dialog->grab();
    const QSize size = shown.deviceIndependentSize().toSize();
    painter.drawPixmap((window.width() - size.width()) / 2, (window.height() - size.height()) / 2, shown);
    painter.end();
    dialog->reject();
    settle();
    return write(picture, folder, name);
}

void click(QWidget* root, const QString& buttonName) {
    if (auto* button = root ? root->findChild<QPushButton*>(buttonName) : nullptr)
        button->click();
    settle();
}

void storeSampleTerminals() {
    auto& terminals = Globals::instance()->ecTerminalService();
    if (terminals.hasTerminals())
        return;
    EcTerminal lan = vn_vedavodo::EcTerminalService::createNewTerminal(QStringLiteral("Kasse Eingang"));
    lan.ip = QStringLiteral("192.168.1.20");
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
    ok = savePage(app, folder, prefix + QStringLiteral("terminals_empty")) && ok;

    click(app.currentPage(), QStringLiteral("terminalsCreateButton"));
    ok = saveDialog(app, folder, prefix + QStringLiteral("terminals_create_dialog")) && ok;
    click(app.currentPage(), QStringLiteral("terminalsPortButton"));
    ok = saveDialog(app, folder, prefix + QStringLiteral("terminals_port_dialog")) && ok;

    storeSampleTerminals();
    app.openRoute(AppRoute::terminals);
    ok = savePage(app, folder, prefix + QStringLiteral("terminals_list")) && ok;
    auto* page = qobject_cast<vn_vedavodo::TerminalsWidget*>(app.currentPage());
    QWidget* tile =
        page && !page->tiles().isEmpty() ? static_cast<QWidget*>(page->tiles().constFirst()) : nullptr;
    for (const auto& [button, name] :
         {std::pair{QStringLiteral("terminalTileEdit"), QStringLiteral("terminals_edit_dialog")},
          std::pair{QStringLiteral("terminalTileTest"), QStringLiteral("terminals_test_dialog")},
          std::pair{QStringLiteral("terminalTileDelete"), QStringLiteral("terminals_delete_dialog")}}) {
        click(tile, button);
        ok = saveDialog(app, folder, prefix + name) && ok;
    }

    app.openRoute(AppRoute::easyzvtconf);
    ok = savePage(app, folder, prefix + QStringLiteral("easyzvt_input")) && ok;
    if (auto* tabs = app.currentPage()->findChild<QTabWidget*>(QStringLiteral("easyzvtTabs")))
        tabs->setCurrentIndex(1);
    ok = savePage(app, folder, prefix + QStringLiteral("easyzvt_output")) && ok;
    app.openRoute(AppRoute::easyzvtconf);
    click(app.currentPage(), QStringLiteral("easyzvtStartButton"));
    ok = savePage(app, folder, prefix + QStringLiteral("easyzvt_active")) && ok;
    click(app.currentPage(), QStringLiteral("easyzvtCancelButton"));
    return ok;
}

} // namespace render_pages
