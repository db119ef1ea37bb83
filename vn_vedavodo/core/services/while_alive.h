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
    WhileAlive(QObject* context, QFuture<T> future)
        : _context(context)
        , _future(std::move(future)) {}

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

template <typename T> WhileAlive<T> whileAlive(QObject* context, QFuture<T> future) {
    return WhileAlive<T>(context, std::move(future));
}

} // namespace vn_vedavodo
