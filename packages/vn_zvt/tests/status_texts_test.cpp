// Texts for result codes and intermediate statuses, the language choice, and PAN masking.

#include "vn_zvt/pan_mask.h"
#include "vn_zvt/status_texts.h"
#include "zvt_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace vn_zvt {
namespace {

// The language part before "_" or "-" decides, whatever its case: "NL_be" is Dutch, and "en_DE"
// stays English although its region is German. It has to match as a whole, so "des" and "fra" are
// not taken for German and French. An empty or unlisted code gives English.
TEST(Language, EachUiLanguageGetsItsOwnAndEveryOtherEnglish) {
    const struct {
        const char16_t* code;
        Language language;
    } cases[] = {
        {u"de", Language::German},     {u"de_CH", Language::German},  {u"de-CH", Language::German},
        {u"de_AT", Language::German},  {u"DE", Language::German},     {u"gsw", Language::German},
        {u"gsw_CH", Language::German}, {u"fr", Language::French},     {u"fr_CH", Language::French},
        {u"it", Language::Italian},    {u"it-CH", Language::Italian}, {u"es", Language::Spanish},
        {u"nl", Language::Dutch},      {u"NL_be", Language::Dutch},   {u"cs", Language::Czech},
        {u"cs_CZ", Language::Czech},   {u"en", Language::English},    {u"en_DE", Language::English},
        {u"des", Language::English},   {u"fra", Language::English},   {u"", Language::English},
        {u"d", Language::English},     {u"pl", Language::English},
    };
    // The rows share one expectation, so the code is streamed to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(languageForUiCode(c.code), c.language) << QString::fromUtf16(c.code).toStdString();
}

// These are the languages the next test compares with both German and English. A language added to
// the library is checked there only once it is listed here as well.
constexpr Language ownLanguages[] = {Language::French, Language::Italian, Language::Spanish, Language::Dutch,
                                     Language::Czech};

// Words a language shares with German or English, where the same text is that language's own.
bool sharedWord(Language language, const QString& text) {
    // The exception is used only in the comparison with the German status text. A Dutch text equal
    // to the English one still fails.
    return language == Language::Dutch && text == QStringLiteral("Servicemodus");
}

// Every status and result text exists in French, Italian, Spanish, Dutch and Czech of its own: none
// of them falls back to the English or the German text.
TEST(StatusTexts, EveryTextHasItsOwnInTheOtherFiveLanguages) {
    // Counts the statuses that were really compared. Without it the test would pass if the lookup
    // returned an empty text for every byte, as the loop would then skip them all.
    int statuses = 0;
    // The counter is an int because a quint8 would wrap from 0xFF to 0x00 and the loop would not
    // end.
    for (int status = 0; status <= 0xFF; ++status) {
        const QString english = intermediateStatusText(quint8(status), Language::English);
        const QString german = intermediateStatusText(quint8(status), Language::German);
        // An empty English text marks a byte without a text, such as a gap in the table. The other
        // languages are not looked at for such a byte.
        if (english.isEmpty())
            continue;
        ++statuses;
        for (const Language language : ownLanguages) {
            const QString text = intermediateStatusText(quint8(status), language);
            // The trace names the status as two hex digits, for instance "0a" for 0x0A, since the
            // same three expectations run for many statuses and languages.
            SCOPED_TRACE(QStringLiteral("status %1, language %2: %3")
                             .arg(status, 2, 16, QLatin1Char('0'))
                             .arg(int(language))
                             .arg(text)
                             .toStdString());
            EXPECT_FALSE(text.isEmpty());
            EXPECT_NE(text, english);
            EXPECT_TRUE(text != german || sharedWord(language, text)) << "the German text";
        }
    }
    EXPECT_GT(statuses, 0);
    // The result codes are taken from the table instead of counting through all bytes. Codes
    // outside it, such as 0x33 and 0xB8, get a text made up from the number, which the next test
    // checks.
    for (const ResultCodeText& entry : resultCodeTable()) {
        for (const Language language : ownLanguages) {
            const QString text = resultCodeText(entry.code, language);
            SCOPED_TRACE(QStringLiteral("result %1, language %2: %3")
                             .arg(entry.code, 2, 16, QLatin1Char('0'))
                             .arg(int(language))
                             .arg(text)
                             .toStdString());
            EXPECT_FALSE(text.isEmpty());
            // The expected values come straight from the table row, which holds UTF-8. There is no
            // exception for shared words here, so a result text that equals the German one fails
            // in Dutch too.
            EXPECT_NE(text, QString::fromUtf8(entry.english));
            EXPECT_NE(text, QString::fromUtf8(entry.german));
        }
    }
}

// The texts made up from a code, and the note that names the terminal's code byte.
TEST(StatusTexts, MadeUpTextsAndTheCodeNoteInEachLanguage) {
    // One row per language. 0x4A is 0x0A plus 0x40: the text of 0x0A, "Insert card", followed by
    // the request to remove the card.
    const struct {
        Language language;
        const char16_t* issuer;     // 0x33: the issuer's "51"
        const char16_t* unknown;    // 0xB8
        const char16_t* removeCard; // 0x4A: insert card, remove card
        const char16_t* note;       // 0x05
    } cases[] = {
        {Language::German, u"Abgelehnt vom Kartenherausgeber (Code 51)", u"Unbekannter Fehler (Code B8)",
         u"Karte einstecken, bitte Karte entnehmen", u"ZVT-Code 05"},
        {Language::English, u"Declined by the card issuer (code 51)", u"Unknown error (code B8)",
         u"Insert card, please remove the card", u"ZVT code 05"},
        {Language::French, u"Refusé par l’émetteur de la carte (code 51)", u"Erreur inconnue (code B8)",
         u"Insérez la carte, veuillez retirer la carte", u"code ZVT 05"},
        {Language::Italian, u"Rifiutato dall’emittente della carta (codice 51)",
         u"Errore sconosciuto (codice B8)", u"Inserire la carta, rimuovere la carta", u"codice ZVT 05"},
        {Language::Spanish, u"Rechazado por el emisor de la tarjeta (código 51)",
         u"Error desconocido (código B8)", u"Introduzca la tarjeta, retire la tarjeta", u"código ZVT 05"},
        {Language::Dutch, u"Geweigerd door de kaartuitgever (code 51)", u"Onbekende fout (code B8)",
         u"Kaart invoeren, verwijder de kaart", u"ZVT-code 05"},
        {Language::Czech, u"Zamítnuto vydavatelem karty (kód 51)", u"Neznámá chyba (kód B8)",
         u"Vložte kartu, vyjměte kartu", u"kód ZVT 05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.language));
        // An issuer code is shown in decimal, as 0x33 is 3 * 16 + 3 = 51. An unknown code on the
        // next line is shown in hex, as B8.
        EXPECT_EQ(resultCodeText(0x33, c.language), QString::fromUtf16(c.issuer));
        EXPECT_EQ(resultCodeText(0xB8, c.language), QString::fromUtf16(c.unknown));
        EXPECT_EQ(intermediateStatusText(0x4A, c.language), QString::fromUtf16(c.removeCard));
        EXPECT_EQ(resultCodeNote(0x05, c.language), QString::fromUtf16(c.note));
    }
    // 0x05 reads the same in decimal and hex, so the rows above can't tell which one the note
    // uses. 0x6C can: it has to give 6C, not 108.
    EXPECT_EQ(resultCodeNote(0x6C, Language::English), QStringLiteral("ZVT code 6C"));
}

struct ResultTextCase {
    quint8 code;
    const char16_t* german;
    const char16_t* english;
};

class ResultCodeTexts : public testing::TestWithParam<ResultTextCase> {};

// Both languages are expectations and not assertions, so a wrong German text does not hide a wrong
// English one.
TEST_P(ResultCodeTexts, InBothLanguages) {
    EXPECT_EQ(resultCodeText(GetParam().code, Language::German), QString::fromUtf16(GetParam().german));
    EXPECT_EQ(resultCodeText(GetParam().code, Language::English), QString::fromUtf16(GetParam().english));
}

// The rows sit on the borders between the kinds of code. 0x63 is 99, the last issuer code, and
// 0x64 right after it has a text of its own. 0xB8 stands for codes without a text.
INSTANTIATE_TEST_SUITE_P(
    Texts, ResultCodeTexts,
    testing::Values(ResultTextCase{0x00, u"Erfolgreich", u"Successful"},
                    ResultTextCase{0x6C, u"Abbruch durch Zeitüberschreitung oder Abbruchtaste",
                                   u"Aborted by time-out or the abort key"},
                    ResultTextCase{0x05, u"Abgelehnt vom Kartenherausgeber (Code 05)",
                                   u"Declined by the card issuer (code 05)"},
                    // the issuer's "51" travels as binary 0x33
                    ResultTextCase{0x33, u"Abgelehnt vom Kartenherausgeber (Code 51)",
                                   u"Declined by the card issuer (code 51)"},
                    ResultTextCase{0x63, u"Abgelehnt vom Kartenherausgeber (Code 99)",
                                   u"Declined by the card issuer (code 99)"},
                    ResultTextCase{0x64, u"Karte nicht lesbar", u"Card not readable"},
                    ResultTextCase{0xB8, u"Unbekannter Fehler (Code B8)", u"Unknown error (code B8)"},
                    ResultTextCase{0xFF, u"Systemfehler", u"System error"}));

// The parameterized tests are registered as Texts/ResultCodeTexts, so this plain test can share
// the name without sharing the fixture.
TEST(ResultCodeTexts, TableHasOneEntryPerCodeWithAllSevenTexts) {
    std::set<quint8> codes;
    for (const ResultCodeText& entry : resultCodeTable()) {
        // insert() reports false in second when the code is already in the set, which means two
        // rows for one code. The cast prints a number where a quint8 would be streamed as a
        // character.
        EXPECT_TRUE(codes.insert(entry.code).second) << int(entry.code);
        // 0x01 to 0x63, decimal 1 to 99, take the made-up issuer text. A row in that range would
        // give one code two possible texts.
        EXPECT_FALSE(entry.code >= 0x01 && entry.code <= 0x63) << int(entry.code) << " is an issuer code";
        // The list is written out by hand, so a text added to the table row for a further language
        // must be added here to be checked.
        for (const char* text : {entry.german, entry.english, entry.french, entry.italian, entry.spanish,
                                 entry.dutch, entry.czech})
            EXPECT_STRNE(text, "");
    }
}

// 0x5D and 0x41 are 0x1D and 0x01 with 0x40 added, and so get the base text plus the request to
// remove the card. 0x5E, just above 0x5D, and 0xFF have no text. QString() compares equal to any
// empty string, null or not.
TEST(IntermediateStatusTexts, TableRemoveCardRangeAndTextOnlyStatus) {
    EXPECT_EQ(intermediateStatusText(0x0A, Language::German), QStringLiteral("Karte einstecken"));
    EXPECT_EQ(intermediateStatusText(0x15, Language::English), QStringLiteral("Incorrect PIN"));
    EXPECT_EQ(intermediateStatusText(0x5D, Language::German),
              QStringLiteral("Abgelehnt, bitte Karte entnehmen"));
    EXPECT_EQ(intermediateStatusText(0x41, Language::English),
              QStringLiteral("Please watch the PIN pad, please remove the card"));
    EXPECT_EQ(intermediateStatusText(0xFF, Language::German), QString());
    EXPECT_EQ(intermediateStatusText(0x5E, Language::German), QString());
}

struct PanCase {
    const char* pan;
    const char* masked;
};

class PanMasking : public testing::TestWithParam<PanCase> {};

// Hiding at least six digits comes first, then showing the last four, and only what is left over
// is shown in front, up to six digits.
TEST_P(PanMasking, ShowsAtMostSixAndFourAndHidesAtLeastSix) {
    EXPECT_EQ(maskPan(QString::fromLatin1(GetParam().pan)), QString::fromLatin1(GetParam().masked));
}

// With 13 digits, 13 - 6 - 4 leaves three in front; with 12 it leaves two, with 10 none. Below
// that the tail shrinks: 8 digits show two, 6 or fewer show nothing. The last row is already
// masked and must come back unchanged, so masking twice does no harm.
INSTANTIATE_TEST_SUITE_P(Texts, PanMasking,
                         testing::Values(PanCase{"5598830000008074", "559883******8074"},
                                         PanCase{"6799999912345678901", "679999*********8901"},
                                         PanCase{"4111111111111", "411******1111"},
                                         PanCase{"412345678901", "41******8901"},
                                         PanCase{"1234567890", "******7890"}, PanCase{"12345678", "******78"},
                                         PanCase{"123456", "******"}, PanCase{"1", "*"}, PanCase{"", ""},
                                         PanCase{"559883******8074", "559883******8074"}));

} // namespace
} // namespace vn_zvt
