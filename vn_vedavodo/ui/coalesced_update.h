#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vn_vedavodo {

// Runs an update at most once per frame, however often it is asked for. A service can notify
// thousands of changes in one turn of the event loop (a terminal that floods status messages);
// a window that redrew on each would hold up everything else the event loop serves, the POS
// calls among them. Every request only marks the update as due; the update runs once, on the
// next turn of the event loop or, when it ran less than a frame ago, once that frame is over.
// The update reads the state as it is then, so the last change is never lost.
//
// Belongs to `owner`: it stops with it.
class CoalescedUpdate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CoalescedUpdate)

public:
    static constexpr std::chrono::milliseconds frame{16};

    CoalescedUpdate(QObject* owner, std::function<void()> update, std::chrono::milliseconds interval = frame);

    // Every emission of `signal` asks for the update (the signal's arguments are not used).
    template <typename Sender, typename Signal> CoalescedUpdate& follow(const Sender* sender, Signal signal) {
        connect(sender, signal, this, &CoalescedUpdate::request);
        return *this;
    }

    // Marks the update as due; nothing more while it is due already.
    void request();
    // Runs a due update now (a page that is shown again, a test).
    void flush();
    [[nodiscard]] bool due() const { return _timer.isActive(); }
    // How often the update has run.
    [[nodiscard]] int runs() const { return _runs; }

private:
    void _run();

    std::function<void()> _update;
    std::chrono::milliseconds _interval;
    QTimer _timer;
    QElapsedTimer _sinceLastRun;
    int _runs = 0;
};

} // namespace vn_vedavodo
