#pragma once

#include "vn_json/vn_json_encodable.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace vn_vedavodo {

// One JSON object mirrored to one file in a folder (by default the user's documents folder).
// The file is read when the event loop first runs; a missing file is created with {}, an
// unreadable one is moved aside under a name that says so and the store starts with {}; one that
// cannot even be moved aside is left alone and never written.
// Writes replace the file atomically (temporary file in the same folder, flushed to disk,
// renamed over the old one) on a worker thread, from bytes taken on the event loop.
class JsonFileStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JsonFileStore)

public:
    explicit JsonFileStore(const QString& fileName, const QString& directory = QString(),
                           QObject* parent = nullptr);

    // The documents folder, or empty when the platform cannot tell it.
    [[nodiscard]] static QString documentsDirectory();

    [[nodiscard]] QString fileName() const { return _fileName; }
    [[nodiscard]] QString filePath() const;
    [[nodiscard]] bool isReady() const { return _ready; }
    // Runs `callback` once the file has been read (at once when it already has).
    void whenReady(std::function<void()> callback);

    [[nodiscard]] vn_json::Json& data() { return _data; }
    // `ok` says whether the file now holds what was written; `error` says why not.
    using Done = std::function<void(bool ok, const QString& error)>;
    // Writes the current object.
    void write(Done done);
    // Writes `text`, which the caller has serialised from the object, in place of dumping it.
    void writeText(std::string text, Done done);

    // Moves the file aside under a name that says it could not be read and carries the time,
    // logs both names with `reason`, and empties the object. The file's bytes are kept as they
    // are; when it cannot be moved, it stays and is never written.
    void moveAside(const QString& reason);

    // Why this run never writes the file (it could not be read or moved aside), else empty.
    [[nodiscard]] QString readProblem() const { return _readProblem; }

signals:
    void ready();

private:
    void _open();

    QString _fileName;
    QString _directory;
    vn_json::Json _data = vn_json::Json::object();
    bool _ready = false;
    bool _readFailed = false;
    QString _readProblem;
};

} // namespace vn_vedavodo
