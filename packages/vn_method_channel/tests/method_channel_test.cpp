/*
 * Checks the method channels alone and then as the route by which `VnEasyzvt` gets its platform
 * version. The first test sends calls through a helper that runs the event loop until the answer
 * comes; the second does the same around `platformVersion`. Handlers live in a registry shared by
 * the whole process, so each test removes its own at the end.
 */
#include "test_support.h"
#include "vn_easyzvt/easyzvt.h"
#include "vn_method_channel/easyzvt_channel.h"
#include "vn_method_channel/method_channel.h"

#include <gtest/gtest.h>

#include <optional>

using vn_method_channel::MethodCallResult;
using vn_method_channel::MethodChannel;
using Status = MethodCallResult::Status;

namespace {

// Makes one call and returns its answer, or an empty optional if none comes within two seconds.
std::optional<MethodCallResult> call(const MethodChannel& channel, const QString& method, QObject* context) {
    std::optional<MethodCallResult> answer;
    int answers = 0;
    channel.invokeMethod(method, QVariant(), context, [&](const MethodCallResult& result) {
        answer = result;
        ++answers;
    });
    EXPECT_FALSE(answer.has_value()); // never answered inside invokeMethod
    vn::test::waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(2));
    // Keep the event loop running a little longer, so that a wrongly delivered second answer would
    // still be counted.
    vn::test::spinFor(std::chrono::milliseconds(20));
    EXPECT_LE(answers, 1);
    return answer;
}

} // namespace

TEST(easyzvt_method_channel, callsReachTheOneHandlerOfTheirChannel) {
    const MethodChannel channel(QStringLiteral("test_channel"));
    QObject context;
    EXPECT_EQ(call(channel, QStringLiteral("anything"), &context)->status, Status::NotImplemented);

    channel.setMethodCallHandler(
        [](const QString& method, const QVariant&, const MethodChannel::Result& result) {
            if (method == QStringLiteral("echo")) {
                result(MethodCallResult::success(QStringLiteral("pong")));
                // The first answer has already emptied the pending call's callback, so this one
                // finds nothing to run.
                result(MethodCallResult::success(QStringLiteral("second answer is ignored")));
            } else if (method == QStringLiteral("silent")) {
                // drops the result without answering
            } else {
                result(MethodCallResult::notImplemented());
            }
        });
    const auto echo = call(channel, QStringLiteral("echo"), &context);
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->status, Status::Success);
    EXPECT_EQ(echo->value.toString(), QStringLiteral("pong"));
    // Method names are compared with case, so "Echo" falls through to the last branch.
    EXPECT_EQ(call(channel, QStringLiteral("Echo"), &context)->status, Status::NotImplemented);
    EXPECT_EQ(call(channel, QStringLiteral("silent"), &context)->status, Status::Error);
    EXPECT_EQ(call(MethodChannel(QStringLiteral("other_channel")), QStringLiteral("echo"), &context)->status,
              Status::NotImplemented);

    // A caller that is gone gets no answer.
    auto gone = std::make_unique<QObject>();
    bool answered = false;
    channel.invokeMethod(QStringLiteral("echo"), QVariant(), gone.get(),
                         [&](const MethodCallResult&) { answered = true; });
    // The handler has already answered inside `invokeMethod`, but delivery is still queued with
    // this object as receiver; destroying it before the event loop runs cancels the delivery.
    gone.reset();
    vn::test::spinFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(answered);

    channel.setMethodCallHandler({});
    EXPECT_FALSE(channel.hasMethodCallHandler());
}

TEST(easyzvt_method_channel, platformVersionAsksTheNativeSide) {
    // The result stays optional so that no answer at all differs from an empty text: an empty
    // optional is not equal to `QString()` and fails the check.
    const auto platformVersion = [] {
        QObject context;
        std::optional<QString> text;
        vn_easyzvt::VnEasyzvt::platformVersion(&context, [&](const QString& answer) { text = answer; });
        vn::test::waitUntil([&] { return text.has_value(); }, std::chrono::seconds(2));
        return text;
    };
    vn_method_channel::connectVnEasyzvtToMethodChannels();
    const MethodChannel channel(QString::fromLatin1(vn_easyzvt::VnEasyzvt::channelName));

    // Until the native side registers its handler, the text is empty.
    EXPECT_EQ(platformVersion(), QString());

    channel.setMethodCallHandler(
        [](const QString& method, const QVariant&, const MethodChannel::Result& result) {
            if (method == QStringLiteral("getPlatformVersion"))
                result(MethodCallResult::success(QStringLiteral("Linux 6.1")));
            else
                result(MethodCallResult::notImplemented());
        });
    EXPECT_EQ(platformVersion(), QStringLiteral("Linux 6.1"));

    // An error reaches `VnEasyzvt` as an invalid value, which must read as the empty text again.
    channel.setMethodCallHandler([](const QString&, const QVariant&, const MethodChannel::Result& result) {
        result(MethodCallResult::error(QStringLiteral("failed")));
    });
    EXPECT_EQ(platformVersion(), QString());

    channel.setMethodCallHandler({});
    vn_easyzvt::VnEasyzvt::setMethodInvoker({});
}
