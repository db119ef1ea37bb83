#pragma once

#include "rodezer_ododod/config/app_language.h"
#include "vn_storage_repository/storage_repository.h"

namespace vn_vedavodo {

// The UI language kept in the settings ("lang_code"/"lang_country"). Before staff have chosen
// one, the app starts in `systemLanguage` (the computer's own language when the app is written
// in it, else German), which is kept in the settings like every default.
[[nodiscard]] rodezer_ododod::AppLanguage
storedUiLanguage(vn_storage_repository::VnStorageRepository& settings,
                 rodezer_ododod::AppLanguage systemLanguage);
// The same with the language of this computer: the system locale's languages, read once from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
[[nodiscard]] rodezer_ododod::AppLanguage
storedUiLanguage(vn_storage_repository::VnStorageRepository& settings);

} // namespace vn_vedavodo
