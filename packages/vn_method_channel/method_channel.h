#pragma once

// Named method channels between the application library and the app's native side: each channel
// has at most one handler; a call is answered once, later on the event loop.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace vn_method_channel {

// The answer to one method call.
struct MethodCallResult {
    enum class Status { Success, Error, NotImplemented };
    Status status = Status::NotImplemented;
    QVariant value; // the answer of a successful call; invalid for "nothing"
    QString errorCode;
    QString errorMessage;

    [[nodiscard]] static MethodCallResult success(const QVariant& value = QVariant());
    [[nodiscard]] static MethodCallResult error(const QString& code, const QString& message = QString());
    [[nodiscard]] static MethodCallResult notImplemented();
    [[nodiscard]] bool ok() const { return status == Status::Success; }
};

class MethodChannel final {
public:
    // Answers a call. Only the first answer counts; a handler that drops it unanswered makes the
    // call end with the error "no_answer".
    using Result = std::function<void(const MethodCallResult&)>;
    using Handler =
        std::function<void(const QString& method, const QVariant& arguments, const Result& result)>;
    using Callback = std::function<void(const MethodCallResult&)>;

    explicit MethodChannel(QString name);

    [[nodiscard]] const QString& name() const { return _name; }

    // Makes `handler` the channel's handler, replacing an earlier one; an empty handler removes it.
    void setMethodCallHandler(Handler handler) const;
    [[nodiscard]] bool hasMethodCallHandler() const;

    // Calls `method` on the channel's handler. `callback` runs exactly once, later on the event
    // loop, unless `context` is destroyed first; without a handler the answer is "not implemented".
    void invokeMethod(const QString& method, const QVariant& arguments, QObject* context,
                      Callback callback) const;

private:
    QString _name;
};

} // namespace vn_method_channel
