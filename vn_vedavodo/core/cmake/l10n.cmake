# The app's texts in seven languages (one table per language), plural rules and locale formats.
target_sources(vn_vedavodo_core PRIVATE
    l10n/app_localizations_keys.h
    l10n/app_localization_texts.h
    l10n/app_localizations.h l10n/app_localizations.cpp
    l10n/app_localizations_cs.cpp
    l10n/app_localizations_de.cpp
    l10n/app_localizations_en.cpp
    l10n/app_localizations_es.cpp
    l10n/app_localizations_fr.cpp
    l10n/app_localizations_it.cpp
    l10n/app_localizations_nl.cpp
    l10n/locale_formats.h l10n/locale_formats.cpp
    l10n/shop_currency.h l10n/shop_currency.cpp)
target_link_libraries(vn_vedavodo_core PUBLIC ICU::uc ICU::i18n)

if(VN_BUILD_TESTS)
    vn_add_core_test(app_localizations_test tests/app_localizations_test.cpp)
    vn_add_core_test(l10n_locale_formats_test tests/l10n_locale_formats_test.cpp)
endif()
