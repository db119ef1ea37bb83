#include "ui/coalesced_update.h"

#include <algorithm>

namespace vn_vedavodo {

CoalescedUpdate::CoalescedUpdate(QObject* owner, std::function<void()> update,
                                 std::chrono::milliseconds interval)
    : QObject(owner)
    , _update(std::move(update))
    , _interval(interval) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &CoalescedUpdate::_run);
}

void CoalescedUpdate::request() {
    if (_timer.isActive())
        return;
    // Right away (on the next turn) after a quiet spell; else when the frame of the last run ends.
    const qint64 wait =
        _sinceLastRun.isValid() ? std::max<qint64>(0, _interval.count() - _sinceLastRun.elapsed()) : 0;
    _timer.start(static_cast<int>(wait));
}

void CoalescedUpdate::flush() {
    if (!_timer.isActive())
        return;
    _timer.stop();
    _run();
}

void CoalescedUpdate::_run() {
    _sinceLastRun.start();
    ++_runs;
    if (_update)
        _update();
}

} // namespace vn_vedavodo
