/*
 * Answers getPlatformVersion on the vn_easyzvt channel with the operating system's name and
 * version, and any other method with notImplemented.
 */
#include "platform_version_plugin.h"

#include "vn_method_channel/method_channel.h"

#include <QSysInfo>

namespace vn_easyzvt_plugin {

QString platformVersion() {
#ifdef Q_OS_MACOS
    // productVersion() is the bare number, such as 14.4, so the name goes in front.
    return QStringLiteral("macOS ") + QSysInfo::productVersion();
#else
    return QSysInfo::prettyProductName();
#endif
}

void registerPlatformVersionPlugin() {
    // The handler captures nothing, so it depends on no object's lifetime.
    vn_method_channel::MethodChannel(QStringLiteral("vn_easyzvt"))
        .setMethodCallHandler([](const QString& method, const QVariant&,
                                 const vn_method_channel::MethodChannel::Result& result) {
            if (method == QLatin1String("getPlatformVersion"))
                result(vn_method_channel::MethodCallResult::success(platformVersion()));
            else
                result(vn_method_channel::MethodCallResult::notImplemented());
        });
}

} // namespace vn_easyzvt_plugin
