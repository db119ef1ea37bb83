#pragma once

#include <QString>

#include <cstddef>

namespace vn_vedavodo {

// How large the log files grow before they rotate, and how many earlier files are kept.
struct LogFileSizes {
    std::size_t mainBytes = 5 * 1024 * 1024;
    std::size_t mainKept = 3;
    // The transactions' own file: lines of the transaction service only, kept far longer.
    std::size_t transactionBytes = 10 * 1024 * 1024;
    std::size_t transactionKept = 20;
};

// The category whose lines also go to the transactions' own file.
inline constexpr const char* transactionLogCategory = "TransactionService";
inline constexpr const char* transactionLogFileName = "transactions.log";

// Sends every log line to standard error and to a size-bounded rotating file in the app's
// data folder, where staff and support can find it. The lines about transactions (start, final
// status, booking, recovery) also go to "transactions.log" beside it, which rotates on its own,
// so a flood of other lines cannot push an earlier payment out of the log. Returns the main
// file's path (empty when the file cannot be opened; standard error still gets every line).
QString installLogFile(const QString& directory = QString(), const LogFileSizes& sizes = LogFileSizes());

// `text` with its control characters written as escapes ("\n", "\u001b"): whatever a request
// carries (ids, device names, bodies) stays on its own line and cannot forge another.
QString escapedForLog(const QString& text);
// The path of the log file in use, or empty.
QString logFilePath();
// The path of the transactions' log file in use, or empty.
QString transactionLogFilePath();

} // namespace vn_vedavodo
