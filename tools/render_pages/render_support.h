#pragma once

#include <QDir>
#include <QString>

#include <functional>

class QDialog;
class QPixmap;
class QWidget;

namespace render_pages {

// Lets posted events and layout requests run out before a picture is taken.
void settle();
// Runs the event loop until `done` holds, for at most ten seconds; gives whether it held.
bool waitFor(const std::function<bool()>& done);
// Saves `picture` as `folder`/`name`.png and says so on standard output.
bool write(const QPixmap& picture, const QDir& folder, const QString& name);
// The window as it is now.
bool savePage(QWidget& window, const QDir& folder, const QString& name);
// The window dimmed, with `dialog` drawn in its middle at the size it opened with; then the
// dialog is rejected. Without a dialog nothing is written and the failure is reported.
bool saveDialog(QWidget& window, QDialog* dialog, const QDir& folder, const QString& name);
// Clicks the push button named `buttonName` below `root`, if there is one.
void click(QWidget* root, const QString& buttonName);

} // namespace render_pages
