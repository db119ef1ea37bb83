/*
 * Reads one JSON object from disk on a first turn of the event loop and later replaces the file
 * from worker threads. The constructor queues `_open()`, which fills `_data`, decides whether the
 * file may be written and then emits `ready()`, so callers wait through `whenReady()` before they
 * use `data()`. After that `_readFailed` governs writing: once it is set, `writeText()` refuses at
 * once; otherwise a worker gets its own copy of the bytes and `done` runs back on the store's
 * thread. Nothing here orders two writes, so a caller starts the next one after `done` of the
 * last.
 */
#include "core/storage/json_file_store.h"

#include "core/logging/log_categories.h"
#include "vn_storage_repository/stored_file.h"

#include <QDir>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>

namespace vn_vedavodo {

namespace stored_file = vn_storage_repository::stored_file;

JsonFileStore::JsonFileStore(const QString& fileName, const QString& directory, QObject* parent)
    : QObject(parent)
    , _fileName(fileName)
    , _directory(directory.isEmpty() ? documentsDirectory() : directory) {
    // Readiness comes later, as with any file store: nothing that waits for it can run
    // before the code that created the store has finished.
    QTimer::singleShot(0, this, &JsonFileStore::_open);
}

QString JsonFileStore::documentsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString JsonFileStore::filePath() const {
    return _directory + QLatin1Char('/') + _fileName;
}

void JsonFileStore::whenReady(std::function<void()> callback) {
    if (_ready) {
        callback();
        return;
    }
    // The connection ends after one emission, so a callback runs once; with the store as context
    // it is dropped if the store goes first.
    connect(this, &JsonFileStore::ready, this, std::move(callback), Qt::SingleShotConnection);
}

void JsonFileStore::_open() {
    if (_directory.isEmpty()) {
        _readFailed = true;
        _readProblem = QStringLiteral("the platform does not tell a documents folder");
        qCCritical(lcElementStorageManager).noquote()
            << "_open(): the platform does not tell a documents folder; not supported. File" << _fileName
            << "is kept in memory only";
    } else {
        // The folder has to exist before a missing file can be created in it.
        QDir().mkpath(_directory);
        stored_file::ReadResult read = stored_file::readObject(filePath());
        using Kind = stored_file::ReadResult::Kind;
        switch (read.kind) {
        // A failure here leaves `_readFailed` unset: there was nothing to lose, so later writes
        // still try this path.
        case Kind::missing: {
            QString error;
            if (!stored_file::writeAtomically(filePath(), QByteArrayLiteral("{}"), &error))
                qCCritical(lcElementStorageManager).noquote()
                    << "_open(): cannot create file" << filePath() << "-" << error;
            break;
        }
        case Kind::object:
            _data = std::move(read.object);
            break;
        case Kind::unreadable:
            // Never replace what could not be read: this run keeps its changes in memory only.
            _readFailed = true;
            _readProblem = QStringLiteral("cannot be read (") + read.reason + QLatin1Char(')');
            qCCritical(lcElementStorageManager).noquote()
                << "_open(): cannot read file" << filePath() << "-" << read.reason
                << "; changes will not be written to it";
            break;
        case Kind::notAnObject:
            moveAside(read.reason);
            break;
        }
    }
    // Reached after failures too, so nobody waits forever. The flag is set before the signal, so a
    // callback that calls `whenReady()` again is served at once.
    _ready = true;
    emit ready();
}

void JsonFileStore::moveAside(const QString& reason) {
    QString aside;
    QString error;
    // Both outcomes start empty. After a successful move `_readFailed` stays as it was, and the
    // next write creates a new file at the old path.
    _data = vn_json::Json::object();
    if (stored_file::moveAside(filePath(), &aside, &error)) {
        qCCritical(lcElementStorageManager).noquote()
            << "moveAside(): file" << filePath() << reason + QLatin1Char(';') << "moved it to" << aside
            << "and starting empty";
        return;
    }
    // The file stays where it is and is never written: the installer's data is not lost.
    _readFailed = true;
    _readProblem = reason + QStringLiteral(" and could not be moved aside (") + error + QLatin1Char(')');
    qCCritical(lcElementStorageManager).noquote()
        << "moveAside(): file" << filePath() << reason + QLatin1Char(';') << "could not move it aside -"
        << error << "; starting empty, changes will not be written to it";
}

void JsonFileStore::write(Done done) {
    writeText(vn_json::dumpJson(_data), std::move(done));
}

void JsonFileStore::writeText(std::string text, Done done) {
    if (_readFailed) {
        qCCritical(lcElementStorageManager).noquote()
            << "writeText(): not writing file" << filePath() << "because it could not be read at start";
        // `done` runs here before `writeText()` returns, while the worker path calls it later from
        // the event loop; callers must cope with both.
        done(false, _readProblem);
        return;
    }
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString path = filePath();
    // If the store is destroyed during a write, the watcher goes with it and `done` is never
    // called. The worker still finishes, because it uses its own `path` and `bytes` and not the
    // store.
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, path, done = std::move(done)] {
        const QString error = watcher->result();
        watcher->deleteLater();
        if (!error.isEmpty())
            qCCritical(lcElementStorageManager).noquote()
                << "writeText(): cannot write file" << path << "-" << error;
        done(error.isEmpty(), error);
    });
    watcher->setFuture(QtConcurrent::run([path, bytes = std::move(bytes)] {
        QString error;
        // An empty string means success to the watcher, so a failure without a text must be given
        // one.
        if (!stored_file::writeAtomically(path, bytes, &error) && error.isEmpty())
            error = QStringLiteral("unknown error");
        return error;
    }));
}

} // namespace vn_vedavodo
