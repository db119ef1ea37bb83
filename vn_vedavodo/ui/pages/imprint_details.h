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

    // Where the details come from. The sample the app ships with is shown only while there is
    // no imprint file at all; from an installer's file come only its own values, and the keys
    // it does not give (missing, or not of their type) are listed here in key order.
    bool sample = false;
    QString path; // the installer's file, as a full path
    QStringList missingKeys;

    friend bool operator==(const ImprintDetails&, const ImprintDetails&) = default;
};

// The sample details the app ships with (to be replaced by the operator's), compiled in.
inline const QString defaultImprintAsset = QStringLiteral(":/assets/imprint.json");

// Where an installer puts the operator's "imprint.json": beside the settings file.
[[nodiscard]] QString installedImprintPath();

// Reads the details from the JSON object in `path` (keys company, street, city, representatives
// as an array of texts or a single text, phone, fax, email, court, registerNumber, vatId). A key
// that is missing or not of its type stays empty and is named in `missingKeys`; a file that
// cannot be read gives nothing and names every key. Only when there is no file at `path` at all
// do the details come from the sample in `samplePath`, marked as `sample`. A reading that does
// not get every value from `path` logs one warning line saying why.
[[nodiscard]] ImprintDetails readImprint(const QString& path = installedImprintPath(),
                                         const QString& samplePath = defaultImprintAsset);

} // namespace vn_vedavodo
