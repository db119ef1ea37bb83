#include "ui/pages/process_environment.h"

#include <QProcessEnvironment>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#if defined(Q_OS_MACOS)
#include <crt_externs.h>
#endif
#endif

namespace vn_vedavodo {

namespace {
// "NAME=value" split at the first "=" after the name's first character (Windows lists entries
// such as "=C:=C:\\" whose name starts with "=").
QPair<QString, QString> splitEntry(const QString& entry) {
    const qsizetype equals = entry.indexOf(QLatin1Char('='), 1);
    if (equals < 0)
        return {entry, QString()};
    return {entry.left(equals), entry.mid(equals + 1)};
}
} // namespace

QList<QPair<QString, QString>> processEnvironmentInOrder() {
    QList<QPair<QString, QString>> variables;
#if defined(Q_OS_UNIX)
#if defined(Q_OS_MACOS)
    char** entries = *_NSGetEnviron();
#else
    char** entries = environ;
#endif
    for (char** entry = entries; entry && *entry; ++entry)
        variables.append(splitEntry(QString::fromLocal8Bit(*entry)));
#else
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList())
        variables.append(splitEntry(entry));
#endif
    return variables;
}

} // namespace vn_vedavodo
