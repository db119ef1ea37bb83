#include "rodezer_ododod/config/app_language.h"

#include <gtest/gtest.h>

using rodezer_ododod::AppLanguage;

namespace {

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

TEST(AppLanguage, namesAndTextForm) {
    EXPECT_EQ(AppLanguage(AppLanguage::Espanol).name(), QStringLiteral("Español"));
    EXPECT_EQ(AppLanguage(AppLanguage::Czech).countryCode(), QStringLiteral("CZ"));
    EXPECT_EQ(AppLanguage(AppLanguage::Francais).toString(), QStringLiteral("AppLanguage.Francais"));
    EXPECT_EQ(AppLanguage::values().size(), 8U);
}

} // namespace
