#include "core/platform/method_channel.h"
#include "platform_version_plugin.h"
#include "test_support.h"
#include "vn_easyzvt/easyzvt.h"

#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

TEST(PlatformVersionPlugin, answersThePlatformVersionAndRefusesOtherMethods) {
    vn_easyzvt_plugin::registerPlatformVersionPlugin();
    const vn_vedavodo::MethodChannel channel(QStringLiteral("vn_easyzvt"));
    QObject context;
    std::optional<vn_vedavodo::MethodCallResult> version;
    std::optional<vn_vedavodo::MethodCallResult> other;
    channel.invokeMethod(QStringLiteral("getPlatformVersion"), {}, &context,
                         [&](const vn_vedavodo::MethodCallResult& r) { version = r; });
    channel.invokeMethod(QStringLiteral("getBatteryLevel"), {}, &context,
                         [&](const vn_vedavodo::MethodCallResult& r) { other = r; });
    ASSERT_TRUE(vn::test::waitUntil([&] { return version && other; }));
    ASSERT_TRUE(version->ok());
    EXPECT_EQ(version->value.toString(), QSysInfo::prettyProductName());
    EXPECT_FALSE(version->value.toString().isEmpty());
    EXPECT_EQ(other->status, vn_vedavodo::MethodCallResult::Status::NotImplemented);
}

} // namespace
