#pragma once

#include "vn_json/vn_json_encodable.h"

#include <QByteArray>
#include <QString>

#include <functional>

// How the app's own files are read and written: one JSON object per file, replaced atomically,
// and a file that cannot be read is kept for support instead of being overwritten.
namespace vn_storage_repository::stored_file {

// What reading a stored file found.
struct ReadResult {
    enum class Kind {
        missing,    // no file yet
        object,     // `object` holds the file's JSON object
        unreadable, // the file exists but could not be opened; `reason` says why
        notAnObject // read, but empty, not JSON, not an object or nested too deeply; `reason` says which
    };
    Kind kind = Kind::missing;
    vn_json::Json object = vn_json::Json::object();
    QString reason;
};

// Reads `path` as one JSON object. A 0-byte file is not an empty object: a write that never
// reached the disk leaves one behind, so it counts as not readable. So does a value nested
// deeper than any record of the app, which would overflow the stack when it is copied or written.
[[nodiscard]] ReadResult readObject(const QString& path);

// Writes `bytes` to `path` atomically: a temporary file beside it, every write checked (no
// buffer that could hide a full disk), flushed to disk, renamed over the old file. On any
// failure the old file stays as it was, and `error` says why.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes `bytes` as a new file in `directory` under the first of `candidateName(1)`,
// `candidateName(2)`, … that does not exist yet; never replaces a file. Gives the chosen name
// in `chosenName`. Written and flushed completely before the name appears.
bool writeNewFile(const QString& directory, const std::function<QString(int)>& candidateName,
                  const QByteArray& bytes, QString* chosenName, QString* error = nullptr);

// Moves an unreadable file aside to "<path>.unreadable-yyyy-MM-dd-HH-mm-ss-zzz" (with "-2", "-3", …
// when that name is taken), never replacing anything. Gives the new path, or why it failed.
bool moveAside(const QString& path, QString* asidePath, QString* error = nullptr);

} // namespace vn_storage_repository::stored_file
