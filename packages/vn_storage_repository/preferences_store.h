#pragma once

#include "vn_json/vn_json_encodable.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace vn_storage_repository {

// The per-user preferences store: typed values by key in one JSON object file in the
// configuration folder. Values are held in memory; writes are gathered until the event loop
// runs again and then written in one atomic replacement of the file. A file that cannot be
// read is moved aside; when even that fails it is left alone and never written.
class PreferencesStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferencesStore)

public:
    // Opens the store at `filePath`; an empty path means the standard per-user location.
    static constexpr std::chrono::milliseconds initialRetryDelay{1000};
    static constexpr std::chrono::milliseconds maxRetryDelay{30000};

    explicit PreferencesStore(const QString& filePath = QString(), QObject* parent = nullptr);

    [[nodiscard]] static QString defaultFilePath();
    [[nodiscard]] QString filePath() const { return _filePath; }

    [[nodiscard]] const vn_json::Json* find(const QString& key) const;
    QFuture<bool> set(const QString& key, vn_json::Json value);

    // Why the file does not hold the settings in memory (could not be read at start, or the
    // last write failed), or empty while it does.
    [[nodiscard]] QString problem() const { return _problem; }

signals:
    void problemChanged(const QString& problem);

private:
    void _load();
    void _setProblem(const QString& problem);
    void _writeNow();
    void _reportWrite(const QString& error);

    QString _filePath;
    vn_json::Json _values = vn_json::Json::object();
    std::vector<std::shared_ptr<QPromise<bool>>> _waiting;
    bool _writeScheduled = false;
    // The file could not be read at start: it is never written, so nothing in it is lost.
    bool _readOnly = false;
    QString _problem;
    std::chrono::milliseconds _retryDelay = initialRetryDelay;
};

} // namespace vn_storage_repository
