#pragma once

#include <QLoggingCategory>

// One logging category per logger name; a line's text starts with "operation(): ".
Q_DECLARE_LOGGING_CATEGORY(lcElementStorageManager)
Q_DECLARE_LOGGING_CATEGORY(lcGlobals)
