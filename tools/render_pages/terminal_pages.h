#pragma once

#include <QDir>
#include <QString>

namespace vn_vedavodo {
class AppWidget;
}

namespace render_pages {

// Draws the terminals page (empty and with terminals), its dialogs and the easyZVT page (both
// tabs, idle and active) into `folder`, each file name starting with `prefix`. The window
// must be wired to the registry. Returns whether every file was written.
bool renderTerminalPages(vn_vedavodo::AppWidget& app, const QDir& folder, const QString& prefix);

} // namespace render_pages
