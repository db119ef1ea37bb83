// The reference for the start-up and memory benchmarks: a Qt Widgets program that only opens an
// empty window of the launcher's size. With "--bench-first-frame" it prints
// "first-frame <steady clock ns>" once its first paint has been handed to the window system and
// quits, as the launcher does; without it, it stays open.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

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
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    FirstFrameReporter firstFrame(&window);
    if (QApplication::arguments().contains(QStringLiteral("--bench-first-frame")))
        app.installEventFilter(&firstFrame);
    window.show();
    return QApplication::exec();
}
