/*
 * Keeps one language source for the whole process and asks it at each lookup, so a changed
 * language shows at the next call.
 */
#include "ui/ui_texts.h"

namespace vn_vedavodo {

namespace {
// The local static exists from its first use, whatever the initialization order.
std::function<rodezer_ododod::AppLanguage()>& languageSource() {
    static std::function<rodezer_ododod::AppLanguage()> source;
    return source;
}
} // namespace

void setUiLanguageSource(std::function<rodezer_ododod::AppLanguage()> source) {
    languageSource() = std::move(source);
}

rodezer_ododod::AppLanguage uiLanguage() {
    const auto& source = languageSource();
    return source ? source() : rodezer_ododod::AppLanguage::Deutsch;
}

const AppLocalizations& uiTexts() {
    return appLocalizationsOf(uiLanguage());
}

} // namespace vn_vedavodo
