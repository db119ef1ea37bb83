#pragma once

#include "core/l10n/app_localizations.h"
#include "rodezer_ododod/config/app_language.h"
#include "vn_version/version.h"

#include <functional>

namespace vn_vedavodo {

// The current UI language, asked anew at each call of the source the wiring gives (the settings
// "lang_code"/"lang_country"); German while none is given.
[[nodiscard]] rodezer_ododod::AppLanguage uiLanguage();
void setUiLanguageSource(std::function<rodezer_ododod::AppLanguage()> source);
// The texts of the current UI language; widgets read them whenever they (re)build.
[[nodiscard]] const AppLocalizations& uiTexts();

// The version text shown in the drawer and on the information page.
inline const QString appVersionText = QStringLiteral(VN_VERSION_TEXT);
inline const QString appTitle = QStringLiteral("Varnolt Store App");

} // namespace vn_vedavodo
