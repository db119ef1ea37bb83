/*
 * Turns cent amounts and date-times into text through ICU formatters built for one app language.
 * The constructor prepares one currency formatter per shop currency plus one date and one time
 * formatter, and of() keeps one such set per language, so the costly ICU setup runs once for each
 * language used through it. A formatter that cannot be built is logged and left null, and the
 * formatting methods then return an empty string. Date-times pass through a UTC relabelling that
 * must match the GMT zone set on the formatters.
 */
#include "core/l10n/locale_formats.h"

#include "core/logging/log_categories.h"

#include <QLoggingCategory>

#include <unicode/dtptngen.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>

namespace vn_vedavodo {

namespace {

using rodezer_ododod::AppLanguage;

QString toQString(const icu::UnicodeString& text) {
    // Both sides hold UTF-16, so the buffer can be read as QChar. The length is passed because
    // getBuffer() does not promise a terminating null; QString makes its own copy.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString localeTag(AppLanguage language) {
    return language.languageCode() + u'-' + language.countryCode();
}

void logFailure(AppLanguage language, const char* what, UErrorCode status) {
    qCWarning(lcLocaleFormats).noquote()
        << "logFailure(): no" << what << "for" << localeTag(language) << "-" << u_errorName(status);
}

// A formatter for the best pattern of `skeleton` in `locale`. It writes the wall-clock fields
// it is given as if they were UTC, so the date-time's own time zone decides what is shown.
std::unique_ptr<const icu::DateFormat> dateFormat(AppLanguage language, const icu::Locale& locale,
                                                  const char16_t* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        logFailure(language, "date-time patterns", status);
        return {};
    }
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    // ICU calls do nothing when handed a failed status, so the check below covers both
    // getBestPattern() and this constructor.
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
        logFailure(language, "date-time format", status);
        return {};
    }
    format->setTimeZone(*icu::TimeZone::getGMT());
    return format;
}

QString formatDateTime(const icu::DateFormat* format, const QDateTime& dateTime) {
    if (format == nullptr || !dateTime.isValid()) {
        return {};
    }
    // Keeps the clock reading and swaps the zone: 14:30 at UTC+2 becomes 14:30 UTC, which the GMT
    // formatter prints as 14:30. Passing the original instant would print 12:30.
    const QDateTime wallClock(dateTime.date(), dateTime.time(), Qt::UTC);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(wallClock.toMSecsSinceEpoch()), text);
    return toQString(text);
}

} // namespace

LocaleFormats::LocaleFormats(AppLanguage language)
    : _language(language) {
    const icu::Locale locale(language.languageCode().toLatin1().constData(),
                             language.countryCode().toLatin1().constData());
    for (const ShopCurrency currency : {ShopCurrency::eur, ShopCurrency::chf, ShopCurrency::pln}) {
        // A fresh status for each currency, since a failure left over from one would make the ICU
        // calls for the next fail too.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(locale, status));
        const QString code = isoCode(currency);
        if (U_SUCCESS(status))
            format->setCurrency(reinterpret_cast<const char16_t*>(code.utf16()), status);
        if (U_SUCCESS(status)) {
            // The enum value is the index that currencyFromCents() reads, and a slot skipped on
            // failure stays null.
            _money.at(static_cast<std::size_t>(currency)) = std::move(format);
        } else {
            logFailure(language, "currency format", status);
        }
    }
    _date = dateFormat(language, locale, u"yMd");
    _time = dateFormat(language, locale, u"Hms");
}

LocaleFormats::~LocaleFormats() = default;

const LocaleFormats& LocaleFormats::of(AppLanguage language) {
    static std::array<std::unique_ptr<const LocaleFormats>, 8> formats;
    // The language index selects the slot; at() throws for an index of 8 or more, so the array
    // size must cover every language. Filled slots are not replaced, which keeps returned
    // references valid.
    std::unique_ptr<const LocaleFormats>& slot = formats.at(static_cast<std::size_t>(language.index()));
    if (!slot) {
        slot = std::make_unique<const LocaleFormats>(language);
    }
    return *slot;
}

QString LocaleFormats::currencyFromCents(qint64 cents, ShopCurrency currency) const {
    const icu::NumberFormat* format = _money.at(static_cast<std::size_t>(currency)).get();
    if (format == nullptr) {
        return {};
    }
    // The amount as an exact decimal text ("-21.73"), so no binary fraction is rounded.
    const quint64 magnitude = cents < 0 ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    // Padding keeps the cents at two digits: -5 gives magnitude 5, then "-", "0", "." and "05", so
    // "-0.05". The sign is added separately because -5 / 100 is 0 and would lose it. The magnitude
    // is negated as unsigned, so even the lowest qint64 does not overflow.
    const QByteArray decimal = (cents < 0 ? QByteArrayLiteral("-") : QByteArray()) +
                               QByteArray::number(magnitude / 100) + '.' +
                               QByteArray::number(magnitude % 100).rightJustified(2, '0');
    UErrorCode status = U_ZERO_ERROR;
    const icu::Formattable amount(icu::StringPiece(decimal.constData(), static_cast<int32_t>(decimal.size())),
                                  status);
    icu::UnicodeString text;
    format->format(amount, text, status);
    if (U_FAILURE(status)) {
        qCWarning(lcLocaleFormats).noquote()
            << "currencyFromCents(): cannot format" << cents << "-" << u_errorName(status);
        return {};
    }
    return toQString(text);
}

QString LocaleFormats::date(const QDateTime& dateTime) const {
    return formatDateTime(_date.get(), dateTime);
}

QString LocaleFormats::time(const QDateTime& dateTime) const {
    return formatDateTime(_time.get(), dateTime);
}

} // namespace vn_vedavodo
