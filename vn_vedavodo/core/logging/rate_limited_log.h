#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <chrono>

class QTimer;

namespace vn_vedavodo {

// One kind of log line that may come in floods (a connection refused, an idle connection
// closed): the first occurrence is logged at once, further ones within the period are only
// counted, and when the period is over one line gives their number ("… (1234 in the last
// second)"). So the kind writes at most one line per period, however often it happens, and
// cannot push older lines out of the rotating log. Lives on the thread that calls `hit()`.
class RateLimitedLog final {
    Q_DISABLE_COPY_MOVE(RateLimitedLog)

public:
    using Category = const QLoggingCategory& (*)();

    // `text` is the line, with its "operation(): " prefix; `level` one of QtDebugMsg,
    // QtInfoMsg, QtWarningMsg, QtCriticalMsg.
    RateLimitedLog(Category category, QtMsgType level, QString text,
                   std::chrono::milliseconds period = std::chrono::seconds(1));
    ~RateLimitedLog();

    // One more occurrence; `detail` (optional) is appended to the line when it is logged at once.
    void hit(const QString& detail = QString());

    // Within a period: a further occurrence is counted, not logged at once.
    [[nodiscard]] bool counting() const;
    // Occurrences counted since the last line, not yet logged.
    [[nodiscard]] qint64 pending() const { return _pending; }

private:
    void _write(const QString& line) const;
    void _periodOver();

    Category _category;
    QtMsgType _level;
    QString _text;
    std::chrono::milliseconds _period;
    qint64 _pending = 0;
    QTimer* _timer;
};

} // namespace vn_vedavodo
