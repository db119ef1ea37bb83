/*
 * Keeps the settings as a JSON object in memory and brings the file up to date behind it. The
 * constructor loads the file once; after that, reads are served from memory alone. `set` changes
 * memory at once, queues a promise and schedules `_writeNow`, which writes the whole object and
 * completes the promises gathered so far. `_reportWrite` publishes the outcome and schedules
 * another attempt after a failure. Delivery depends on a running event loop, since both kinds of
 * write start from a timer.
 */
#include "vn_storage_repository/preferences_store.h"

#include "vn_storage_repository/stored_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

namespace vn_storage_repository {

Q_LOGGING_CATEGORY(lcPreferences, "PreferencesStore")

PreferencesStore::PreferencesStore(const QString& filePath, QObject* parent)
    : QObject(parent)
    , _filePath(filePath.isEmpty() ? defaultFilePath() : filePath) {
    _load();
}

QString PreferencesStore::defaultFilePath() {
    // This location depends on the application's name, so that must be set before a store is
    // opened with an empty path.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

void PreferencesStore::_load() {
    stored_file::ReadResult read = stored_file::readObject(_filePath);
    using Kind = stored_file::ReadResult::Kind;
    switch (read.kind) {
    // A missing file is the normal first start: no problem is reported, and the first write
    // creates it.
    case Kind::missing:
        return;
    case Kind::object:
        _values = std::move(read.object);
        return;
    case Kind::unreadable:
        // Never replace what could not be read: this run keeps its settings in memory only.
        _setProblem(QStringLiteral("cannot be read (") + read.reason +
                    QStringLiteral("); settings are kept in memory only"));
        qCCritical(lcPreferences).noquote() << "_load(): cannot read" << _filePath << "-" << read.reason
                                            << "; changes will not be written to it";
        return;
    case Kind::notAnObject:
        break;
    }
    // Keep what cannot be read for support and start with defaults.
    QString aside;
    QString error;
    // Once the damaged file is out of the way the store stays writable, and the next write creates
    // a fresh file under the old path.
    if (stored_file::moveAside(_filePath, &aside, &error)) {
        qCCritical(lcPreferences).noquote() << "_load(): preferences file" << _filePath
                                            << read.reason + QLatin1Char(';') << "moved it to" << aside;
        return;
    }
    _setProblem(read.reason + QStringLiteral(" and could not be moved aside (") + error +
                QStringLiteral("); settings are kept in memory only"));
    qCCritical(lcPreferences).noquote()
        << "_load(): preferences file" << _filePath << read.reason + QLatin1Char(';')
        << "could not move it aside -" << error << "; changes will not be written to it";
}

void PreferencesStore::_setProblem(const QString& problem) {
    // Nothing resets this flag, so it holds for the life of the store. It is set during
    // construction, before anyone can connect to the signal; owners must also ask `problem()`.
    _readOnly = true;
    _problem = problem;
    emit problemChanged(_problem);
}

// The pointer leads into `_values`, so use it before the next `set`, which may overwrite the value
// it shows.
const vn_json::Json* PreferencesStore::find(const QString& key) const {
    const auto it = _values.find(key.toStdString());
    return it == _values.end() ? nullptr : &*it;
}

QFuture<bool> PreferencesStore::set(const QString& key, vn_json::Json value) {
    _values[key.toStdString()] = std::move(value);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    _waiting.push_back(std::move(promise));
    // Three calls in one turn of the event loop start one timer and share one write and its
    // result. The flag is also set while a retry is pending, so a new value then waits for that
    // retry.
    if (!_writeScheduled) {
        _writeScheduled = true;
        QTimer::singleShot(0, this, &PreferencesStore::_writeNow);
    }
    return future;
}

void PreferencesStore::_writeNow() {
    // Clear the flag and take the promises before writing: a slot of `problemChanged` may call
    // `set`, which must then schedule a write of its own.
    _writeScheduled = false;
    const auto waiting = std::exchange(_waiting, {});
    bool ok = false;
    if (_readOnly) {
        qCWarning(lcPreferences).noquote()
            << "_writeNow(): not writing" << _filePath << "because it could not be read at start";
    } else if (!QDir().mkpath(QFileInfo(_filePath).absolutePath())) {
        _reportWrite(QStringLiteral("cannot create its folder"));
    } else {
        // Invalid UTF-8 is replaced, as the default handling would throw here and leave the
        // promises without a result.
        const std::string text = _values.dump(2, ' ', false, vn_json::Json::error_handler_t::replace);
        QString error;
        ok = stored_file::writeAtomically(
            _filePath, QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
        _reportWrite(ok ? QString() : error);
    }
    // Callers learn the result of this attempt alone: after false, a later retry may still write
    // their value.
    for (const auto& promise : waiting) {
        promise->addResult(ok);
        promise->finish();
    }
}

void PreferencesStore::_reportWrite(const QString& error) {
    if (error.isEmpty()) {
        if (!_problem.isEmpty()) {
            qCInfo(lcPreferences).noquote() << "_reportWrite(): wrote" << _filePath << "again";
            _problem.clear();
            emit problemChanged(_problem);
        }
        _retryDelay = initialRetryDelay;
        return;
    }
    qCWarning(lcPreferences).noquote() << "_reportWrite(): cannot write" << _filePath << "-" << error;
    _problem = QStringLiteral("cannot be written (") + error + QLatin1Char(')');
    emit problemChanged(_problem);
    // The file is behind the settings in memory: write again by itself, with a growing pause.
    if (!_writeScheduled) {
        _writeScheduled = true;
        QTimer::singleShot(_retryDelay, this, &PreferencesStore::_writeNow);
        // The pauses run 1, 2, 4, 8, 16 and then 30 seconds, since 32 is capped; a successful
        // write starts again at 1.
        _retryDelay = std::min(_retryDelay * 2, maxRetryDelay);
    }
}

} // namespace vn_storage_repository
