/*
 * Routes the method calls of `VnEasyzvt` through the method channels and hands back a plain value,
 * where an invalid one stands for failure.
 */
#include "vn_method_channel/easyzvt_channel.h"

#include "vn_easyzvt/easyzvt.h"
#include "vn_method_channel/method_channel.h"

namespace vn_method_channel {

void connectVnEasyzvtToMethodChannels() {
    vn_easyzvt::VnEasyzvt::setMethodInvoker([](const QString& channel, const QString& method,
                                               const QVariant& arguments, QObject* context,
                                               std::function<void(const QVariant&)> answer) {
        // The temporary channel may end with this statement: it holds just a name, and
        // `invokeMethod` looks the handler up in the shared registry.
        MethodChannel(channel).invokeMethod(method, arguments, context,
                                            [answer = std::move(answer)](const MethodCallResult& result) {
                                                // An error or a method nobody handles counts as no answer.
                                                answer(result.ok() ? result.value : QVariant());
                                            });
    });
}

} // namespace vn_method_channel
