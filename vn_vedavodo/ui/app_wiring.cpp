/*
 * Hands the registry's services to the window as references and callbacks, and forwards the
 * window's change signals to the customer display. The callbacks look their service up when they
 * run, so a page factory or information source sees the state of that moment, not of the wiring.
 * They capture the registry by reference, which means it has to outlive the window and every later
 * language lookup.
 */
#include "ui/app_wiring.h"

#include "core/globals.h"
#include "core/storage/json_file_store.h"
#include "ui/app.h"
#include "ui/pages/app_information.h"
#include "ui/pages/cash_guard_page_widget.h"
#include "ui/pages/customer_display_config.h"
#include "ui/pages/dashboard_widget.h"
#include "ui/pages/easyzvt_config.h"
#include "ui/pages/terminals_widget.h"
#include "ui/ui_texts.h"

namespace vn_vedavodo {

void wireAppWidget(AppWidget& app, Globals& globals) {
    // Set before the end of this function can build a page, because pages read their texts while
    // they are being built.
    setUiLanguageSource([&globals] { return globals.language(); });
    app.setShellServices({globals.storageRepository(), globals.contextService()});
    app.setTransactions(&globals.transactionService());
    app.setPageFactory(AppRoute::dashboard, [&globals] {
        return new DashboardWidget({globals.easyzvt(), globals.httpService(), globals.ecTerminalService(),
                                    globals.customerDisplayService(), globals.transactionService(),
                                    globals.cashGuardService(), globals.storageHealth(),
                                    globals.storageRepository()});
    });
    // The initialisers match the members of AppInformationSources by position. Neighbours with the
    // same signature, such as the autostart entry and the data folder, could be swapped without
    // the compiler noticing.
    app.setInformationSources({[&globals] { return globals.easyzvt().isEasyZvt(); },
                               [&globals] { return globals.httpService().isListening(); },
                               [&globals] { return globals.httpService().theLink(); },
                               [&app](std::function<void(const QString&)> answer) {
                                   // Unlike its neighbours this source returns nothing: it passes
                                   // the answer callback on, and the result arrives through that.
                                   vn_easyzvt::VnEasyzvt::platformVersion(&app, std::move(answer));
                               },
                               [&globals] { return globals.autostartService().entryLocation(); },
                               [] { return JsonFileStore::documentsDirectory(); },
                               [&globals] { return globals.httpService().port(); }});
    app.setPageFactory(AppRoute::cashguard, [&globals] {
        return new CashGuardPageWidget(
            {globals.cashGuardService(), globals.httpService(), globals.transactionService()});
    });
    app.setPageFactory(AppRoute::customerDisplayConfig, [&globals] {
        return new CustomerDisplayConfig(
            {globals.customerDisplayService(), globals.idGenerator(), globals.httpService()});
    });
    app.setPageFactory(AppRoute::terminals, [&globals] {
        return new TerminalsWidget(
            {globals.ecTerminalService(), globals.transactionService(), globals.httpService()});
    });
    app.setPageFactory(AppRoute::easyzvtconf, [&globals] { return new EasyZvtConfig({globals.easyzvt()}); });
    CustomerDisplayService& display = globals.customerDisplayService();
    // With the display as context object, Qt drops the connection when either side is destroyed,
    // so the captured reference is not used afterwards. Wire a window only once: a second call
    // would connect again and send each change twice.
    QObject::connect(
        &app, &AppWidget::languageChanged, &display,
        [&display](rodezer_ododod::AppLanguage language, bool) { display.sendLanguageChange(language); });
    QObject::connect(
        &app, &AppWidget::autostartChanged, &display,
        [&display](rodezer_ododod::AppLanguage, bool autostart) { display.sendAutostartChange(autostart); });
    // A window already shown opened its first page without services: it is built again with them.
    if (app.currentPage() != nullptr)
        app.openRoute(app.currentRoute());
}

void bringToFront(QWidget& window) {
    // show() alone would leave a minimized window minimized, while showNormal() on any other
    // window would undo a maximized state.
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    // Raising changes the stacking order and activating asks for keyboard focus; neither makes a
    // hidden window visible, so both follow the show.
    window.raise();
    window.activateWindow();
}

} // namespace vn_vedavodo
