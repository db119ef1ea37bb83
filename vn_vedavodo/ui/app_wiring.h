#pragma once

namespace vn_vedavodo {

class AppWidget;
class Globals;

// Connects the window to the registry's services: the pages of every route, the facts of the
// information page, and the language and autostart news for the customer display.
void wireAppWidget(AppWidget& app, Globals& globals);

} // namespace vn_vedavodo
