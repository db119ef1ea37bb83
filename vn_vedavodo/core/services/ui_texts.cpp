/*
 * Both overloads ask _current anew on each call and keep no pointer to the texts between calls.
 */
#include "core/services/ui_texts.h"

#include "core/l10n/app_localizations.h"

namespace vn_vedavodo {

QString UiTexts::operator()(QString (AppLocalizations::*key)() const, const char* english) const {
    // The test for an empty _current comes first because calling an empty std::function throws.
    if (const AppLocalizations* texts = _current ? _current() : nullptr)
        return (texts->*key)();
    return QString::fromUtf8(english);
}

QString UiTexts::operator()(QString (AppLocalizations::*key)(const QString&) const, const QString& value,
                            const char* english) const {
    if (const AppLocalizations* texts = _current ? _current() : nullptr)
        return (texts->*key)(value);
    return QString::fromUtf8(english).arg(value);
}

} // namespace vn_vedavodo
