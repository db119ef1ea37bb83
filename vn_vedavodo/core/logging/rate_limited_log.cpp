/*
 * A single-shot timer is both the clock and the state here: while it runs, hits only raise a
 * counter, and when it is stopped the next hit is written straight away and starts it. At expiry a
 * non-zero count becomes one summary line and the timer starts again, so a lasting flood keeps
 * giving summaries until one period passes without hits. Expiry needs a running event loop on the
 * thread that created the object.
 */
#include "core/logging/rate_limited_log.h"

#include <QTimer>

namespace vn_vedavodo {

RateLimitedLog::RateLimitedLog(Category category, QtMsgType level, QString text,
                               std::chrono::milliseconds period)
    : _category(category)
    , _level(level)
    , _text(std::move(text))
    , _period(period)
    , _timer(new QTimer) {
    _timer->setSingleShot(true);
    QObject::connect(_timer, &QTimer::timeout, _timer, [this] { _periodOver(); });
}

RateLimitedLog::~RateLimitedLog() {
    // What was counted but not yet told is told now rather than lost.
    if (_pending > 0)
        _periodOver();
    // _periodOver() may just have restarted the timer; deleting it also ends the connection, so
    // the lambda cannot run on a destroyed object.
    delete _timer;
}

bool RateLimitedLog::counting() const {
    return _timer->isActive();
}

// The detail of a hit that is only counted is dropped; the later summary carries the base text
// alone.
void RateLimitedLog::hit(const QString& detail) {
    if (_timer->isActive()) {
        ++_pending;
        return;
    }
    _write(detail.isEmpty() ? _text : _text + detail);
    _timer->start(_period);
}

void RateLimitedLog::_periodOver() {
    if (_pending == 0)
        return; // a quiet period: the next occurrence is logged at once again
    const QString span = _period == std::chrono::seconds(1)
                             ? QStringLiteral("second")
                             : QString::number(_period.count()) + QStringLiteral(" ms");
    // The arg() calls bind to the literal, not to the whole line, so a percent sign inside _text
    // stays untouched. With 12 pending and a period of 500 ms the suffix is "(12 in the last 500
    // ms)".
    _write(_text + QStringLiteral(" (%1 in the last %2)").arg(_pending).arg(span));
    _pending = 0;
    _timer->start(_period);
}

void RateLimitedLog::_write(const QString& line) const {
    switch (_level) {
    case QtDebugMsg:
        qCDebug(_category).noquote() << line;
        break;
    case QtInfoMsg:
        qCInfo(_category).noquote() << line;
        break;
    case QtCriticalMsg:
    // Written as critical, because a message at Qt's fatal level would end the process.
    case QtFatalMsg:
        qCCritical(_category).noquote() << line;
        break;
    case QtWarningMsg:
        qCWarning(_category).noquote() << line;
        break;
    }
}

} // namespace vn_vedavodo
