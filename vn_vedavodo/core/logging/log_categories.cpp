/*
 * Defines Qt logging categories, whose names handleMessage() writes into log lines.
 */
#include "core/logging/log_categories.h"

Q_LOGGING_CATEGORY(lcElementStorageManager, "ElementStorageManager")
Q_LOGGING_CATEGORY(lcGlobals, "Globals")
