#pragma once

// Helpers of the keychain tests: wait for a secure-store answer, collect log lines, and search
// the test's home folder for a secret written in the clear.

#include "core/security/secure_store.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>

#include <optional>
#include <utility>

namespace vn::test {

template <typename Operation> std::optional<vn_vedavodo::SecureStoreResult> await(Operation operation) {
    QObject context;
    std::optional<vn_vedavodo::SecureStoreResult> answer;
    operation(&context, [&answer](const vn_vedavodo::SecureStoreResult& result) { answer = result; });
    if (!waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(20)))
        return std::nullopt;
    return answer;
}

// Collects the log lines of one scope as "category: text".
class LogLines final {
public:
    LogLines() {
        current() = this;
        _previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    [[nodiscard]] const QStringList& lines() const { return _lines; }
    [[nodiscard]] QString joined() const { return _lines.join(QLatin1Char('\n')); }

private:
    static LogLines*& current() {
        static LogLines* lines = nullptr;
        return lines;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (LogLines* lines = current())
            lines->_lines.append(QString::fromLatin1(context.category ? context.category : "default") +
                                 QStringLiteral(": ") + text);
    }

    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};

// Files below the test's home folder that contain `secret`.
inline QStringList filesContaining(const QByteArray& secret) {
    QStringList found;
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found.append(file.fileName());
    }
    return found;
}

} // namespace vn::test
