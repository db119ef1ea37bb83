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

// The JSON object in `path`, or why there is none.
std::optional<Json> objectIn(const QString& path, QString& problem) {
    ReadResult read = vn_storage_repository::stored_file::readObject(path);
    switch (read.kind) {
    case ReadResult::Kind::object:
        return std::move(read.object);
    case ReadResult::Kind::missing:
        problem = QStringLiteral("no such file");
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

ImprintDetails readImprint(const QString& path, const QString& defaultsPath) {
    ImprintDetails details;
    QString problem;
    if (const std::optional<Json> defaults = objectIn(defaultsPath, problem)) {
        const QStringList missing = fill(details, *defaults);
        if (!missing.isEmpty())
            qCWarning(lcImprint).noquote() << QStringLiteral("readImprint(): %1 lacks %2")
                                                  .arg(defaultsPath, missing.join(QStringLiteral(", ")));
    } else {
        qCWarning(lcImprint).noquote()
            << QStringLiteral("readImprint(): cannot read %1 (%2)").arg(defaultsPath, problem);
    }

    const std::optional<Json> installed = objectIn(path, problem);
    if (!installed) {
        qCWarning(lcImprint).noquote()
            << QStringLiteral("readImprint(): cannot read %1 (%2); showing the built-in details")
                   .arg(path, problem);
        return details;
    }
    const QStringList unused = fill(details, *installed);
    if (!unused.isEmpty())
        qCWarning(lcImprint).noquote()
            << QStringLiteral("readImprint(): %1 has no usable %2; showing the built-in "
                              "values for them")
                   .arg(path, unused.join(QStringLiteral(", ")));
    return details;
}

} // namespace vn_vedavodo
