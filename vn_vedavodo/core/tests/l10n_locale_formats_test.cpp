/*
 * Checks the exact text that amounts in cents, dates and times get in each UI language, and how
 * the shop's currency is read from the settings. Language and currency are separate inputs: the
 * language picks separators, padding and symbol position, the currency only the symbol or code.
 * Expected strings are compared character by character, no-break spaces included, so other locale
 * data can change them. The remaining tests hold the edges: unknown currency codes, amounts too
 * large for a double, other time zones and invalid times.
 */
#include "core/l10n/locale_formats.h"
#include "core/settings/setting_keys.h"
#include "memory_key_value_store.h"

#include <gtest/gtest.h>

#include <limits>

using rodezer_ododod::AppLanguage;
using namespace vn_vedavodo;

namespace {

// What ICU 72's CLDR data writes; \u00a0 is a no-break space, \u202f a narrow one. The shop's
// money is euros whatever the UI language: an English window must not show pounds.
TEST(LocaleFormats, writeEurosDatesAndTimesAsEachAppLanguageLocaleDoes) {
    struct Case {
        AppLanguage language;
        const char16_t* amount;   // 123450 cents
        const char16_t* negative; // -9 cents
        const char16_t* date;     // 8 March 2024
        const char16_t* time;     // 09:05:07
    };
    // The sign and symbol rules differ by row and cannot be derived from each other. Swiss German
    // has a no-break space in EUR 1’234.50, but in EUR-0.09 the minus stands in its place; Dutch
    // puts the minus after the symbol and its space, English before the symbol.
    const Case cases[] = {
        {AppLanguage::Deutsch, u"1.234,50\u00a0€", u"-0,09\u00a0€", u"8.3.2024", u"09:05:07"},
        {AppLanguage::Schweizerdeutsch, u"EUR\u00a01\u2019234.50", u"EUR-0.09", u"8.3.2024", u"09:05:07"},
        {AppLanguage::English, u"€1,234.50", u"-€0.09", u"08/03/2024", u"09:05:07"},
        {AppLanguage::Nederlands, u"€\u00a01.234,50", u"€\u00a0-0,09", u"8-3-2024", u"09:05:07"},
        {AppLanguage::Czech, u"1\u00a0234,50\u00a0€", u"-0,09\u00a0€", u"8. 3. 2024", u"9:05:07"},
        {AppLanguage::Italiano, u"1.234,50\u00a0€", u"-0,09\u00a0€", u"8/3/2024", u"09:05:07"},
        {AppLanguage::Espanol, u"1.234,50\u00a0€", u"-0,09\u00a0€", u"8/3/2024", u"9:05:07"},
        {AppLanguage::Francais, u"1\u202f234,50\u00a0€", u"-0,09\u00a0€", u"08/03/2024", u"09:05:07"},
    };
    // Day, month and hour have one digit each, so the padding shows: 8.3.2024 against 08/03/2024,
    // and 09:05:07 against 9:05:07.
    const QDateTime moment(QDate(2024, 3, 8), QTime(9, 5, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toString().toStdString());
        const LocaleFormats& formats = LocaleFormats::of(c.language);
        EXPECT_EQ(formats.currencyFromCents(123450, ShopCurrency::eur), QString::fromUtf16(c.amount));
        // Less than one whole unit: -9 / 100 is 0 in integers, which carries no sign, so the minus
        // must be kept apart from the whole part. The 9 also needs its leading zero to become 09.
        EXPECT_EQ(formats.currencyFromCents(-9, ShopCurrency::eur), QString::fromUtf16(c.negative));
        EXPECT_EQ(formats.date(moment), QString::fromUtf16(c.date));
        EXPECT_EQ(formats.time(moment), QString::fromUtf16(c.time));
    }
}

// A shop in Switzerland or Poland: its currency, written the way the UI language writes it.
TEST(LocaleFormats, writeFrancsAndZlotysWithTheUiLocalesSeparatorsAndSymbolPosition) {
    // English writes the euro sign directly before the number but puts a no-break space after a
    // letter code, as in CHF 1,234.50. German and French keep the code behind the number.
    const struct {
        AppLanguage language;
        ShopCurrency currency;
        const char16_t* amount; // 123450 cents
    } cases[] = {
        {AppLanguage::Schweizerdeutsch, ShopCurrency::chf, u"CHF\u00a01\u2019234.50"},
        {AppLanguage::Deutsch, ShopCurrency::chf, u"1.234,50\u00a0CHF"},
        {AppLanguage::English, ShopCurrency::chf, u"CHF\u00a01,234.50"},
        {AppLanguage::Francais, ShopCurrency::chf, u"1\u202f234,50\u00a0CHF"},
        {AppLanguage::Deutsch, ShopCurrency::pln, u"1.234,50\u00a0PLN"},
        {AppLanguage::English, ShopCurrency::pln, u"PLN\u00a01,234.50"},
        {AppLanguage::Czech, ShopCurrency::pln, u"1\u00a0234,50\u00a0PLN"},
    };
    for (const auto& c : cases) {
        // Names the currency too, because a language occurs in more than one row.
        SCOPED_TRACE(QString(c.language.toString() + QLatin1Char(' ') + isoCode(c.currency)).toStdString());
        EXPECT_EQ(LocaleFormats::of(c.language).currencyFromCents(123450, c.currency),
                  QString::fromUtf16(c.amount));
    }
}

TEST(ShopCurrency, readsTheInstallersCodeAndTakesEurosForAnythingElse) {
    // Case and surrounding spaces do not matter: "chf" and " PLN " are recognised. GBP is a real
    // currency but not a supported one, so it becomes euros like an empty text.
    const struct {
        const char* stored;
        ShopCurrency expected;
        int isoNumber;
    } cases[] = {
        {nullptr, ShopCurrency::eur, 978}, {"EUR", ShopCurrency::eur, 978}, {"chf", ShopCurrency::chf, 756},
        {" PLN ", ShopCurrency::pln, 985}, {"GBP", ShopCurrency::eur, 978}, {"", ShopCurrency::eur, 978},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "not set");
        MemoryKeyValueStore store;
        // A null leaves the key out of the store altogether, which is a different case from the
        // stored empty text in the last row.
        if (c.stored)
            store.values.insert(settings::currencyCode.key(), QString::fromLatin1(c.stored));
        vn_storage_repository::VnStorageRepository settings(store);
        EXPECT_EQ(storedShopCurrency(settings), c.expected);
        EXPECT_EQ(isoNumber(storedShopCurrency(settings)), c.isoNumber);
    }
}

TEST(LocaleFormats, centsStayExactWhereADoubleWouldRound) {
    const LocaleFormats formats(AppLanguage::Deutsch);
    // 2^53 + 1 cents has no exact double.
    EXPECT_EQ(formats.currencyFromCents(9007199254740993, ShopCurrency::eur),
              QStringLiteral("90.071.992.547.409,93\u00a0€"));
    // The smallest qint64, -9223372036854775808 cents. Its positive counterpart does not fit the
    // type, so negating it before formatting would overflow.
    EXPECT_EQ(formats.currencyFromCents(std::numeric_limits<qint64>::min(), ShopCurrency::eur),
              QStringLiteral("-92.233.720.368.547.758,08\u00a0€"));
    EXPECT_EQ(formats.currencyFromCents(0, ShopCurrency::eur), QStringLiteral("0,00\u00a0€"));
}

TEST(LocaleFormats, showTheWallClockOfTheDateTimeInItsOwnZone) {
    const LocaleFormats& formats = LocaleFormats::of(AppLanguage::English);
    const QDateTime local(QDate(2023, 12, 31), QTime(23, 59, 58));
    const QDateTime utc(QDate(2023, 12, 31), QTime(23, 59, 58), Qt::UTC);
    // Fourteen hours ahead of UTC. Converted to UTC, this moment would read 09:59:58; the UTC one
    // above, converted to a zone further east, would already fall on 1 January.
    const QDateTime east(QDate(2023, 12, 31), QTime(23, 59, 58), Qt::OffsetFromUTC, 14 * 3600);
    for (const QDateTime& moment : {local, utc, east}) {
        EXPECT_EQ(formats.date(moment), QStringLiteral("31/12/2023"));
        EXPECT_EQ(formats.time(moment), QStringLiteral("23:59:58"));
    }
    // An invalid date and time gives an empty text, not a placeholder or a zero date.
    EXPECT_EQ(formats.date(QDateTime()), QString());
    EXPECT_EQ(formats.time(QDateTime()), QString());
}

} // namespace
