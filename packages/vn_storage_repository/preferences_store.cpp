#include "vn_storage_repository/preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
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
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

void PreferencesStore::_load() {
    QFile file(_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPreferences).noquote()
            << "_load(): cannot read" << _filePath << "-" << file.errorString();
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    auto parsed = vn_json::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_object()) {
        _values = std::move(parsed);
        return;
    }
    // Keep what cannot be read for support and start with defaults.
    const QString aside = _filePath + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    const bool moved = QFile::rename(_filePath, aside);
    qCCritical(lcPreferences).noquote()
        << "_load(): preferences file" << _filePath << "is not a JSON object;"
        << (moved ? QStringLiteral("moved it to ") + aside : QStringLiteral("could not move it aside"));
}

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
    if (!_writeScheduled) {
        _writeScheduled = true;
        QTimer::singleShot(0, this, &PreferencesStore::_writeNow);
    }
    return future;
}

void PreferencesStore::_writeNow() {
    _writeScheduled = false;
    const auto waiting = std::exchange(_waiting, {});
    bool ok = QDir().mkpath(QFileInfo(_filePath).absolutePath());
    if (ok) {
        QSaveFile file(_filePath);
        const std::string text = _values.dump(2, ' ', false, vn_json::Json::error_handler_t::replace);
        ok = file.open(QIODevice::WriteOnly) &&
             file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
             file.commit();
        if (!ok)
            qCWarning(lcPreferences).noquote()
                << "_writeNow(): cannot write" << _filePath << "-" << file.errorString();
    } else {
        qCWarning(lcPreferences).noquote() << "_writeNow(): cannot create the folder of" << _filePath;
    }
    for (const auto& promise : waiting) {
        promise->addResult(ok);
        promise->finish();
    }
}

} // namespace vn_storage_repository
