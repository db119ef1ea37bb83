#include "core/l10n/locale_formats.h"

#include <gtest/gtest.h>

#include <limits>

using rodezer_ododod::AppLanguage;
using vn_vedavodo::LocaleFormats;

namespace {

// What ICU 72's CLDR data writes; \u00a0 is a no-break space, \u202f a narrow one.
TEST(LocaleFormats, writeMoneyDatesAndTimesAsEachAppLanguageLocaleDoes) {
    struct Case {
        AppLanguage language;
        const char16_t* amount;   // 123450 cents
        const char16_t* negative; // -9 cents
        const char16_t* date;     // 8 March 2024
        const char16_t* time;     // 09:05:07
    };
    const Case cases[] = {
        {AppLanguage::Deutsch, u"1.234,50\u00a0€", u"-0,09\u00a0€", u"8.3.2024", u"09:05:07"},
        {AppLanguage::Schweizerdeutsch, u"CHF\u00a01\u2019234.50", u"CHF-0.09", u"8.3.2024", u"09:05:07"},
        {AppLanguage::English, u"£1,234.50", u"-£0.09", u"08/03/2024", u"09:05:07"},
        {AppLanguage::Nederlands, u"€\u00a01.234,50", u"€\u00a0-0,09", u"8-3-2024", u"09:05:07"},
        {AppLanguage::Czech, u"1\u00a0234,50\u00a0Kč", u"-0,09\u00a0Kč", u"8. 3. 2024", u"9:05:07"},
        {AppLanguage::Italiano, u"1.234,50\u00a0€", u"-0,09\u00a0€", u"8/3/2024", u"09:05:07"},
        {AppLanguage::Espanol, u"1.234,50\u00a0€", u"-0,09\u00a0€", u"8/3/2024", u"9:05:07"},
        {AppLanguage::Francais, u"1\u202f234,50\u00a0€", u"-0,09\u00a0€", u"08/03/2024", u"09:05:07"},
    };
    const QDateTime moment(QDate(2024, 3, 8), QTime(9, 5, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toString().toStdString());
        const LocaleFormats& formats = LocaleFormats::of(c.language);
        EXPECT_EQ(formats.currencyFromCents(123450), QString::fromUtf16(c.amount));
        EXPECT_EQ(formats.currency(1234.5), QString::fromUtf16(c.amount));
        EXPECT_EQ(formats.currencyFromCents(-9), QString::fromUtf16(c.negative));
        EXPECT_EQ(formats.date(moment), QString::fromUtf16(c.date));
        EXPECT_EQ(formats.time(moment), QString::fromUtf16(c.time));
    }
}

TEST(LocaleFormats, centsStayExactWhereADoubleWouldRound) {
    const LocaleFormats formats(AppLanguage::Deutsch);
    // 2^53 + 1 cents has no exact double.
    EXPECT_EQ(formats.currencyFromCents(9007199254740993), QStringLiteral("90.071.992.547.409,93\u00a0€"));
    EXPECT_EQ(formats.currencyFromCents(std::numeric_limits<qint64>::min()),
              QStringLiteral("-92.233.720.368.547.758,08\u00a0€"));
    EXPECT_EQ(formats.currencyFromCents(0), QStringLiteral("0,00\u00a0€"));
}

TEST(LocaleFormats, showTheWallClockOfTheDateTimeInItsOwnZone) {
    const LocaleFormats& formats = LocaleFormats::of(AppLanguage::English);
    const QDateTime local(QDate(2023, 12, 31), QTime(23, 59, 58));
    const QDateTime utc(QDate(2023, 12, 31), QTime(23, 59, 58), Qt::UTC);
    const QDateTime east(QDate(2023, 12, 31), QTime(23, 59, 58), Qt::OffsetFromUTC, 14 * 3600);
    for (const QDateTime& moment : {local, utc, east}) {
        EXPECT_EQ(formats.date(moment), QStringLiteral("31/12/2023"));
        EXPECT_EQ(formats.time(moment), QStringLiteral("23:59:58"));
    }
    EXPECT_EQ(formats.date(QDateTime()), QString());
    EXPECT_EQ(formats.time(QDateTime()), QString());
}

} // namespace
