#pragma once

#include "core/l10n/app_localizations_keys.h"

#include <QStringView>

namespace vn_vedavodo {

// The forms of a text chosen by a count. zero, one and two are taken for exactly 0, 1 and 2
// when given; any other count takes the form of its CLDR plural category, else `other`.
struct AppLocalizationPluralTexts {
    QStringView zero;
    QStringView one;
    QStringView two{};
    QStringView few{};
    QStringView many{};
    QStringView other;
};

// One language's texts: one field per key, each holding the text with its placeholders still
// in braces. A language table fills every field with designated initializers in key order, so
// a missing, misspelt or misplaced key fails the build.
struct AppLocalizationTexts {
#define VN_L10N_FIELD(key, ...) QStringView key;
#define VN_L10N_PLURAL_FIELD(key) AppLocalizationPluralTexts key;
    VN_APP_LOCALIZATIONS_KEYS(VN_L10N_FIELD, VN_L10N_FIELD, VN_L10N_FIELD, VN_L10N_PLURAL_FIELD)
#undef VN_L10N_FIELD
#undef VN_L10N_PLURAL_FIELD
};

enum class AppLocalizationKind { Text, WithString, WithInt, Plural };

// What the program knows of one key: its name, its kind, its placeholder in braces ("{name}";
// "{count}" for plural texts, empty for plain ones) and where its text sits in a table.
struct AppLocalizationKey {
    const char* name;
    AppLocalizationKind kind;
    QStringView placeholder;
    QStringView AppLocalizationTexts::*text;
    AppLocalizationPluralTexts AppLocalizationTexts::*plural;
};

inline constexpr AppLocalizationKey kAppLocalizationKeys[] = {
#define VN_L10N_TEXT_KEY(key) {#key, AppLocalizationKind::Text, {}, &AppLocalizationTexts::key, nullptr},
#define VN_L10N_STRING_KEY(key, placeholder)                                                                 \
    {#key, AppLocalizationKind::WithString, u"{" #placeholder "}", &AppLocalizationTexts::key, nullptr},
#define VN_L10N_INT_KEY(key, placeholder)                                                                    \
    {#key, AppLocalizationKind::WithInt, u"{" #placeholder "}", &AppLocalizationTexts::key, nullptr},
#define VN_L10N_PLURAL_KEY(key)                                                                              \
    {#key, AppLocalizationKind::Plural, u"{count}", nullptr, &AppLocalizationTexts::key},
    VN_APP_LOCALIZATIONS_KEYS(VN_L10N_TEXT_KEY, VN_L10N_STRING_KEY, VN_L10N_INT_KEY, VN_L10N_PLURAL_KEY)
#undef VN_L10N_TEXT_KEY
#undef VN_L10N_STRING_KEY
#undef VN_L10N_INT_KEY
#undef VN_L10N_PLURAL_KEY
};

} // namespace vn_vedavodo
