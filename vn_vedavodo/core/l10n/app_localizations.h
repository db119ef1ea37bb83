#pragma once

#include "core/l10n/app_localization_texts.h"
#include "rodezer_ododod/config/app_language.h"

#include <QString>
#include <QStringList>

#include <unicode/uversion.h>

#include <memory>

U_NAMESPACE_BEGIN
class PluralRules;
U_NAMESPACE_END

namespace vn_vedavodo {

// Every text the user interface shows and every message that goes back to the POS, in one
// language. The texts are compiled in: one table per language (app_localizations_<code>.cpp).
// Instances hold nothing but their language; they never change.
class AppLocalizations {
public:
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // The bare language code of these texts: "cs", "de", "en", "es", "fr", "it" or "nl".
    [[nodiscard]] const QString& localeName() const { return _localeName; }
    // The raw table, placeholders still in braces.
    [[nodiscard]] const AppLocalizationTexts& texts() const { return *_texts; }

    // One accessor per key of app_localizations_keys.h: `key()` for a plain text,
    // `key(const QString& name)` / `key(int port)` for a text with a placeholder, whose argument
    // replaces the placeholder, and `key(int count)` for a plural text.
#define VN_L10N_DECLARE_TEXT(key) [[nodiscard]] QString key() const;
#define VN_L10N_DECLARE_WITH_STRING(key, placeholder)                                                        \
    [[nodiscard]] QString key(const QString& placeholder) const;
#define VN_L10N_DECLARE_WITH_INT(key, placeholder) [[nodiscard]] QString key(int placeholder) const;
#define VN_L10N_DECLARE_PLURAL(key) [[nodiscard]] QString key(int count) const;
    VN_APP_LOCALIZATIONS_KEYS(VN_L10N_DECLARE_TEXT, VN_L10N_DECLARE_WITH_STRING, VN_L10N_DECLARE_WITH_INT,
                              VN_L10N_DECLARE_PLURAL)
#undef VN_L10N_DECLARE_TEXT
#undef VN_L10N_DECLARE_WITH_STRING
#undef VN_L10N_DECLARE_WITH_INT
#undef VN_L10N_DECLARE_PLURAL

    // The language codes that have texts, in the order they are tried.
    [[nodiscard]] static const QStringList& supportedLanguageCodes();
    // Whether `locale` ("de", "de_CH", "de-CH", …) has texts; only its language code counts.
    [[nodiscard]] static bool isSupported(const QString& locale);

protected:
    AppLocalizations(QString localeName, const AppLocalizationTexts& texts);
    ~AppLocalizations();

private:
    // Exactly 0, 1 and 2 take their own form where the language has one; any other count the
    // form of its CLDR plural category, else `other`. "{count}" becomes the count in decimal.
    [[nodiscard]] QString plural(const AppLocalizationPluralTexts& forms, int count) const;

    QString _localeName;
    const AppLocalizationTexts* _texts;
    std::unique_ptr<const icu::PluralRules> _pluralRules;
};

class AppLocalizationsCs final : public AppLocalizations {
public:
    AppLocalizationsCs();
};

class AppLocalizationsDe final : public AppLocalizations {
public:
    AppLocalizationsDe();
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLocalizationsEn();
};

class AppLocalizationsEs final : public AppLocalizations {
public:
    AppLocalizationsEs();
};

class AppLocalizationsFr final : public AppLocalizations {
public:
    AppLocalizationsFr();
};

class AppLocalizationsIt final : public AppLocalizations {
public:
    AppLocalizationsIt();
};

class AppLocalizationsNl final : public AppLocalizations {
public:
    AppLocalizationsNl();
};

// What `lookupAppLocalizations` found: the texts, or none and the reason.
struct AppLocalizationsLookup {
    const AppLocalizations* localizations = nullptr;
    QString error;

    [[nodiscard]] bool ok() const { return localizations != nullptr; }
};

// The texts for a locale ("de", "de_CH", "de-CH", "en-US", …), chosen by its language code
// alone; the country is ignored. Deprecated codes are replaced first ("iw" → "he"). An
// unsupported language gives no texts and the error "AppLocalizations.delegate failed to load
// unsupported locale "<locale>". …". The texts are built once and live for the whole process.
[[nodiscard]] AppLocalizationsLookup lookupAppLocalizations(const QString& locale);

// The texts of an app language; every AppLanguage has them.
[[nodiscard]] const AppLocalizations& appLocalizationsOf(rodezer_ododod::AppLanguage language);

} // namespace vn_vedavodo
