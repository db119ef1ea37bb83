#pragma once

#include <QLoggingCategory>

// The logger of CashGuardService; a line's text starts with "operation(): ".
Q_DECLARE_LOGGING_CATEGORY(lcCashGuardService)
