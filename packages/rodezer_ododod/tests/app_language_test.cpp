/*
 * Pins down how a language is chosen and how it presents itself, with table-driven cases. The
 * exact lookup takes a code and a country and falls back to Deutsch when no pair fits, while the
 * lookup from a list of UI languages also accepts a language whose country does not fit. Each
 * table row is checked on its own, so one failing row does not hide the rest.
 */
#include "rodezer_ododod/config/app_language.h"

#include <gtest/gtest.h>

using rodezer_ododod::AppLanguage;

namespace {

// Case counts: "ch" does not match "CH", so that row gives Deutsch, as does en-US here.
TEST(AppLanguage, withCodeAndCountryMatchesExactlyElseDeutsch) {
    const struct {
        const char* code;
        const char* country;
        AppLanguage expected;
    } cases[] = {
        {"de", "CH", AppLanguage::Schweizerdeutsch}, {"de", "ch", AppLanguage::Deutsch},
        {"en", "US", AppLanguage::Deutsch},          {"en", "GB", AppLanguage::English},
        {"fr", "FR", AppLanguage::Francais},         {"de", "AT", AppLanguage::Deutsch},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLanguage::withCodeAndCountry(QString::fromUtf8(c.code), QString::fromUtf8(c.country)),
                  c.expected)
            << c.code << "-" << c.country;
    }
}

// An unsupported entry is skipped rather than answered with the default: pl-PL, cs-CZ, en-GB gives
// Czech. An empty list ends at Deutsch.
TEST(AppLanguage, firstSpokenOfTakesTheFirstLanguageTheAppIsWrittenIn) {
    const struct {
        QStringList uiLanguages;
        AppLanguage expected;
    } cases[] = {
        {{"en-GB"}, AppLanguage::English},
        {{"en-US", "en"}, AppLanguage::English},
        {{"pl-PL", "pl"}, AppLanguage::Deutsch},
        {{"pl-PL", "cs-CZ", "en-GB"}, AppLanguage::Czech},
        {{"de-CH"}, AppLanguage::Schweizerdeutsch},
        {{"de"}, AppLanguage::Deutsch},
        {{"de-AT"}, AppLanguage::Deutsch},
        {{"nl-BE"}, AppLanguage::Nederlands},
        {{"fr_CA"}, AppLanguage::Francais},
        {{"es-MX"}, AppLanguage::Espanol},
        {{"it"}, AppLanguage::Italiano},
        {{"C"}, AppLanguage::Deutsch},
        {{}, AppLanguage::Deutsch},
    };
    for (const auto& c : cases) {
        // Compares text forms, which works as long as toString() differs per language.
        EXPECT_EQ(AppLanguage::firstSpokenOf(c.uiLanguages).toString(), c.expected.toString())
            << c.uiLanguages.join(QLatin1Char(',')).toStdString();
    }
}

// The menu names each language in that language.
TEST(AppLanguage, namesAndTextForm) {
    const struct {
        AppLanguage language;
        QString name;
    } names[] = {
        {AppLanguage::Deutsch, QStringLiteral("Deutsch")},
        {AppLanguage::Schweizerdeutsch, QStringLiteral("Schweizerdeutsch")},
        {AppLanguage::English, QStringLiteral("English")},
        {AppLanguage::Nederlands, QStringLiteral("Nederlands")},
        {AppLanguage::Czech, QStringLiteral("Čeština")},
        {AppLanguage::Italiano, QStringLiteral("Italiano")},
        {AppLanguage::Espanol, QStringLiteral("Español")},
        {AppLanguage::Francais, QStringLiteral("Français")},
    };
    for (const auto& n : names)
        EXPECT_EQ(n.language.name(), n.name) << n.language.toString().toStdString();
    EXPECT_EQ(AppLanguage(AppLanguage::Czech).countryCode(), QStringLiteral("CZ"));
    EXPECT_EQ(AppLanguage(AppLanguage::Francais).toString(), QStringLiteral("AppLanguage.Francais"));
    // Equal to the number of rows above, so a new language fails here as a reminder to give it a
    // row.
    EXPECT_EQ(AppLanguage::values().size(), 8U);
}

} // namespace
