#pragma once

class QWidget;

namespace vn_vedavodo {

class AppWidget;
class Globals;

// Connects the window to the registry's services: the pages of every route, the facts of the
// information page, and the language and autostart news for the customer display.
void wireAppWidget(AppWidget& app, Globals& globals);

// Shows the window in front of the others, also when it was minimized or hidden.
void bringToFront(QWidget& window);

} // namespace vn_vedavodo
