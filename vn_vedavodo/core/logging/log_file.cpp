#include "core/logging/log_file.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <spdlog/sinks/rotating_file_sink.h>

#include <cstdio>
#include <memory>

namespace vn_vedavodo {

namespace {
constexpr std::size_t maxFileBytes = 5 * 1024 * 1024;
constexpr std::size_t keptFiles = 3;

std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> sink;
QString path;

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
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                            levelText(type) + ' ' + (context.category ? context.category : "default") + ": " +
                            message.toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    if (sink) {
        try {
            spdlog::details::log_msg record(
                spdlog::string_view_t(), spdlog::level::info,
                spdlog::string_view_t(line.constData(), static_cast<std::size_t>(line.size())));
            sink->log(record);
            sink->flush(); // a line must survive a crash that follows it
        } catch (const std::exception& error) {
            std::fprintf(stderr, "log file: %s\n", error.what());
        }
    }
}
} // namespace

QString installLogFile(const QString& directory) {
    const QString folder =
        directory.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs")
            : directory;
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/varnolt-store-app.log");
    try {
        sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.toStdString(), maxFileBytes,
                                                                      keptFiles);
        sink->set_pattern("%v");
        path = file;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "log file: cannot open %s: %s\n", qPrintable(file), error.what());
        sink.reset();
        path.clear();
    }
    qInstallMessageHandler(handleMessage);
    return path;
}

QString logFilePath() {
    return path;
}

} // namespace vn_vedavodo
