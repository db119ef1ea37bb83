// The desktop launcher: creates the application and its window, starts the services.
#include "core/app/single_instance.h"
#include "core/app_start.h"
#include "core/globals.h"
#include "core/logging/log_categories.h"
#include "core/logging/log_file.h"
#include "core/storage/json_file_store.h"
#include "first_frame_reporter.h"
#include "platform_version_plugin.h"
#include "ui/app.h"
#include "ui/app_wiring.h"
#include "vn_version/version.h"

#include <QApplication>
#include <QProcessEnvironment>

namespace {

// Without a display (a server, a CI machine) the app still runs: the window is drawn off
// screen and the POS interface works as usual.
void chooseOffscreenWithoutDisplay() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    const auto env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) && env.value(QStringLiteral("DISPLAY")).isEmpty() &&
        env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

} // namespace

int main(int argc, char** argv) {
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnolt"));
    QApplication::setApplicationName(QStringLiteral("VarnoltStoreApp"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnolt Store App"));
    QApplication::setApplicationVersion(QStringLiteral(VN_VERSION));
    vn_vedavodo::installLogFile();

    // A second start (autostart and a double-click) must not take over the files of the app that
    // runs: it decides before any service or store exists, and hands over to the running window.
    vn_vedavodo::SingleInstance instance(vn_vedavodo::JsonFileStore::documentsDirectory());
    if (instance.claim() == vn_vedavodo::SingleInstance::Claim::another) {
        qCInfo(lcSingleInstance).noquote()
            << "main(): another instance runs for this data folder; asking it to come to the front";
        if (instance.askToComeToFront())
            qCInfo(lcSingleInstance).noquote() << "main(): the running instance came to the front; exiting";
        else
            qCWarning(lcSingleInstance).noquote()
                << "main(): the running instance did not answer; exiting without touching its files";
        return 0;
    }

    // The platform side answers the library's method channels before anything asks them.
    vn_easyzvt_plugin::registerPlatformVersionPlugin();
    const vn_vedavodo::AppStartup startup = vn_vedavodo::startApp();
    vn_vedavodo::Globals& globals = *vn_vedavodo::Globals::instance();
    vn_vedavodo::AppWidget window(globals.autostartService());
    vn_vedavodo::wireAppWidget(window, globals);
    QObject::connect(&instance, &vn_vedavodo::SingleInstance::comeToFrontRequested, &window,
                     [&window] { vn_vedavodo::bringToFront(window); });
    FirstFrameReporter firstFrame(&window);
    window.show();
    return QApplication::exec();
}
