/*
 * Reads the process's soft and hard descriptor limits and sets the soft one to the hard one,
 * capped on macOS. The outcome is returned as a value and logged; a failure is reported in the
 * result rather than thrown, so the caller can go on with the old limit. On platforms other than
 * Unix the result keeps its defaults, with supported and ok both false.
 */
#include "core/open_files_limit.h"

#include "core/logging/log_categories.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_MACOS
#include <climits>
#endif
#endif

namespace vn_vedavodo {

namespace {
#ifdef Q_OS_UNIX
// RLIM_INFINITY is a marker, not a count, so it is mapped to -1 before the cast; an ordinary value
// such as 1024 passes through unchanged.
long long asNumber(rlim_t value) {
    return value == RLIM_INFINITY ? -1 : static_cast<long long>(value);
}
#endif
} // namespace

OpenFilesLimit raiseOpenFilesLimit() {
    OpenFilesLimit result;
#ifdef Q_OS_UNIX
    result.supported = true;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // errno is turned into text before the logging call, which could overwrite it.
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        qCWarning(lcGlobals).noquote()
            << QStringLiteral("raiseOpenFilesLimit(): cannot read the open-files limit: ") + result.error;
        return result;
    }
    result.before = asNumber(limit.rlim_cur);
    rlim_t target = limit.rlim_max;
#ifdef Q_OS_MACOS
    // macOS refuses a soft limit above OPEN_MAX even when the hard limit is unlimited.
    if (target == RLIM_INFINITY || target > static_cast<rlim_t>(OPEN_MAX))
        target = static_cast<rlim_t>(OPEN_MAX);
#endif
    // An unlimited soft limit is left alone even when the target is finite, as after the macOS
    // cap, because setting the target would then lower it.
    if (limit.rlim_cur == target || (limit.rlim_cur == RLIM_INFINITY)) {
        result.ok = true;
        result.after = result.before;
        qCInfo(lcGlobals).noquote()
            << QStringLiteral(
                   "raiseOpenFilesLimit(): the open-files limit is %1 already (the highest allowed)")
                   .arg(result.after < 0 ? QStringLiteral("unlimited") : QString::number(result.after));
        return result;
    }
    // The copy keeps rlim_max as it was read, so only the soft limit changes; an unprivileged
    // process could not raise a lowered hard limit again. With soft 1024 and hard 4096 the result
    // is before 1024, after 4096.
    rlimit raised = limit;
    raised.rlim_cur = target;
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        result.after = result.before;
        qCWarning(lcGlobals).noquote()
            << QStringLiteral("raiseOpenFilesLimit(): cannot raise the open-files limit from %1 to %2: %3")
                   .arg(result.before)
                   .arg(asNumber(target))
                   .arg(result.error);
        return result;
    }
    result.ok = true;
    result.after = asNumber(target);
    qCInfo(lcGlobals).noquote() << QStringLiteral(
                                       "raiseOpenFilesLimit(): open-files limit raised from %1 to %2")
                                       .arg(result.before)
                                       .arg(result.after < 0 ? QStringLiteral("unlimited")
                                                             : QString::number(result.after));
#else
    qCDebug(lcGlobals).noquote() << "raiseOpenFilesLimit(): no open-files limit to raise on this platform";
#endif
    return result;
}

} // namespace vn_vedavodo
