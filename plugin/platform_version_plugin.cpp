#include "platform_version_plugin.h"

#include "core/platform/method_channel.h"

#include <QSysInfo>

namespace vn_easyzvt_plugin {

QString platformVersion() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macOS ") + QSysInfo::productVersion();
#else
    return QSysInfo::prettyProductName();
#endif
}

void registerPlatformVersionPlugin() {
    vn_vedavodo::MethodChannel(QStringLiteral("vn_easyzvt"))
        .setMethodCallHandler(
            [](const QString& method, const QVariant&, const vn_vedavodo::MethodChannel::Result& result) {
                if (method == QLatin1String("getPlatformVersion"))
                    result(vn_vedavodo::MethodCallResult::success(platformVersion()));
                else
                    result(vn_vedavodo::MethodCallResult::notImplemented());
            });
}

} // namespace vn_easyzvt_plugin
