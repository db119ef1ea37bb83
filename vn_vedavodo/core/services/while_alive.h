#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <optional>

namespace vn_vedavodo {

// Awaits `future` in a coroutine of `context`. It gives nothing when `context` was destroyed
// meanwhile, or when the future was cancelled (its service went away): the coroutine then ends
// without touching either. The coroutine is always resumed, so that it never stays suspended.
template <typename T> class WhileAlive {
public:
    WhileAlive(QObject* context, const QFuture<T>& future)
        : _context(context)
        , _future(future) {}

    bool await_ready() const { return _future.isFinished(); }
    void await_suspend(std::coroutine_handle<> coroutine) {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, coroutine] {
            watcher->deleteLater();
            coroutine.resume();
        });
        watcher->setFuture(_future);
    }
    std::optional<T> await_resume() const {
        if (!_context || _future.isCanceled() || _future.resultCount() == 0)
            return std::nullopt;
        return _future.result();
    }

private:
    QPointer<QObject> _context;
    QFuture<T> _future;
};

// Pass a named future: GCC 12 destroys the temporaries of a co_await expression twice.
template <typename T> WhileAlive<T> whileAlive(QObject* context, const QFuture<T>& future) {
    return WhileAlive<T>(context, future);
}

} // namespace vn_vedavodo
