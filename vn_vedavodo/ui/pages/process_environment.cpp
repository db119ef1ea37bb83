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
bool separates(QChar c) {
    return c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';');
}

bool endsAuthority(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#');
}

// One word of a value (no spaces, commas or semicolons) with the user information of each URL
// in it masked.
QString maskedToken(QStringView token) {
    const qsizetype schemeEnd = token.indexOf(QLatin1String("://"));
    const qsizetype authorityBegin = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype authorityEnd = authorityBegin;
    while (authorityEnd < token.size() && !endsAuthority(token.at(authorityEnd)))
        ++authorityEnd;
    // A URL further on (one handed on in a query, say) is masked as well.
    const QStringView rest = token.sliced(authorityEnd);
    const QString maskedRest = rest.contains(QLatin1String("://")) ? maskedToken(rest) : rest.toString();
    const QStringView authority = token.sliced(authorityBegin, authorityEnd - authorityBegin);
    // The last "@" ends the user information: a password may hold one of its own.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    const QStringView userInfo = authority.first(at < 0 ? 0 : at);
    const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
    // Without a scheme only "user:password@" is a credential; "name@host" is an address.
    const bool credentials =
        schemeEnd >= 0
            ? at >= 0
            : at > 0 && colon > 0 && !userInfo.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    if (!credentials)
        return token.first(authorityEnd).toString() + maskedRest;
    const QString masked =
        colon < 0 ? QStringLiteral("***") : userInfo.first(colon).toString() + QStringLiteral(":***");
    return token.first(authorityBegin).toString() + masked + authority.sliced(at).toString() + maskedRest;
}

} // namespace

QString maskUrlCredentials(const QString& value) {
    QString masked;
    masked.reserve(value.size());
    qsizetype index = 0;
    while (index < value.size()) {
        if (separates(value.at(index))) {
            masked += value.at(index++);
            continue;
        }
        const qsizetype begin = index;
        while (index < value.size() && !separates(value.at(index)))
            ++index;
        masked += maskedToken(QStringView(value).sliced(begin, index - begin));
    }
    return masked;
}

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
