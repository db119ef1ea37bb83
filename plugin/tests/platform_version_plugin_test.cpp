/*
 * Registers the plugin, sends one known and one unknown method name over its channel, and checks
 * both answers once they have arrived through callbacks.
 */
#include "platform_version_plugin.h"
#include "test_support.h"
#include "vn_method_channel/method_channel.h"

#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

TEST(PlatformVersionPlugin, answersThePlatformVersionAndRefusesOtherMethods) {
    vn_easyzvt_plugin::registerPlatformVersionPlugin();
    const vn_method_channel::MethodChannel channel(QStringLiteral("vn_easyzvt"));
    QObject context;
    std::optional<vn_method_channel::MethodCallResult> version;
    std::optional<vn_method_channel::MethodCallResult> other;
    channel.invokeMethod(QStringLiteral("getPlatformVersion"), {}, &context,
                         [&](const vn_method_channel::MethodCallResult& r) { version = r; });
    // The plugin answers only "getPlatformVersion", so any other name would do here.
    channel.invokeMethod(QStringLiteral("getBatteryLevel"), {}, &context,
                         [&](const vn_method_channel::MethodCallResult& r) { other = r; });
    // Both optionals must be filled before they are dereferenced below; on a timeout the assertion
    // leaves the test first.
    ASSERT_TRUE(vn::test::waitUntil([&] { return version && other; }));
    ASSERT_TRUE(version->ok());
    EXPECT_EQ(version->value.toString(), QSysInfo::prettyProductName());
    // Two empty strings would also pass the comparison above.
    EXPECT_FALSE(version->value.toString().isEmpty());
    EXPECT_EQ(other->status, vn_method_channel::MethodCallResult::Status::NotImplemented);
}

} // namespace
