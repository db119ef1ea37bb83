// The desktop launcher: creates the application and its window, starts the services.
#include "core/app_start.h"
#include "core/globals.h"
#include "core/logging/log_file.h"
#include "platform_version_plugin.h"
#include "ui/app.h"
#include "ui/app_wiring.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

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

// The start-up benchmark's signal (bench/startup.sh): with the hidden option
// "--bench-first-frame" the launcher prints "first-frame <steady clock ns>" once the first paint
// of the window has been drawn and handed to the window system, then quits. Without the option
// nothing is installed.
class FirstFrameReporter final : public QObject {
    Q_DISABLE_COPY_MOVE(FirstFrameReporter)

public:
    explicit FirstFrameReporter(const QWidget* window)
        : _window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == _window) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The paint that sent this event is flushed before the event loop runs the timer.
            QTimer::singleShot(0, this, [] {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
                std::printf("first-frame %lld\n", static_cast<long long>(ns.count()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    const QWidget* _window;
};

} // namespace

int main(int argc, char** argv) {
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnolt"));
    QApplication::setApplicationName(QStringLiteral("VarnoltStoreApp"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnolt Store App"));
    QApplication::setApplicationVersion(QStringLiteral("1.2.5"));
    vn_vedavodo::installLogFile();

    // The platform side answers the library's method channels before anything asks them.
    vn_easyzvt_plugin::registerPlatformVersionPlugin();
    const vn_vedavodo::AppStartup startup = vn_vedavodo::startApp();
    vn_vedavodo::Globals& globals = *vn_vedavodo::Globals::instance();
    vn_vedavodo::AppWidget window(globals.autostartService());
    vn_vedavodo::wireAppWidget(window, globals);
    FirstFrameReporter firstFrame(&window);
    if (QApplication::arguments().contains(QStringLiteral("--bench-first-frame")))
        app.installEventFilter(&firstFrame);
    window.show();
    return QApplication::exec();
}
