#pragma once

#include <QString>
#include <QStringList>

namespace vn_vedavodo {

// The operator's details on the imprint page.
struct ImprintDetails {
    QString company;
    QString street;
    QString city;
    QStringList representatives;
    QString phone;
    QString fax;
    QString email;
    QString court;
    QString registerNumber;
    QString vatId;

    friend bool operator==(const ImprintDetails&, const ImprintDetails&) = default;
};

// The details the app ships with (examples to be replaced), compiled in.
inline const QString defaultImprintAsset = QStringLiteral(":/assets/imprint.json");

// Where an installer puts the operator's "imprint.json": beside the settings file.
[[nodiscard]] QString installedImprintPath();

// Reads the details from the JSON object in `path` (keys company, street, city, representatives
// as an array of texts, phone, fax, email, court, registerNumber, vatId). A missing or unreadable
// file, or a key that is missing or not of its type, gives the value in `defaultsPath` for that
// key; each reading that falls back logs one warning line naming what it could not use.
[[nodiscard]] ImprintDetails readImprint(const QString& path = installedImprintPath(),
                                         const QString& defaultsPath = defaultImprintAsset);

} // namespace vn_vedavodo
