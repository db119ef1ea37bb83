#include "ui/pages/imprint_details.h"

#include "core/logging/log_categories.h"

#include "vn_storage_repository/preferences_store.h"
#include "vn_storage_repository/stored_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <array>
#include <optional>

namespace vn_vedavodo {

namespace {

using vn_json::Json;
using vn_storage_repository::stored_file::ReadResult;

// A key of the file and where its value goes; `field` is empty for the representatives, the one
// key that holds a list of texts.
struct Key {
    const char* name;
    QString ImprintDetails::*field;
};

const std::array<Key, 10> keys{{
    {"company", &ImprintDetails::company},
    {"street", &ImprintDetails::street},
    {"city", &ImprintDetails::city},
    {"representatives", nullptr},
    {"phone", &ImprintDetails::phone},
    {"fax", &ImprintDetails::fax},
    {"email", &ImprintDetails::email},
    {"court", &ImprintDetails::court},
    {"registerNumber", &ImprintDetails::registerNumber},
    {"vatId", &ImprintDetails::vatId},
}};

std::optional<QString> textAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QStringList> textsAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string())
        return QStringList{QString::fromStdString(it->get<std::string>())}; // a single name
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    QStringList texts;
    for (const Json& element : *it) {
        if (!element.is_string())
            return std::nullopt;
        texts << QString::fromStdString(element.get<std::string>());
    }
    return texts;
}

// Takes the value of every key of `object` that has its type into `details`; gives the keys it
// could not take, in file order.
QStringList fill(ImprintDetails& details, const Json& object) {
    QStringList unused;
    for (const Key& key : keys) {
        bool taken = false;
        if (!key.field) {
            if (std::optional<QStringList> names = textsAt(object, key.name)) {
                details.representatives = std::move(*names);
                taken = true;
            }
        } else if (std::optional<QString> text = textAt(object, key.name)) {
            details.*key.field = std::move(*text);
            taken = true;
        }
        if (!taken)
            unused << QString::fromLatin1(key.name);
    }
    return unused;
}

// The JSON object in `path`, or why there is none (`missing`: there is no file at all).
std::optional<Json> objectIn(const QString& path, QString& problem, bool& missing) {
    ReadResult read = vn_storage_repository::stored_file::readObject(path);
    missing = false;
    switch (read.kind) {
    case ReadResult::Kind::object:
        return std::move(read.object);
    case ReadResult::Kind::missing:
        problem = QStringLiteral("no such file");
        missing = true;
        return std::nullopt;
    case ReadResult::Kind::unreadable:
    case ReadResult::Kind::notAnObject:
        problem = read.reason;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString installedImprintPath() {
    const QString settings = vn_storage_repository::PreferencesStore::defaultFilePath();
    return QFileInfo(settings).dir().filePath(QStringLiteral("imprint.json"));
}

ImprintDetails readImprint(const QString& path, const QString& samplePath) {
    ImprintDetails details;
    details.path = QFileInfo(path).absoluteFilePath();
    QString problem;
    bool missing = false;
    const std::optional<Json> installed = objectIn(path, problem, missing);
    if (installed) {
        details.missingKeys = fill(details, *installed);
        if (!details.missingKeys.isEmpty())
            qCWarning(lcImprint).noquote()
                << QStringLiteral("readImprint(): %1 has no usable %2; leaving them out")
                       .arg(details.path, details.missingKeys.join(QStringLiteral(", ")));
        return details;
    }
    if (!missing) {
        // A file the installer meant but that cannot be read: none of the sample's values
        // stand in for the operator's.
        for (const Key& key : keys)
            details.missingKeys << QString::fromLatin1(key.name);
        qCWarning(lcImprint).noquote()
            << QStringLiteral("readImprint(): cannot read %1 (%2); showing no details")
                   .arg(details.path, problem);
        return details;
    }
    details.sample = true;
    bool sampleMissing = false;
    QString sampleProblem;
    if (const std::optional<Json> sample = objectIn(samplePath, sampleProblem, sampleMissing)) {
        const QStringList lacking = fill(details, *sample);
        QString line =
            QStringLiteral("readImprint(): no imprint file at %1; showing the sample").arg(details.path);
        if (!lacking.isEmpty())
            line += QStringLiteral(" (it lacks %1)").arg(lacking.join(QStringLiteral(", ")));
        qCWarning(lcImprint).noquote() << line;
    } else {
        qCWarning(lcImprint).noquote()
            << QStringLiteral("readImprint(): no imprint file at %1 and cannot read the sample %2 (%3)")
                   .arg(details.path, samplePath, sampleProblem);
    }
    return details;
}

} // namespace vn_vedavodo
