#include "vn_method_channel/method_channel.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vn_method_channel {

namespace {

// The registry: one handler per channel name, for the whole process.
QHash<QString, MethodChannel::Handler>& handlers() {
    static QHash<QString, MethodChannel::Handler> registered;
    return registered;
}

// Delivers one answer to the caller on the event loop; the first answer wins. Dropped without an
// answer, it answers with an error so that no caller waits forever.
class PendingCall final {
public:
    PendingCall(QObject* context, MethodChannel::Callback callback)
        : _context(context)
        , _hadContext(context != nullptr)
        , _callback(std::move(callback)) {}
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    ~PendingCall() {
        if (_callback)
            answer(MethodCallResult::error(QStringLiteral("no_answer"),
                                           QStringLiteral("the handler gave no answer")));
    }

    void answer(const MethodCallResult& result) {
        if (!_callback)
            return;
        MethodChannel::Callback callback = std::move(_callback);
        _callback = nullptr;
        if (_hadContext && !_context)
            return;
        QObject* receiver = _context ? _context.data() : QCoreApplication::instance();
        QTimer::singleShot(0, receiver, [callback = std::move(callback), result] { callback(result); });
    }

private:
    QPointer<QObject> _context;
    bool _hadContext;
    MethodChannel::Callback _callback;
};

} // namespace

MethodCallResult MethodCallResult::success(const QVariant& value) {
    return {Status::Success, value, {}, {}};
}

MethodCallResult MethodCallResult::error(const QString& code, const QString& message) {
    return {Status::Error, {}, code, message};
}

MethodCallResult MethodCallResult::notImplemented() {
    return {Status::NotImplemented, {}, {}, {}};
}

MethodChannel::MethodChannel(QString name)
    : _name(std::move(name)) {}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (handler)
        handlers().insert(_name, std::move(handler));
    else
        handlers().remove(_name);
}

bool MethodChannel::hasMethodCallHandler() const {
    return handlers().contains(_name);
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments, QObject* context,
                                 Callback callback) const {
    auto call = std::make_shared<PendingCall>(context, std::move(callback));
    // Copy the handler: it may replace itself while it runs.
    const Handler handler = handlers().value(_name);
    if (!handler) {
        call->answer(MethodCallResult::notImplemented());
        return;
    }
    handler(method, arguments, [call](const MethodCallResult& result) { call->answer(result); });
}

} // namespace vn_method_channel
