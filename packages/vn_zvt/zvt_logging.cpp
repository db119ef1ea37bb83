/*
 * Defines the two categories once, under the names that logging rules filter by.
 */
#include "vn_zvt/zvt_logging.h"

namespace vn_zvt {

Q_LOGGING_CATEGORY(lcZvt, "vn.zvt")
Q_LOGGING_CATEGORY(lcZvtTrace, "vn.zvt.trace")

} // namespace vn_zvt
