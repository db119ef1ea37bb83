#include "vn_storage_repository/stored_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

namespace vn_storage_repository::stored_file {

namespace {
// Enough for a name that is taken again and again within one millisecond; past it something
// other than a name clash is wrong.
constexpr int maxNameTries = 100;
} // namespace

ReadResult readObject(const QString& path) {
    ReadResult result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.kind = ReadResult::Kind::unreadable;
        result.reason = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.kind = ReadResult::Kind::unreadable;
        result.reason = file.errorString();
        return result;
    }
    result.kind = ReadResult::Kind::notAnObject;
    if (bytes.isEmpty()) {
        result.reason = QStringLiteral("is empty (0 bytes)");
        return result;
    }
    if (vn_json::nestsDeeperThan(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        result.reason = QStringLiteral("nests deeper than %1 levels").arg(vn_json::maxNestingDepth);
        return result;
    }
    auto parsed = vn_json::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!parsed.is_object()) {
        result.reason = QStringLiteral("is not a JSON object");
        return result;
    }
    result.kind = ReadResult::Kind::object;
    result.object = std::move(parsed);
    return result;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // Unbuffered: with Qt's write buffer, a file smaller than the buffer is written only while
    // committing, and a full disk there went unnoticed and left a 0-byte file.
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // A write that stops short (a disk with some space left, but too little) reports no error
    // of its own: what is left is written again, and that write fails with the system's reason.
    qint64 written = 0;
    while (opened && written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            break;
        written += step;
    }
    const bool ok = opened && written == bytes.size() && file.flush() &&
                    file.error() == QFileDevice::NoError && file.commit();
    if (!ok) {
        if (error != nullptr) {
            // Without an error of the file's own, its error text is only "Unknown error".
            if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty())
                *error = file.errorString();
            else if (opened && written < bytes.size())
                *error =
                    QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size());
            else
                *error = QStringLiteral("unknown error");
        }
        file.cancelWriting();
    }
    return ok;
}

bool writeNewFile(const QString& directory, const std::function<QString(int)>& candidateName,
                  const QByteArray& bytes, QString* chosenName, QString* error) {
    const QString partial = directory + QStringLiteral("/.") + candidateName(1) +
                            QStringLiteral(".partial-") +
                            QString::number(QRandomGenerator::system()->generate(), 16);
    if (!writeAtomically(partial, bytes, error))
        return false;
    // QFile::rename never replaces an existing file, so a name taken meanwhile is skipped.
    QFile written(partial);
    for (int n = 1; n <= maxNameTries; ++n) {
        const QString name = candidateName(n);
        const QString target = directory + QLatin1Char('/') + name;
        if (QFile::exists(target))
            continue;
        if (written.rename(target)) {
            if (chosenName != nullptr)
                *chosenName = name;
            return true;
        }
    }
    if (error != nullptr)
        *error = QStringLiteral("no free file name: ") + written.errorString();
    QFile::remove(partial);
    return false;
}

bool moveAside(const QString& path, QString* asidePath, QString* error) {
    const QString base = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss-zzz"));
    QFile file(path);
    for (int n = 1; n <= maxNameTries; ++n) {
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFile::exists(target))
            continue;
        if (file.rename(target)) {
            if (asidePath != nullptr)
                *asidePath = target;
            return true;
        }
        // Anything but a clash (read-only folder, file gone) will not change with another name.
        if (!QFile::exists(target))
            break;
    }
    if (error != nullptr)
        *error = file.errorString().isEmpty() ? QStringLiteral("unknown error") : file.errorString();
    return false;
}

} // namespace vn_storage_repository::stored_file
