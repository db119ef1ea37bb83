/*
 * Builds the UI language from two settings, reading the code first because the default for the
 * country depends on it.
 */
#include "core/settings/ui_language.h"

#include "core/settings/setting_keys.h"

#include <QLocale>

namespace vn_vedavodo {

using rodezer_ododod::AppLanguage;

AppLanguage storedUiLanguage(vn_storage_repository::VnStorageRepository& settings, AppLanguage system) {
    const QString code = settings.initAndGet(settings::languageCode, system.languageCode());
    // A stored language without its country takes that language's first country.
    QString country = system.countryCode();
    // With a system language of de/AT and a stored "en", keeping the system's country would pair
    // "en" with "AT". A code that no listed language has keeps the system's country.
    if (code != system.languageCode()) {
        for (const AppLanguage language : AppLanguage::values()) {
            if (language.languageCode() == code) {
                country = language.countryCode();
                break;
            }
        }
    }
    return AppLanguage::withCodeAndCountry(code, settings.initAndGet(settings::languageCountry, country));
}

AppLanguage storedUiLanguage(vn_storage_repository::VnStorageRepository& settings) {
    // Being static, this is worked out at the first call and reused until the program ends.
    static const AppLanguage system = AppLanguage::firstSpokenOf(QLocale::system().uiLanguages());
    return storedUiLanguage(settings, system);
}

} // namespace vn_vedavodo
