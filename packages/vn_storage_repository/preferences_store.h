#pragma once

#include "vn_json/vn_json_encodable.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <memory>
#include <vector>

namespace vn_storage_repository {

// The per-user preferences store: typed values by key in one JSON object file in the
// configuration folder. Values are held in memory; writes are gathered until the event loop
// runs again and then written in one atomic replacement of the file.
class PreferencesStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferencesStore)

public:
    // Opens the store at `filePath`; an empty path means the standard per-user location.
    explicit PreferencesStore(const QString& filePath = QString(), QObject* parent = nullptr);

    [[nodiscard]] static QString defaultFilePath();
    [[nodiscard]] QString filePath() const { return _filePath; }

    [[nodiscard]] const vn_json::Json* find(const QString& key) const;
    QFuture<bool> set(const QString& key, vn_json::Json value);

private:
    void _load();
    void _writeNow();

    QString _filePath;
    vn_json::Json _values = vn_json::Json::object();
    std::vector<std::shared_ptr<QPromise<bool>>> _waiting;
    bool _writeScheduled = false;
};

} // namespace vn_storage_repository
