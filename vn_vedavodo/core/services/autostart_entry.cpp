/*
 * Builds the text of a desktop entry for a given program and keeps a file with exactly that text
 * in the autostart folder, or removes it. The entry object fixes its path and content at
 * construction, and apply() then compares, writes or deletes. On Linux the platform factory
 * supplies the folder and the running program's path; elsewhere it returns an entry that does
 * nothing and reports success. Problems come back as text for the caller to log.
 */
#include "core/services/autostart_entry.h"

#include "core/logging/log_categories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vn_vedavodo {

namespace {

// One argument of an Exec line: in double quotes, with `"`, `` ` ``, `$` and `\` escaped by a
// backslash; then the file's own escaping doubles every backslash, and `%` is written `%%`.
QString execArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // This must follow the loop, so that the backslashes added there are doubled too. A path part
    // a$b becomes a\$b in the loop and a\\$b here; a single backslash ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A lone percent sign would be read as the start of a field code such as %f.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

class XdgAutostartEntry final : public AutostartEntry {
public:
    XdgAutostartEntry(const QString& directory, const QString& executable)
        : _path(QDir(directory).filePath(QLatin1String(desktopEntryName)))
        , _content(autostartDesktopEntry(executable).toUtf8()) {}

    QString location() const override { return _path; }

    QString apply(bool enabled) override {
        if (!enabled) {
            // A file that is already absent counts as removed, so switching off twice succeeds.
            if (!QFileInfo::exists(_path) || QFile::remove(_path))
                return {};
            return QStringLiteral("cannot remove ") + _path;
        }
        QFile current(_path);
        // An identical file is left alone. Any difference, such as the path of a program that has
        // since moved or a change made by hand, leads to the whole file being replaced.
        if (current.open(QIODevice::ReadOnly) && current.readAll() == _content)
            return {};
        current.close();
        if (!QDir().mkpath(QFileInfo(_path).absolutePath()))
            return QStringLiteral("cannot create the folder of ") + _path;
        // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or
        // partial write leaves the earlier entry intact.
        QSaveFile file(_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(_content) != _content.size() || !file.commit())
            return QStringLiteral("cannot write ") + _path + QStringLiteral(": ") + file.errorString();
        return {};
    }

private:
    QString _path;
    QByteArray _content;
};

#if !defined(Q_OS_LINUX)
// macOS and Windows: login items are the installer's business; the switch keeps the setting only.
class NoAutostartEntry final : public AutostartEntry {
public:
    QString location() const override { return {}; }
    QString apply(bool) override { return {}; }
};
#endif

} // namespace

// Only the Exec value varies. Since apply() compares the bytes, changing any of these lines makes
// existing entries be rewritten the next time autostart is applied as on.
QString autostartDesktopEntry(const QString& executable) {
    // The package's desktop entry, started from where this program is.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.5\n"
                          "Name=Varnolt Store App\n"
                          "GenericName=POS companion\n"
                          "Comment=Connects the browser POS to the card terminals, cash recyclers and "
                          "customer display\n"
                          "Exec=") +
           execArgument(executable) +
           QStringLiteral("\n"
                          "Icon=varnolt-store-app\n"
                          "Terminal=false\n"
                          "Categories=Office;Finance;\n"
                          "StartupNotify=true\n"
                          "StartupWMClass=varnolt-store-app\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

// Built on every platform, so the file handling also works outside Linux with a folder of the
// caller's choice.
std::unique_ptr<AutostartEntry> createXdgAutostartEntry(const QString& autostartDirectory,
                                                        const QString& executable) {
    return std::make_unique<XdgAutostartEntry>(autostartDirectory, executable);
}

std::unique_ptr<AutostartEntry> createPlatformAutostartEntry() {
#if defined(Q_OS_LINUX)
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules ask for relative paths to be ignored. A value of "conf"
    // therefore falls back to .config in the home folder, just as an unset one does, while
    // "/data/conf" leads to "/data/conf/autostart".
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return createXdgAutostartEntry(configHome + QStringLiteral("/autostart"),
                                   QCoreApplication::applicationFilePath());
#else
    return std::make_unique<NoAutostartEntry>();
#endif
}

} // namespace vn_vedavodo
