// Texts for result codes and intermediate statuses, the language choice, and PAN masking.

#include "vn_zvt/pan_mask.h"
#include "vn_zvt/status_texts.h"
#include "zvt_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace vn_zvt {
namespace {

TEST(Language, GermanForGermanAndSwissGermanCodesOnly) {
    for (const char16_t* code : {u"de", u"de_CH", u"de-CH", u"de_AT", u"DE", u"gsw", u"gsw_CH"})
        EXPECT_EQ(languageForUiCode(code), Language::German) << QString::fromUtf16(code).toStdString();
    for (const char16_t* code : {u"en", u"en_DE", u"fr_CH", u"it", u"des", u"", u"d"})
        EXPECT_EQ(languageForUiCode(code), Language::English) << QString::fromUtf16(code).toStdString();
}

struct ResultTextCase {
    quint8 code;
    const char16_t* german;
    const char16_t* english;
};

class ResultCodeTexts : public testing::TestWithParam<ResultTextCase> {};

TEST_P(ResultCodeTexts, InBothLanguages) {
    EXPECT_EQ(resultCodeText(GetParam().code, Language::German), QString::fromUtf16(GetParam().german));
    EXPECT_EQ(resultCodeText(GetParam().code, Language::English), QString::fromUtf16(GetParam().english));
}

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

TEST(ResultCodeTexts, TableHasOneEntryPerCodeWithBothTexts) {
    std::set<quint8> codes;
    for (const ResultCodeText& entry : resultCodeTable()) {
        EXPECT_TRUE(codes.insert(entry.code).second) << int(entry.code);
        EXPECT_FALSE(entry.code >= 0x01 && entry.code <= 0x63) << int(entry.code) << " is an issuer code";
        EXPECT_STRNE(entry.german, "");
        EXPECT_STRNE(entry.english, "");
    }
}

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

TEST_P(PanMasking, ShowsAtMostSixAndFourAndHidesAtLeastSix) {
    EXPECT_EQ(maskPan(QString::fromLatin1(GetParam().pan)), QString::fromLatin1(GetParam().masked));
}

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
