/*
 * Maps each app language to its codes and its name through one constant table, and finds a
 * language from codes or from the system's locale names. AppLanguage holds only its enum member,
 * whose number is the index into the table, so the enum, `rows` and values() must keep the same
 * order. Both searches walk values() from the front and fall back to Deutsch.
 */
#include "rodezer_ododod/config/app_language.h"

#include <QLocale>

namespace rodezer_ododod {

namespace {
struct LanguageRow {
    const char* member;
    const char* languageCode;
    const char* countryCode;
    const char* name;
};

// A new language needs an entry at the same position in the enum and in values(), and the size 8
// raised wherever it stands.
constexpr std::array<LanguageRow, 8> rows{{
    {"Deutsch", "de", "DE", "Deutsch"},
    {"Schweizerdeutsch", "de", "CH", "Schweizerdeutsch"},
    {"English", "en", "GB", "English"},
    {"Nederlands", "nl", "NL", "Nederlands"},
    {"Czech", "cs", "CZ", "Čeština"},
    {"Italiano", "it", "IT", "Italiano"},
    {"Espanol", "es", "ES", "Español"},
    {"Francais", "fr", "FR", "Français"},
}};

// at() checks the index and throws std::out_of_range for a member that has no row.
const LanguageRow& row(AppLanguage language) {
    return rows.at(static_cast<std::size_t>(language.index()));
}
} // namespace

const std::array<AppLanguage, 8>& AppLanguage::values() {
    static const std::array<AppLanguage, 8> all{Deutsch, Schweizerdeutsch, English, Nederlands,
                                                Czech,   Italiano,         Espanol, Francais};
    return all;
}

AppLanguage AppLanguage::withCodeAndCountry(const QString& code, const QString& country) {
    for (const AppLanguage language : values()) {
        if (language.languageCode() == code && language.countryCode() == country)
            return language;
    }
    return Deutsch;
}

AppLanguage AppLanguage::firstSpokenOf(const QStringList& uiLanguages) {
    for (const QString& name : uiLanguages) {
        const QLocale locale(name);
        // QLocale turns a name it cannot parse into the C locale, which says nothing about the
        // user's language.
        if (locale.language() == QLocale::C)
            continue;
        const QString code = QLocale::languageToCode(locale.language());
        const bool swiss = locale.territory() == QLocale::Switzerland;
        for (const AppLanguage language : values()) {
            // Only the language code counts here, so "en-US" finds English although its row says
            // GB. For the list "pl-PL", "fr-CH" no row has "pl", and the second name gives
            // Francais.
            if (language.languageCode() != code)
                continue;
            // Two rows share the code "de", so the territory decides: "de-AT" gives Deutsch,
            // "de-CH" Schweizerdeutsch.
            if (code == QLatin1String("de"))
                return swiss ? Schweizerdeutsch : Deutsch;
            return language;
        }
    }
    return Deutsch;
}

QString AppLanguage::languageCode() const {
    return QString::fromUtf8(row(*this).languageCode);
}

QString AppLanguage::countryCode() const {
    return QString::fromUtf8(row(*this).countryCode);
}

QString AppLanguage::name() const {
    return QString::fromUtf8(row(*this).name);
}

QString AppLanguage::toString() const {
    // Uses the member and not the display name, so Czech is logged as "AppLanguage.Czech".
    return QStringLiteral("AppLanguage.") + QString::fromUtf8(row(*this).member);
}

} // namespace rodezer_ododod
