#pragma once

#include <QString>

namespace vn_vedavodo {

// Sends every log line to standard error and to a size-bounded rotating file in the app's
// data folder, where staff and support can find it. Returns the file's path (empty when the
// file cannot be opened; standard error still gets every line).
QString installLogFile(const QString& directory = QString());

// `text` with its control characters written as escapes ("\n", "\u001b"): whatever a request
// carries (ids, device names, bodies) stays on its own line and cannot forge another.
QString escapedForLog(const QString& text);
// The path of the log file in use, or empty.
QString logFilePath();

} // namespace vn_vedavodo
