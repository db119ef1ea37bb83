#pragma once

// The package's logging categories: "vn.zvt" for what a session does (start, time-outs, lost
// connections, odd messages), "vn.zvt.trace" for every APDU in both directions while a session
// has its trace switched on. Card numbers and passwords never reach either (see apdu_trace.h).

#include <QLoggingCategory>

namespace vn_zvt {

Q_DECLARE_LOGGING_CATEGORY(lcZvt)
Q_DECLARE_LOGGING_CATEGORY(lcZvtTrace)

} // namespace vn_zvt
