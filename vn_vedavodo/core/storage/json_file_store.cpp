#include "core/storage/json_file_store.h"

#include "core/logging/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>

namespace vn_vedavodo {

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
    connect(this, &JsonFileStore::ready, this, std::move(callback), Qt::SingleShotConnection);
}

void JsonFileStore::_open() {
    if (_directory.isEmpty()) {
        qCCritical(lcElementStorageManager).noquote()
            << "open(): the platform does not tell a documents folder; not supported. File" << _fileName
            << "is kept in memory only";
    } else {
        QDir().mkpath(_directory);
        QFile file(filePath());
        if (!file.exists()) {
            QString error;
            if (!writeAtomically(filePath(), QByteArrayLiteral("{}"), &error))
                qCCritical(lcElementStorageManager).noquote()
                    << "open(): cannot create file" << filePath() << "-" << error;
        } else if (!file.open(QIODevice::ReadOnly)) {
            // Never replace what could not be read: this run keeps its changes in memory only.
            _readFailed = true;
            qCCritical(lcElementStorageManager).noquote()
                << "open(): cannot read file" << filePath() << "-" << file.errorString()
                << "; changes will not be written to it";
        } else {
            const QByteArray bytes = file.readAll();
            file.close();
            auto parsed = vn_json::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
            if (bytes.trimmed().isEmpty())
                parsed = vn_json::Json::object();
            if (parsed.is_object())
                _data = std::move(parsed);
            else
                moveAside(QStringLiteral("is not a JSON object"));
        }
    }
    _ready = true;
    emit ready();
}

void JsonFileStore::moveAside(const QString& reason) {
    const QString aside = filePath() + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss-zzz"));
    const bool moved = QFile::rename(filePath(), aside);
    qCCritical(lcElementStorageManager).noquote()
        << "open(): file" << filePath() << reason + QLatin1Char(';')
        << (moved
                ? QStringLiteral("moved it to ") + aside + QStringLiteral(" and starting empty")
                : QStringLiteral("could not move it aside to ") + aside + QStringLiteral("; starting empty"));
    _data = vn_json::Json::object();
}

bool JsonFileStore::writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error != nullptr)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void JsonFileStore::write(std::function<void(bool)> done) {
    writeText(vn_json::dumpJson(_data), std::move(done));
}

void JsonFileStore::writeText(std::string text, std::function<void(bool)> done) {
    if (_directory.isEmpty() || _readFailed) {
        qCCritical(lcElementStorageManager).noquote()
            << "write(): not writing file" << filePath() << "because it could not be read at start";
        done(false);
        return;
    }
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString path = filePath();
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, path, done = std::move(done)] {
        const QString error = watcher->result();
        watcher->deleteLater();
        if (!error.isEmpty())
            qCCritical(lcElementStorageManager).noquote()
                << "write(): cannot write file" << path << "-" << error;
        done(error.isEmpty());
    });
    watcher->setFuture(QtConcurrent::run([path, bytes = std::move(bytes)] {
        QString error;
        if (!writeAtomically(path, bytes, &error) && error.isEmpty())
            error = QStringLiteral("unknown error");
        return error;
    }));
}

} // namespace vn_vedavodo
