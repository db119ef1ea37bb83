#include "ui/ui_texts.h"

#include "core/globals.h"

namespace vn_vedavodo {

rodezer_ododod::AppLanguage uiLanguage() {
    const Globals* globals = Globals::instance();
    return globals ? globals->language() : rodezer_ododod::AppLanguage::Deutsch;
}

const AppLocalizations& uiTexts() {
    return appLocalizationsOf(uiLanguage());
}

} // namespace vn_vedavodo
