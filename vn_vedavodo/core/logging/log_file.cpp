/*
 * Sends Qt's log messages to stderr and to rotating files. installLogFile() opens a main and a
 * transaction sink, keeps them in file-level variables and then installs handleMessage(), which
 * builds one line per message and passes it to writeTo(). Messages of the transaction category go
 * to both files. A file that cannot be opened leaves its sink null and its path empty, while the
 * other outputs carry on.
 */
#include "core/logging/log_file.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <spdlog/sinks/rotating_file_sink.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace vn_vedavodo {

namespace {
using Sink = std::shared_ptr<spdlog::sinks::rotating_file_sink_mt>;

Sink sink;
QString path;
Sink transactionSink;
QString transactionPath;

void writeTo(const Sink& target, const QByteArray& line) {
    if (!target)
        return;
    // Exceptions stop here so that a failed write does not escape into the code that logged the
    // message. The error goes directly to stderr, because Qt logging is what led here.
    try {
        spdlog::details::log_msg record(
            spdlog::string_view_t(), spdlog::level::info,
            spdlog::string_view_t(line.constData(), static_cast<std::size_t>(line.size())));
        target->log(record);
        target->flush(); // a line must survive a crash that follows it
    } catch (const std::exception& error) {
        std::fprintf(stderr, "log file: %s\n", error.what());
    }
}

Sink openSink(const QString& file, std::size_t bytes, std::size_t kept) {
    try {
        auto opened = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.toStdString(), bytes, kept);
        // Writes the text alone, since handleMessage() has already put time, level and category
        // into the line.
        opened->set_pattern("%v");
        return opened;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "log file: cannot open %s: %s\n", qPrintable(file), error.what());
        return nullptr;
    }
}

// Control characters, and the Unicode line and paragraph separators, that could start a forged
// line in the log or hide part of one.
bool isLineBreaking(QChar c) {
    const char16_t code = c.unicode();
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || code == 0x2028 || code == 0x2029;
}

const char* levelText(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // After the timestamp a line reads like "warning Globals: text". Escaping the message keeps it
    // on one line, whatever it contains.
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                            levelText(type) + ' ' + (context.category ? context.category : "default") + ": " +
                            escapedForLog(message).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    writeTo(sink, line);
    // Compares the text, not the pointers, as equal names may lie at different addresses.
    if (context.category != nullptr && std::strcmp(context.category, transactionLogCategory) == 0)
        writeTo(transactionSink, line);
}
} // namespace

QString escapedForLog(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && !isLineBreaking(text[first]))
        ++first;
    // Text with nothing to escape, the usual case, is returned without building a new string.
    if (first == text.size())
        return text;
    QString escaped = text.left(first);
    escaped.reserve(text.size() + 16);
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            if (isLineBreaking(c))
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

QString installLogFile(const QString& directory, const LogFileSizes& sizes) {
    const QString folder =
        directory.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs")
            : directory;
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/varnolt-store-app.log");
    sink = openSink(file, sizes.mainBytes, sizes.mainKept);
    path = sink ? file : QString();
    const QString transactions = folder + QLatin1Char('/') + QLatin1String(transactionLogFileName);
    transactionSink = openSink(transactions, sizes.transactionBytes, sizes.transactionKept);
    transactionPath = transactionSink ? transactions : QString();
    // Installed after the sinks are set, so the first message handled already reaches the files.
    // It is installed even if neither opened, and stderr still gets the lines.
    qInstallMessageHandler(handleMessage);
    return path;
}

// Empty until installLogFile() has run, and also when the main file could not be opened.
QString logFilePath() {
    return path;
}

QString transactionLogFilePath() {
    return transactionPath;
}

} // namespace vn_vedavodo
