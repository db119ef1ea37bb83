/*
 * Checks the app's texts at three levels: the raw tables, read field by field through the key
 * list; the lookup that turns a locale name or an AppLanguage into a table; and finished texts,
 * with plural forms chosen and arguments filled in. Tests of wording name a language by its short
 * code and get its table from texts(). The tables are only read here, so no test depends on
 * another having run. The wording is pinned as literals, so a changed translation needs the same
 * change here.
 */
#include "core/l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

using rodezer_ododod::AppLanguage;
using vn_vedavodo::AppLocalizationKind;
using vn_vedavodo::AppLocalizations;
using vn_vedavodo::appLocalizationsOf;
using vn_vedavodo::kAppLocalizationKeys;
using vn_vedavodo::lookupAppLocalizations;

namespace {

// Returns a reference, so there must be a table to refer to even for an unknown code: the failure
// is recorded and the English table stands in, which lets the calling test run on to its end.
// ADD_FAILURE is used because the fatal ASSERT macros only work in functions that return void.
const AppLocalizations& texts(const char* code) {
    const auto found = lookupAppLocalizations(QString::fromLatin1(code));
    if (!found.ok()) {
        ADD_FAILURE() << "no texts for " << code;
        return appLocalizationsOf(AppLanguage::English);
    }
    return *found.localizations;
}

// Braces left in a text once its own placeholder is taken out.
bool hasStrayBraces(QStringView text, QStringView placeholder) {
    // Works on a copy, since taking the placeholder out changes the string. With the placeholder
    // "{name}", "Delete {name}?" becomes "Delete ?" and passes, while a misspelt "Delete {nme}?"
    // keeps its braces and is reported.
    QString rest = text.toString();
    if (!placeholder.isEmpty()) {
        rest.remove(placeholder.toString());
    }
    return rest.contains(u'{') || rest.contains(u'}');
}

// Walks the key list once per supported language. Each key carries pointers to members, so
// `table.*key.text` reads that key's field from whichever table is at hand, and a key added to the
// list is checked here without a new line of test code.
TEST(AppLocalizationTables, everyKeyHasATextWithItsOwnPlaceholderInEveryLanguage) {
    for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
        const auto found = lookupAppLocalizations(code);
        // Fatal, because the next line reads through the pointer that a failed lookup does not
        // provide.
        ASSERT_TRUE(found.ok()) << code.toStdString();
        const vn_vedavodo::AppLocalizationTexts& table = found.localizations->texts();
        for (const auto& key : kAppLocalizationKeys) {
            // The expectations below do not name the language or the key themselves; this trace
            // adds both to any failure in this round.
            SCOPED_TRACE(code.toStdString() + " " + key.name);
            // A key's kind decides which of its two member pointers is used: `text` for single
            // texts, `plural` for sets of forms. The `continue` at the end of this branch keeps
            // single texts away from the plural checks.
            if (key.kind != AppLocalizationKind::Plural) {
                const QStringView text = table.*key.text;
                EXPECT_FALSE(text.isEmpty());
                // A plain text must not hold its key's placeholder, and a text of another single
                // kind must hold it exactly once, so an argument is neither lost nor shown twice.
                // An empty placeholder counts as 0 without a search, since looking for an empty
                // string tells nothing about the text.
                EXPECT_EQ(key.placeholder.isEmpty() ? 0 : text.count(key.placeholder),
                          key.kind == AppLocalizationKind::Text ? 0 : 1);
                EXPECT_FALSE(hasStrayBraces(text, key.placeholder)) << text.toString().toStdString();
                continue;
            }
            const vn_vedavodo::AppLocalizationPluralTexts& forms = table.*key.plural;
            // Only zero, one and other have to be filled. The forms two, few and many may be
            // empty, because the choice then falls back to other: Czech gives "3 zařízení
            // CashGuard" from other although 3 belongs to "few".
            EXPECT_FALSE(forms.zero.isEmpty());
            EXPECT_FALSE(forms.one.isEmpty());
            // The number must appear in other, which serves many different counts. The other forms
            // are not held to this, as "No terminals" for zero shows no number at all.
            EXPECT_EQ(forms.other.count(key.placeholder), 1);
            // Covers the optional forms as well; an empty one has no braces and passes.
            for (QStringView form : {forms.zero, forms.one, forms.two, forms.few, forms.many, forms.other}) {
                EXPECT_FALSE(hasStrayBraces(form, key.placeholder)) << form.toString().toStdString();
            }
        }
    }
}

// A text the same as the English one is a text nobody translated, unless the word is the same in
// that language (names, "Test", "Status", ...): those are listed here, key by key.
TEST(AppLocalizationTables, noTextIsLeftInEnglishUnlessTheLanguageSaysItSo) {
    // Maps a language code to the keys whose text may equal the English one. Only the languages
    // listed here are compared, so a new language needs its own entry, even an empty one, to be
    // covered. The permission is not checked the other way round: a listed key whose text does
    // differ passes unnoticed.
    const std::map<std::string, std::set<std::string>> sameAsEnglish{
        {"de",
         {"autostart", "buttonTest", "cgConfigPort", "cgConfigServer", "cgDevName", "cgStatusServerOffline",
          "datatableParameter", "drawerDashboard", "drawerEasyZvt", "status", "terminalMarkZvt",
          "terminalsTerminal", "transactionMarkTest", "zvtSoftwareLine", "zvtStatusLine", "terminalFieldName",
          "terminalFieldPort"}},
        {"fr",
         {"buttonTest", "drawerEasyZvt", "terminalMarkZvt", "transactionMarkTest", "terminalFieldPort",
          "transactionTrace"}},
        {"it",
         {"buttonTest", "cgConfigPassword", "cgConfigServer", "cgStatusServerOffline", "drawerDashboard",
          "drawerEasyZvt", "imprintContactFax", "no", "terminalMarkZvt", "transactionMarkTest",
          "zvtSoftwareLine", "terminalFieldPassword", "transactionTrace"}},
        {"es",
         {"drawerEasyZvt", "imprintContactFax", "no", "terminalMarkZvt", "terminalsTerminal",
          "zvtSoftwareLine", "transactionTrace"}},
        {"nl",
         {"autostart", "buttonTest", "cgConfigServer", "cgStatusServerOffline", "datatableParameter",
          "drawerDashboard", "drawerEasyZvt", "imprintContact", "imprintContactFax", "status",
          "terminalMarkZvt", "terminalsTerminal", "transactionMarkTest", "zvtSoftwareLine", "zvtStatusLine",
          "transactionTrace"}},
        {"cs",
         {"buttonTest", "cgConfigPort", "cgConfigServer", "drawerEasyZvt", "imprintContactFax",
          "terminalMarkZvt", "transactionMarkTest", "zvtSoftwareLine", "terminalFieldPort",
          "transactionTrace"}},
    };
    // The reference stays usable through the loop because texts() hands out a table that lives on
    // between lookups, not a copy.
    const vn_vedavodo::AppLocalizationTexts& english = texts("en").texts();
    for (const auto& [code, allowed] : sameAsEnglish) {
        const vn_vedavodo::AppLocalizationTexts& table = texts(code.c_str()).texts();
        for (const auto& key : kAppLocalizationKeys) {
            // Plural keys are left out since their texts sit behind `key.plural`, and the
            // comparison below reads `key.text`.
            if (key.kind == AppLocalizationKind::Plural || allowed.contains(key.name))
                continue;
            // Compares the characters of the two texts, so a difference in case or punctuation
            // alone is enough to count as translated.
            EXPECT_NE(table.*key.text, english.*key.text)
                << code << " " << key.name
                << " is still English: " << (english.*key.text).toString().toStdString();
        }
    }
}

// The part before "_" or "-" picks the table and the region is ignored: "de_CH" and "de-CH" both
// give "de". The match is case-sensitive, so "DE" is refused, as is the empty string.
TEST(AppLocalizationLookup, choosesByLanguageCodeAloneAndRejectsOthersWithTheStatedError) {
    struct Case {
        const char* locale;
        const char* localeName; // nullptr: unsupported
        // Read only for unsupported locales; null in the other rows.
        const char* shownInError;
    };
    const Case cases[] = {
        {"de", "de", nullptr},           {"de_CH", "de", nullptr},
        {"de-CH", "de", nullptr},        {"en-US", "en", nullptr},
        {"en_GB", "en", nullptr},        {"cs_CZ", "cs", nullptr},
        {"es", "es", nullptr},           {"fr-FR", "fr", nullptr},
        {"it", "it", nullptr},           {"nl_NL", "nl", nullptr},
        {"xx", nullptr, "\"xx\""},       {"pt-BR", nullptr, "\"pt-BR\""},
        {"DE", nullptr, "\"DE\""},       {"", nullptr, "\"\""},
        {"iw-IL", nullptr, "\"he-IL\""}, // a withdrawn code is replaced before it is shown
    };
    // isSupported() and the lookup are asked about the same locale, so that the two cannot drift
    // apart in what they accept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QString locale = QString::fromLatin1(c.locale);
        const auto found = lookupAppLocalizations(locale);
        EXPECT_EQ(AppLocalizations::isSupported(locale), c.localeName != nullptr);
        if (c.localeName != nullptr) {
            // Fatal, because the lines below read through the pointer. It leaves the whole test,
            // so the cases after a failing one are not run.
            ASSERT_TRUE(found.ok());
            EXPECT_EQ(found.localizations->localeName(), QString::fromLatin1(c.localeName));
            EXPECT_TRUE(found.error.isEmpty());
            EXPECT_EQ(found.localizations, lookupAppLocalizations(locale).localizations); // built once
        } else {
            EXPECT_FALSE(found.ok());
            // Only the start of the message is fixed. The closing quote and the ". " after it
            // belong to the compared part, so a longer locale that merely begins alike would not
            // match.
            EXPECT_TRUE(found.error.startsWith(
                QStringLiteral("AppLocalizations.delegate failed to load unsupported locale ") +
                QString::fromLatin1(c.shownInError) + QStringLiteral(". ")))
                << found.error.toStdString();
        }
    }
}

// Both ways to a table, by AppLanguage and by language code, must end at the same object. Two
// equal copies would not pass, since addresses are compared.
TEST(AppLocalizationLookup, everyAppLanguageHasTheTextsOfItsLanguageCode) {
    for (const AppLanguage language : AppLanguage::values()) {
        SCOPED_TRACE(language.toString().toStdString());
        const AppLocalizations& byLanguage = appLocalizationsOf(language);
        EXPECT_EQ(byLanguage.localeName(), language.languageCode());
        EXPECT_EQ(&byLanguage, lookupAppLocalizations(language.languageCode()).localizations);
    }
    // The loop above only compares one lookup with another. This fixed German word pins down what
    // a user of Schweizerdeutsch really gets to read.
    EXPECT_EQ(appLocalizationsOf(AppLanguage::Schweizerdeutsch).drawerExit(), QStringLiteral("Beenden"));
}

// A count of 0, 1 or 2 first tries the form for exactly that number; then comes the form for the
// language's plural category, and other when that form is empty. In Czech, 3 falls under "few" and
// gives "3 terminály", while 5 falls under "other" and gives "5 terminálů".
TEST(AppLocalizationTexts, pluralsTakeExactZeroOneTwoFirstThenTheCldrCategory) {
    struct Case {
        const char* code;
        bool devices; // nCgDevices, else nTerminals
        int count;
        // UTF-16 literals keep accented letters exact whatever the source or system encoding;
        // fromUtf16() without a length reads up to the closing zero.
        const char16_t* expected;
    };
    const Case cases[] = {
        {"en", false, 0, u"No terminals"},
        {"en", false, 1, u"1 terminal"},
        {"en", false, 2, u"2 terminals"},
        {"en", false, 5, u"5 terminals"},
        {"de", false, 0, u"Keine Terminals"},
        {"de", false, 1, u"1 Terminal"},
        {"de", false, 2, u"2 Terminals"},
        {"de", false, 5, u"5 Terminals"},
        {"en", true, 0, u"no CashGuard devices"},
        {"en", true, 1, u"1 CashGuard device"},
        {"en", true, 12345, u"12345 CashGuard devices"}, // decimal, no grouping
        {"cs", false, 0, u"Žádné terminály"},
        {"cs", false, 1, u"1 terminál"},
        {"cs", false, 2, u"2 terminály"},
        {"cs", false, 3, u"3 terminály"},
        {"cs", false, 4, u"4 terminály"},
        {"cs", false, 5, u"5 terminálů"},
        {"cs", true, 3, u"3 zařízení CashGuard"},     // "few" has no form of its own here: other
        {"fr", false, 0, u"Aucun terminal"},          // exact zero wins over French "one" for 0
        {"fr", false, 1000000, u"1000000 terminaux"}, // "many" falls back to other
        {"es", true, 0, u"ningún dispositivo CashGuard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.count));
        const AppLocalizations& t = texts(c.code);
        // The flag picks between two texts with different sets of forms, which is how a language
        // with its own "few" form for one and none for the other can be tested in one table.
        EXPECT_EQ(c.devices ? t.nCgDevices(c.count) : t.nTerminals(c.count), QString::fromUtf16(c.expected));
    }
}

// Whole sentences are compared, so the argument's position counts as well as its presence: English
// puts the name last in "Delete Kasse 1?", German first in "Kasse 1 löschen?".
TEST(AppLocalizationTexts, placeholdersTakeTheArgumentWhereTheLanguagePutsIt) {
    const QString name = QStringLiteral("Kasse 1");
    struct Case {
        const char* code;
        // The texts take arguments of different types, a name or a number, so each case wraps its
        // own call; std::function gives lambdas with and without captures one common type.
        std::function<QString(const AppLocalizations&)> text;
        const char16_t* expected;
    };
    // The cases that capture do so by reference, which holds because `name` lives until the end of
    // the test. Numbers appear as plain digits (30600, not 30,600), and cgDevicesSetUp() also
    // picks a plural form: 1 gives "1 device set up.", 2 gives "2 devices set up."
    const Case cases[] = {
        {"en", [&](const AppLocalizations& t) { return t.cgConfirmDelete(name); }, u"Delete Kasse 1?"},
        {"de", [&](const AppLocalizations& t) { return t.cgConfirmDelete(name); }, u"Kasse 1 löschen?"},
        {"es", [&](const AppLocalizations& t) { return t.cgConfirmDelete(name); }, u"Kasse 1 ¿borrar?"},
        {"en", [&](const AppLocalizations& t) { return t.snackbarMessageTerminalCreated(name); },
         u"Payment-Terminal created: Kasse 1."},
        {"en", [&](const AppLocalizations& t) { return t.snackbarMessageTerminalDeleted(name); },
         u"Payment-Terminal deleted: Kasse 1"},
        {"en", [&](const AppLocalizations& t) { return t.snackbarMessageChangesSaved(name); },
         u"Changes saved: Kasse 1"},
        {"en", [](const AppLocalizations& t) { return t.snackbarMessagePortSet(30600); },
         u"Network port set: 30600"},
        {"en", [](const AppLocalizations& t) { return t.cgDevicesSetUp(2); }, u"2 devices set up."},
        {"en", [](const AppLocalizations& t) { return t.cgDevicesSetUp(1); }, u"1 device set up."},
        {"cs", [](const AppLocalizations& t) { return t.cgDevicesSetUp(3); }, u"3 zařízení nastavena."},
        {"en",
         [](const AppLocalizations& t) { return t.snackbarMessageItemCopied(QStringLiteral("App path")); },
         u"App path copied."},
        {"fr", [&](const AppLocalizations& t) { return t.terminalsTerminal(name); },
         u"Créer un nouveau terminal: Kasse 1"},
        {"nl", [&](const AppLocalizations& t) { return t.snackbarMessageTestPaymentDone(name); },
         u"Test betaling gestart. Terminal: Kasse 1"},
        // an argument that looks like a placeholder is inserted as it is
        {"en", [](const AppLocalizations& t) { return t.cgSnackbarDeviceCreated(QStringLiteral("{count}")); },
         u"CashGuard device created: {count}"},
    };
    for (const Case& c : cases) {
        // Traces the expected sentence and not the code, because many cases share the same
        // language.
        SCOPED_TRACE(QString::fromUtf16(c.expected).toStdString());
        EXPECT_EQ(c.text(texts(c.code)), QString::fromUtf16(c.expected));
    }
}

// Pins the full wording of four messages in each of the seven languages listed, including
// punctuation: the French "Transaction introuvable." ends with a full stop while its English
// counterpart has none.
TEST(AppLocalizationTexts, theMessagesForThePosInEveryLanguage) {
    struct Case {
        const char* code;
        const char16_t* transactionNotFound;
        const char16_t* terminalNotFound;
        const char16_t* sourceTransactionNotFound;
        const char16_t* cancelledByKorvaApp;
    };
    const Case cases[] = {
        {"cs", u"Transakce nebyla nalezena", u"Terminál nebyl nalezen. Vytvořte prosím.",
         u"Původní transakce pro reverzní transakci nebyla nalezena.", u"Zrušeno aplikací KORVA"},
        {"de", u"Transaktion wurde nicht gefunden", u"Terminal nicht gefunden. Bitte anlegen.",
         u"Ursprungs-Transaktion für Storno nicht gefunden.", u"Abgebrochen durch KORVA App"},
        {"en", u"Transaction not found", u"Terminal not found. Please create one.",
         u"Source transaction for refund not found.", u"Canceled by KORVA App"},
        {"es", u"Transacción no encontrada", u"Terminal no encontrada. Por favor, crea.",
         u"No se ha encontrado la transacción de origen para la anulación.", u"Cancelado por KORVA App"},
        {"fr", u"Transaction introuvable.", u"Terminal non trouvé. Veuillez créer la transaction.",
         u"Transaction d'origine pour l'annulation introuvable.", u"Annulée par KORVA App"},
        {"it", u"Transazione non trovata", u"Terminale non trovato. Si prega di creare.",
         u"Transazione di origine per l'inversione non trovata.", u"Annullato da KORVA App"},
        {"nl", u"Transactie niet gevonden", u"Terminal niet gevonden. Maak alsjeblieft.",
         u"Oorsprong transactie voor terugboeking niet gevonden.", u"Geannuleerd door KORVA App"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const AppLocalizations& t = texts(c.code);
        EXPECT_EQ(t.transactionServiceTransactionNotFound(), QString::fromUtf16(c.transactionNotFound));
        EXPECT_EQ(t.transactionServiceTerminalNotFound(), QString::fromUtf16(c.terminalNotFound));
        EXPECT_EQ(t.transactionServiceSourceTransactionNotFound(),
                  QString::fromUtf16(c.sourceTransactionNotFound));
        EXPECT_EQ(t.transactionServiceCancelledByKorvaApp(), QString::fromUtf16(c.cancelledByKorvaApp));
    }
}

} // namespace
