#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace rodezer_ododod {

// The languages staff can run the app in, in the order of the language menu.
class AppLanguage final {
public:
    enum Member { Deutsch, Schweizerdeutsch, English, Nederlands, Czech, Italiano, Espanol, Francais };

    constexpr AppLanguage(Member member = Deutsch)
        : _member(member) {}

    [[nodiscard]] static const std::array<AppLanguage, 8>& values();
    // The first language with exactly these codes (case-sensitive), else Deutsch.
    [[nodiscard]] static AppLanguage withCodeAndCountry(const QString& code, const QString& country);
    // The first of `uiLanguages` (locale names such as "en-GB", "de_CH" or "fr", the most
    // preferred first) that the app is written in: German of Switzerland for "de-CH", the first
    // language with that code otherwise. German when none is.
    [[nodiscard]] static AppLanguage firstSpokenOf(const QStringList& uiLanguages);

    [[nodiscard]] constexpr Member member() const { return _member; }
    [[nodiscard]] constexpr int index() const { return static_cast<int>(_member); }
    [[nodiscard]] QString languageCode() const;
    [[nodiscard]] QString countryCode() const;
    [[nodiscard]] QString name() const;
    // "AppLanguage." and the member name, for log lines.
    [[nodiscard]] QString toString() const;

    friend constexpr bool operator==(AppLanguage a, AppLanguage b) { return a._member == b._member; }

private:
    Member _member;
};

} // namespace rodezer_ododod
