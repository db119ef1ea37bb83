#pragma once

#include "core/l10n/shop_currency.h"
#include "rodezer_ododod/config/app_language.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <unicode/uversion.h>

#include <array>
#include <memory>

U_NAMESPACE_BEGIN
class DateFormat;
class NumberFormat;
U_NAMESPACE_END

namespace vn_vedavodo {

// Money, dates and times as the CLDR data of an app language's locale writes them: the shop's
// currency with the locale's separators and symbol position (euros: de-DE "1.234,50 €", de-CH
// "€ 1’234.50", en-GB "€1,234.50"); the short numeric date (skeleton "yMd") and the 24-hour
// time with seconds (skeleton "Hms").
class LocaleFormats final {
public:
    explicit LocaleFormats(rodezer_ododod::AppLanguage language);
    ~LocaleFormats();
    LocaleFormats(const LocaleFormats&) = delete;
    LocaleFormats& operator=(const LocaleFormats&) = delete;

    // The formats of `language`, built on first use and kept for the whole process.
    [[nodiscard]] static const LocaleFormats& of(rodezer_ododod::AppLanguage language);

    [[nodiscard]] rodezer_ododod::AppLanguage language() const { return _language; }
    // An amount in cents of `currency`, with the locale's symbol for it, its separators and
    // symbol position, without binary rounding on the way.
    [[nodiscard]] QString currencyFromCents(qint64 cents, ShopCurrency currency) const;
    // The wall-clock date and time that `dateTime` shows (in its own time zone); empty for an
    // invalid date-time.
    [[nodiscard]] QString date(const QDateTime& dateTime) const;
    [[nodiscard]] QString time(const QDateTime& dateTime) const;

private:
    rodezer_ododod::AppLanguage _language;
    // One format per shop currency, in the order of `ShopCurrency`.
    std::array<std::unique_ptr<const icu::NumberFormat>, 3> _money;
    std::unique_ptr<const icu::DateFormat> _date;
    std::unique_ptr<const icu::DateFormat> _time;
};

} // namespace vn_vedavodo
