#pragma once

// The start-up benchmark's signal (bench/startup.sh): with the hidden option
// "--bench-first-frame" a program prints "first-frame <steady clock ns>" once the first paint of
// its window has been drawn and handed to the window system, then quits. The launcher and the
// benchmark's minimal window use the same reporter, so both are measured the same way.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

class FirstFrameReporter final : public QObject {
    Q_DISABLE_COPY_MOVE(FirstFrameReporter)

public:
    // Watches `window` only when the program was started with "--bench-first-frame".
    explicit FirstFrameReporter(const QWidget* window)
        : _window(window) {
        if (QApplication::arguments().contains(QStringLiteral("--bench-first-frame")))
            QCoreApplication::instance()->installEventFilter(this);
    }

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
