// A hand measurement, not a test: the app as the launcher starts it (its files under $HOME),
// whose transaction service notifies bursts of changes as a terminal flooding status messages
// makes it do. Measure the POS meanwhile, e.g.
//   while sleep 0.2; do curl -s -o /dev/null -w '%{time_total}\n' -X POST
//   http://127.0.0.1:3060/x/server_status; done
// With --direct the dashboard is built on every change, as it was before it followed changes
// at most once per frame.
//
//   dashboard_flood_probe [--burst 10000] [--bursts 3] [--every-ms 3000] [--direct]
#include "core/app_start.h"
#include "core/globals.h"
#include "core/services/transaction_service.h"
#include "platform_version_plugin.h"
#include "ui/app.h"
#include "ui/app_wiring.h"
#include "ui/pages/dashboard_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnolt"));
    QApplication::setApplicationName(QStringLiteral("VarnoltStoreApp"));
    const QStringList args = QApplication::arguments();
    const auto option = [&args](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
    };
    const int burst = option("--burst", 10000);
    const int bursts = option("--bursts", 3);
    const int every = option("--every-ms", 3000);
    const bool direct = args.contains(QStringLiteral("--direct"));

    vn_easyzvt_plugin::registerPlatformVersionPlugin();
    const vn_vedavodo::AppStartup startup = vn_vedavodo::startApp();
    vn_vedavodo::Globals& globals = *vn_vedavodo::Globals::instance();
    vn_vedavodo::AppWidget window(globals.autostartService());
    vn_vedavodo::wireAppWidget(window, globals);
    window.show();
    vn_vedavodo::TransactionService& service = globals.transactionService();
    if (direct)
        QObject::connect(&service, &vn_vedavodo::TransactionService::changed, &window, [&window] {
            if (auto* dashboard = window.findChild<vn_vedavodo::DashboardWidget*>())
                dashboard->rebuild();
        });

    int done = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        if (done == bursts) {
            QApplication::quit();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        for (int index = 0; index < burst; ++index)
            emit service.changed();
        ++done;
        const auto* dashboard = window.findChild<vn_vedavodo::DashboardWidget*>();
        std::fprintf(stderr, "burst %d: %d changes in %lld ms, %zu transactions, dashboard built %d times\n",
                     done, burst, static_cast<long long>(clock.elapsed()),
                     static_cast<std::size_t>(service.allTransactions().size()),
                     dashboard ? dashboard->builds() : -1);
    });
    timer.start(every);
    return QApplication::exec();
}
