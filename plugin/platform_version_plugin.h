#pragma once

#include <QString>

namespace vn_easyzvt_plugin {

// "macOS " and the system's version text on macOS; elsewhere the operating system's own
// description (on Linux the distribution's name and version).
QString platformVersion();

// Makes the plugin answer the method channel "vn_easyzvt": "getPlatformVersion" with
// `platformVersion()`, any other method with "not implemented".
void registerPlatformVersionPlugin();

} // namespace vn_easyzvt_plugin
