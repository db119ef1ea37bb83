/*
 * Turns a locale string or an app language into a set of interface texts, and fills counts and
 * values into those texts. The language objects live in one holder built on first use, and both
 * lookup functions hand out pointers or references into it. A locale string is cut to its language
 * code, modernised and matched by name, while an app language is mapped directly by a switch. The
 * accessors are generated from the key list and read the language's table, with plural texts going
 * through ICU's plural rules.
 */
#include "core/l10n/app_localizations.h"

#include "core/logging/log_categories.h"

#include <QHash>
#include <QLoggingCategory>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <array>
#include <utility>

namespace vn_vedavodo {

namespace {

// Replaces every occurrence of the placeholder; a text without it comes back unchanged. The
// inserted value is not scanned again, so braces inside it stay as they are.
QString fill(QStringView text, QStringView placeholder, const QString& value) {
    return text.toString().replace(placeholder.toString(), value);
}

// ISO 639 codes that were withdrawn, with the codes that replaced them.
QString currentLanguageCode(const QString& code) {
    static const QHash<QString, QString> replaced{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    // A code that is not in the table, the empty one included, is returned as it came. The match
    // is case-sensitive.
    return replaced.value(code, code);
}

// Splits "de_CH" / "de-CH" into the current language code and the rest ("_CH").
std::pair<QString, QString> splitLocale(const QString& locale) {
    // Stops at the first separator: "de_CH.UTF-8" gives "de" and "_CH.UTF-8". Without a separator
    // the whole string is the code and the rest is empty.
    qsizetype end = 0;
    while (end < locale.size() && locale[end] != u'-' && locale[end] != u'_' && locale[end] != u'.' &&
           locale[end] != u'@') {
        ++end;
    }
    return {currentLanguageCode(locale.left(end)), locale.mid(end)};
}

struct AllLocalizations {
    AppLocalizationsCs cs;
    AppLocalizationsDe de;
    AppLocalizationsEn en;
    AppLocalizationsEs es;
    AppLocalizationsFr fr;
    AppLocalizationsIt it;
    AppLocalizationsNl nl;
};

const AllLocalizations& all() {
    // Built on the first call, which C++ makes safe across threads, and kept until the process
    // exits, so callers may hold on to what they get.
    static const AllLocalizations localizations;
    return localizations;
}

const AppLocalizations* forLanguageCode(const QString& code) {
    const AllLocalizations& a = all();
    // Must name the same languages as supportedLanguageCodes(), or isSupported() and
    // lookupAppLocalizations() would disagree.
    const std::array<const AppLocalizations*, 7> inOrder{&a.cs, &a.de, &a.en, &a.es, &a.fr, &a.it, &a.nl};
    for (const AppLocalizations* candidate : inOrder) {
        if (candidate->localeName() == code) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace

// Keeps only the address of the table, so the table must outlive this object.
AppLocalizations::AppLocalizations(QString localeName, const AppLocalizationTexts& texts)
    : _localeName(std::move(localeName))
    , _texts(&texts) {
    // ICU calls do nothing when handed a failed status, so it has to start as success.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(_localeName.toUtf8().constData()), status));
    if (U_SUCCESS(status)) {
        _pluralRules = std::move(rules);
    } else {
        // Without rules the object stays usable: plural() then treats the category as "other".
        qCWarning(lcAppLocalizations).noquote()
            << "AppLocalizations(): no plural rules for" << _localeName << "-" << u_errorName(status);
    }
}

// Defined here because the header only forward-declares PluralRules, and deleting it needs the
// complete type.
AppLocalizations::~AppLocalizations() = default;

const QStringList& AppLocalizations::supportedLanguageCodes() {
    static const QStringList codes{QStringLiteral("cs"), QStringLiteral("de"), QStringLiteral("en"),
                                   QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("it"),
                                   QStringLiteral("nl")};
    return codes;
}

bool AppLocalizations::isSupported(const QString& locale) {
    return supportedLanguageCodes().contains(splitLocale(locale).first);
}

QString AppLocalizations::plural(const AppLocalizationPluralTexts& forms, int count) const {
    QStringView text;
    // Tests for null, not empty: a form given as an empty text still counts as given.
    if (count == 0 && !forms.zero.isNull()) {
        text = forms.zero;
    } else if (count == 1 && !forms.one.isNull()) {
        text = forms.one;
    } else if (count == 2 && !forms.two.isNull()) {
        text = forms.two;
    } else {
        // Also reached by 0, 1 or 2 when the exact form is absent. In Czech, 2 without its own
        // form and 3 both fall in "few", while 5 falls in "other".
        const icu::UnicodeString category =
            _pluralRules ? _pluralRules->select(static_cast<int32_t>(count)) : icu::UnicodeString(u"other");
        const std::pair<const char16_t*, QStringView> byCategory[] = {
            {u"zero", forms.zero}, {u"one", forms.one},   {u"two", forms.two},
            {u"few", forms.few},   {u"many", forms.many},
        };
        for (const auto& [name, form] : byCategory) {
            if (category == icu::UnicodeString(name) && !form.isNull()) {
                text = form;
            }
        }
        // Covers the category "other", which the list above leaves out, and a category whose form
        // the language did not give.
        if (text.isNull()) {
            text = forms.other;
        }
    }
    return fill(text, u"{count}", QString::number(count));
}

#define VN_L10N_DEFINE_TEXT(key)                                                                             \
    QString AppLocalizations::key() const {                                                                  \
        return _texts->key.toString();                                                                       \
    }
// The parameter name and the text in braces come from the same macro argument, so they cannot
// drift apart.
#define VN_L10N_DEFINE_WITH_STRING(key, placeholder)                                                         \
    QString AppLocalizations::key(const QString& placeholder) const {                                        \
        return fill(_texts->key, u"{" #placeholder "}", placeholder);                                        \
    }
#define VN_L10N_DEFINE_WITH_INT(key, placeholder)                                                            \
    QString AppLocalizations::key(int placeholder) const {                                                   \
        return fill(_texts->key, u"{" #placeholder "}", QString::number(placeholder));                       \
    }
#define VN_L10N_DEFINE_PLURAL(key)                                                                           \
    QString AppLocalizations::key(int count) const {                                                         \
        return plural(_texts->key, count);                                                                   \
    }
VN_APP_LOCALIZATIONS_KEYS(VN_L10N_DEFINE_TEXT, VN_L10N_DEFINE_WITH_STRING, VN_L10N_DEFINE_WITH_INT,
                          VN_L10N_DEFINE_PLURAL)
#undef VN_L10N_DEFINE_TEXT
#undef VN_L10N_DEFINE_WITH_STRING
#undef VN_L10N_DEFINE_WITH_INT
#undef VN_L10N_DEFINE_PLURAL

AppLocalizationsLookup lookupAppLocalizations(const QString& locale) {
    const auto [code, rest] = splitLocale(locale);
    if (const AppLocalizations* found = forLanguageCode(code)) {
        return {found, {}};
    }
    // Built from the replaced code, so "iw_IL" is reported as "he_IL".
    const QString shown = code + rest;
    qCWarning(lcAppLocalizations).noquote() << "lookupAppLocalizations(): unsupported locale" << shown;
    return {nullptr, QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") +
                         shown +
                         QStringLiteral("\". This is likely an issue with the generation of the "
                                        "localizations; please report it.")};
}

const AppLocalizations& appLocalizationsOf(rodezer_ododod::AppLanguage language) {
    using rodezer_ododod::AppLanguage;
    const AllLocalizations& a = all();
    switch (language.member()) {
    case AppLanguage::Deutsch:
    case AppLanguage::Schweizerdeutsch:
        return a.de;
    case AppLanguage::English:
        return a.en;
    case AppLanguage::Nederlands:
        return a.nl;
    case AppLanguage::Czech:
        return a.cs;
    case AppLanguage::Italiano:
        return a.it;
    case AppLanguage::Espanol:
        return a.es;
    case AppLanguage::Francais:
        return a.fr;
    }
    // Reached only by a value without a case above, which then gets German.
    return a.de;
}

} // namespace vn_vedavodo
