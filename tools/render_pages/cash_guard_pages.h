#pragma once

#include <QDir>
#include <QString>

namespace vn_vedavodo {
class AppWidget;
}

namespace render_pages {

// Draws the CashGuard page against a CashGuard simulator on 127.0.0.1 (two devices, one ready
// with the amounts of a finished payment, one logged out), each of its dialogs, and the customer
// display page with a display connected, into `folder`, each file name starting with `prefix`.
// The window must be wired to the registry. The simulator lives as long as the window, so later
// calls (another language) find the same scene. Returns whether every file was written.
bool renderCashGuardPages(vn_vedavodo::AppWidget& app, const QDir& folder, const QString& prefix);

} // namespace render_pages
