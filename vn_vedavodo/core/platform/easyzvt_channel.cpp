/*
 * Installs the callback through which the vn_easyzvt library reaches the app's method channels:
 * each call is forwarded to the channel it names, and the outcome is reduced to a single QVariant.
 */
#include "core/platform/easyzvt_channel.h"

#include "core/platform/method_channel.h"
#include "vn_easyzvt/easyzvt.h"

namespace vn_vedavodo {

void connectVnEasyzvtToMethodChannels() {
    vn_easyzvt::VnEasyzvt::setMethodInvoker([](const QString& channel, const QString& method,
                                               const QVariant& arguments, QObject* context,
                                               std::function<void(const QVariant&)> answer) {
        // The answer callback is moved into the inner lambda so that it outlives this call if the
        // result comes later. An invalid QVariant stands for failure, so the receiver cannot tell
        // it from a success that carried an invalid value.
        MethodChannel(channel).invokeMethod(method, arguments, context,
                                            [answer = std::move(answer)](const MethodCallResult& result) {
                                                // An error or a method nobody handles counts as no answer.
                                                answer(result.ok() ? result.value : QVariant());
                                            });
    });
}

} // namespace vn_vedavodo
