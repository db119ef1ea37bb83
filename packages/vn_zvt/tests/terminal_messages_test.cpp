// The terminal's messages: a status information with every BMP, odd fields that must not cost
// the result, intermediate statuses, completions, aborts, receipts and the dispatch by APDU.

#include "vn_zvt/terminal_message.h"
#include "zvt_test_support.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vn_zvt {
namespace {

using test::hex;
using test::PrintTo;

// The text ends at its first NUL, so a NUL that belongs to a field has to be appended with hex(),
// as the padding after "750071" is below.
QByteArray ascii(const char* text) {
    return QByteArray(text);
}

// Status Information -----------------------------------------------------------------------------

// One of each BMP a status information can carry, each as its own piece so the order can change.
QList<QByteArray> everyStatusBmp() {
    // Receipts 0233 and 0234 come first, then seven blocks of a one-byte count and a six-byte BCD
    // amount. Only the third block is filled: 2 payments, 958 cents. That makes 4 + 7 * 7 = 53
    // bytes, the length announced by F0 F5 F3 in the 60 below.
    QByteArray totals = hex("02 33 02 34");
    for (int scheme = 0; scheme < 7; ++scheme)
        totals += scheme == 2 ? hex("02 00 00 00 00 09 58") : hex("00 00 00 00 00 00 00");
    // Lengths written as F0 to F9 carry one decimal digit per byte: F0 F2 F1 announces 21 bytes,
    // here 15 of text and 6 in hex. They are written by hand, so a changed text needs its length
    // changed with it. A new piece also has to use an id not listed yet, or the message would
    // carry that BMP twice.
    return {
        hex("27 00"),
        hex("04 00 00 00 01 23 45"),
        hex("0B 00 09 75"),
        hex("37 00 09 74"),
        hex("0C 22 55 58"),
        hex("0D 04 05"),
        hex("AA 23 04 05"),
        hex("0E 24 EE"),
        hex("17 00 01"),
        hex("19 70"),
        hex("22 F0 F9 67 99 99 EE EE EE EE 12 3F"),
        hex("29 52 52 35 35"),
        hex("2A") + ascii("804011926      "),
        hex("3B") + ascii("750071") + hex("00 00"),
        hex("3C F0 F2 F1") + ascii("GEN.NR.:611804\r") + hex("8E 94 81 0D 0A 41"),
        hex("49 09 78"),
        hex("87 02 31"),
        hex("88 00 01 23"),
        hex("8A 06"),
        hex("8B F1 F1") + ascii("MasterCard") + hex("00"),
        hex("8C 01"),
        hex("A0 05"),
        hex("60 F0 F5 F3") + totals,
        hex("06 06 2F 04 1F 12 01 02"),
        // read by length, no field of their own in a status information
        hex("01 1E"),
        hex("03 01"),
        hex("23 F0 F2 12 34"),
        hex("24 F0 F0 F1 12"),
        hex("2D F0 F1 12"),
        hex("3A 01 23"),
        hex("BA 01 02 03 04 05"),
        hex("D2 01"),
    };
}

// Shared by the tests that read the same pieces in different orders, so nothing in here may depend
// on the order. Each expected value belongs to a piece of everyStatusBmp() and changes together
// with it.
void expectEveryStatusField(const StatusInformation& info) {
    EXPECT_EQ(info.resultCode, 0x00);
    EXPECT_TRUE(info.succeeded());
    EXPECT_EQ(info.amountCents, 12345);
    EXPECT_EQ(info.traceNumber, 975);
    EXPECT_EQ(info.originalTraceNumber, 974);
    EXPECT_EQ(info.time, QTime(22, 55, 58));
    EXPECT_EQ(info.date, (MonthDay{4, 5}));
    EXPECT_EQ(info.fullDate, QDate(2023, 4, 5));
    // A half-byte E stands for a masked digit and is shown as a star, so 24 EE becomes "24**". The
    // PAN below follows the same rule, and the F that fills its last byte is dropped.
    EXPECT_EQ(info.expiry, QStringLiteral("24**"));
    EXPECT_EQ(info.cardSequenceNumber, 1);
    EXPECT_EQ(info.paymentType, 0x70);
    EXPECT_EQ(info.pan, QStringLiteral("679999********123"));
    EXPECT_EQ(info.terminalId, QStringLiteral("52523535"));
    // The field has a fixed width of 15 bytes. The blanks that fill it up are cut off here, and so
    // are the NUL bytes behind the next value.
    EXPECT_EQ(info.merchantNumber, QStringLiteral("804011926"));
    EXPECT_EQ(info.aid, QStringLiteral("750071"));
    // Both a lone CR and a CR LF pair become one line feed. 8E 94 81 are Ä, ö and ü in code page
    // 437, which applies when the caller passes no charset.
    EXPECT_EQ(info.additionalText, QString::fromUtf16(u"GEN.NR.:611804\nÄöü\nA"));
    EXPECT_EQ(info.currency, CurrencyCode::eur());
    EXPECT_EQ(info.receiptNumber, 231);
    EXPECT_EQ(info.turnoverNumber, 123);
    EXPECT_EQ(info.cardType, 0x06);
    EXPECT_EQ(info.cardName, QStringLiteral("MasterCard"));
    EXPECT_EQ(info.networkCardType, 0x01);
    EXPECT_EQ(info.hostResultCode, 0x05);
    // The lines below dereference the totals, so a missing value has to stop here. ASSERT returns
    // from this helper only, and the calling test goes on.
    ASSERT_TRUE(info.singleTotals);
    EXPECT_EQ(info.singleTotals->firstReceipt, 233);
    EXPECT_EQ(info.singleTotals->lastReceipt, 234);
    EXPECT_EQ(info.singleTotals->eurocard, (SingleTotals::SchemeTotal{2, 958}));
    EXPECT_EQ(info.singleTotals->girocard, (SingleTotals::SchemeTotal{0, 0}));
    EXPECT_EQ(info.singleTotals->others, (SingleTotals::SchemeTotal{0, 0}));
    // The 1F12 object lies inside the 2F object, so this also shows that the search goes down into
    // nested objects.
    const TlvObject* technology = findTlv(info.tlv, 0x1F12);
    ASSERT_NE(technology, nullptr);
    EXPECT_EQ(technology->value, hex("02"));
    // Fields that are only read by length count too. If one of them were skipped with a wrong
    // length, the following BMPs would be misread.
    EXPECT_EQ(info.fields.size(), everyStatusBmp().size());
    EXPECT_TRUE(info.unparsed.isEmpty()) << test::toHex(info.unparsed.tail).toStdString();
}

TEST(StatusInformation, ReadsEveryBmpOfTheTable) {
    const QList<QByteArray> pieces = everyStatusBmp();
    expectEveryStatusField(decodeStatusInformation(pieces.join()));
}

TEST(StatusInformation, TheOrderOfTheBmpsDoesNotMatter) {
    QList<QByteArray> pieces = everyStatusBmp();
    // Reversed, the result code comes last and the BMPs without a field of their own come first.
    std::reverse(pieces.begin(), pieces.end());
    expectEveryStatusField(decodeStatusInformation(pieces.join()));
    // Turns the reversed list so that it starts with its twelfth piece, the 8C, which puts the
    // result code in the middle. The offset must not exceed the number of pieces.
    std::rotate(pieces.begin(), pieces.begin() + 11, pieces.end());
    expectEveryStatusField(decodeStatusInformation(pieces.join()));
}

// The fields from badIds on separate the ways a message can go wrong: a value that does not
// convert, a rest that can't be split into fields, and a BMP that contradicts itself.
struct OddStatusCase {
    // Becomes the end of the test's name, so it must be unique in the list and consist of letters,
    // digits and underscores only.
    const char* name;
    QByteArray data;
    // Empty means that no result code was read, which is not the same as 0x00, success.
    std::optional<quint8> resultCode;
    std::optional<qint64> amountCents;
    // BMPs whose length was clear but whose value was not. Reading goes on after them, and the
    // order is that of the message.
    QList<quint8> badIds;
    // The bytes from the BMP where reading had to stop, with its id, up to the end of the message.
    QByteArray tail;
    bool readable = true;
    // The BMP that came twice with different values. The default lets rows without a conflict
    // leave it out.
    std::optional<quint8> conflictingBmp = {};
};

class OddStatusInformation : public testing::TestWithParam<OddStatusCase> {};

// A field that breaks its format, or a BMP outside the table, loses that field or the rest, never
// the result code and amount read before or beside it.
TEST_P(OddStatusInformation, KeepsWhatCouldBeRead) {
    const OddStatusCase& c = GetParam();
    const StatusInformation info = decodeStatusInformation(c.data);
    EXPECT_EQ(info.resultCode, c.resultCode);
    EXPECT_EQ(info.amountCents, c.amountCents);
    // Only the ids are compared. The raw bytes of the bad values are not part of the expectation.
    QList<quint8> badIds;
    for (const BmpField& field : info.unparsed.badValues)
        badIds.append(field.id);
    EXPECT_EQ(badIds, c.badIds);
    EXPECT_EQ(info.unparsed.tail, c.tail);
    // The reason for stopping is set exactly when bytes are left over; a bad value alone sets
    // none.
    EXPECT_EQ(info.unparsed.tailError.has_value(), !c.tail.isEmpty());
    EXPECT_EQ(info.readable(), c.readable);
    EXPECT_EQ(info.conflictingBmp, c.conflictingBmp);
}

// FE has no known length, so the good receipt number behind it ends up in the tail too. In
// fieldCutOff the amount has five of its six bytes, and the tail starts at its id. In brokenTlv
// the container fits but the object inside does not, which makes 06 a bad value and leaves no
// tail. A time of 25 00 00 consists of digits but is no time of day. When a BMP comes twice the
// later value stays, and only differing values are a conflict; two TLV containers are none.
INSTANTIATE_TEST_SUITE_P(
    Terminal, OddStatusInformation,
    testing::Values(
        OddStatusCase{"amountNotBcd", hex("27 00 04 00 00 00 00 12 3A 87 00 01"), 0x00, {}, {0x04}, {}},
        OddStatusCase{"receiptAndTimeNotBcd",
                      hex("87 FF FF 27 00 0C 25 00 00 04 00 00 00 00 00 01"),
                      0x00,
                      1,
                      {0x87, 0x0C},
                      {}},
        OddStatusCase{"singleTotalsWrongLength", hex("27 00 60 F0 F0 F2 01 02"), 0x00, {}, {0x60}, {}},
        OddStatusCase{"unknownBmpStopsReading",
                      hex("27 05 04 00 00 00 00 01 00 FE 01 87 00 01"),
                      0x05,
                      100,
                      {},
                      hex("FE 01 87 00 01")},
        OddStatusCase{"fieldCutOff", hex("27 00 04 00 00 00 00 01"), 0x00, {}, {}, hex("04 00 00 00 00 01")},
        OddStatusCase{"brokenTlv", hex("27 6C 06 03 1F 07 05"), 0x6C, {}, {0x06}, {}},
        OddStatusCase{"empty", {}, {}, {}, {}, {}, false},
        OddStatusCase{"noResultCode", hex("04 00 00 00 00 12 34 87 00 01"), {}, 1234, {}, {}, false},
        // Two result codes that disagree: paid or declined, nobody can say.
        OddStatusCase{"resultCodeTwiceDiffering",
                      hex("27 00 04 00 00 00 00 12 34 27 05"),
                      0x05,
                      1234,
                      {},
                      {},
                      false,
                      0x27},
        OddStatusCase{"amountTwiceDiffering",
                      hex("27 00 04 00 00 00 00 12 34 04 00 00 00 00 00 01"),
                      0x00,
                      1,
                      {},
                      {},
                      false,
                      0x04},
        OddStatusCase{"sameBmpTwiceAlike", hex("27 00 27 00 04 00 00 00 00 12 34"), 0x00, 1234, {}, {}, true},
        OddStatusCase{
            "twoTlvContainers", hex("27 00 06 04 1F 07 01 01 06 04 1F 07 01 02"), 0x00, {}, {}, {}, true}),
    [](const testing::TestParamInfo<OddStatusCase>& info) { return info.param.name; });

// A decline is still a message that was read completely. What tells it apart is the result code:
// 05 is not 00, so succeeded() is false while the text is there for the user.
TEST(StatusInformation, DeclineCarriesTheHostTextAndNoSuccess) {
    const StatusInformation info =
        decodeStatusInformation(QByteArray(hex("27 05 3C F0 F0 F9") + ascii("Abgelehnt")));
    EXPECT_FALSE(info.succeeded());
    EXPECT_EQ(info.additionalText, QStringLiteral("Abgelehnt"));
}

TEST(StatusInformation, SameMessageMeansTheSameBytes) {
    // The two variants below differ from this one in a single byte each: the trace number, 7
    // against 8, and the result code. Amount and receipt number stay the same, so agreeing on
    // these is not enough to count as the same message.
    const QByteArray paid = hex("27 00 04 00 00 00 00 12 34 0B 00 00 07 87 00 07");
    const StatusInformation first = decodeStatusInformation(paid);
    EXPECT_TRUE(first.sameMessage(decodeStatusInformation(paid)));
    EXPECT_FALSE(
        first.sameMessage(decodeStatusInformation(hex("27 00 04 00 00 00 00 12 34 0B 00 00 08 87 00 07"))));
    EXPECT_FALSE(
        first.sameMessage(decodeStatusInformation(hex("27 05 04 00 00 00 00 12 34 0B 00 00 07 87 00 07"))));
}

TEST(StatusInformation, TextFieldsFollowTheCharset) {
    // C4 is Ä in Latin-1 and a box-drawing line in code page 437, while 48 is H in both. One field
    // therefore shows which charset was used.
    const QByteArray data = hex("3C F0 F0 F2 48 C4");
    EXPECT_EQ(decodeStatusInformation(data, Charset::Latin1).additionalText, QString::fromUtf16(u"HÄ"));
    EXPECT_EQ(decodeStatusInformation(data, Charset::Cp437).additionalText, QString::fromUtf16(u"H─"));
}

// Intermediate Status ----------------------------------------------------------------------------

TEST(IntermediateStatus, StatusByteAloneTakesTheTextOfTheTable) {
    const DecodeResult<IntermediateStatus> status = decodeIntermediateStatus(hex("17"));
    // Stops the test on a failed decode, as the lines below dereference the result.
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 0x17);
    // The timeout is an optional second byte. Missing it stays empty and does not become zero
    // minutes.
    EXPECT_FALSE(status->timeoutMinutes);
    EXPECT_EQ(status->text(Language::German), QStringLiteral("Bitte warten"));
    EXPECT_EQ(status->text(Language::English), QStringLiteral("Please wait"));
}

TEST(IntermediateStatus, DisplayTextFromTheTerminalWinsOverTheTable) {
    const QByteArray text = ascii("Karte vorhalten\neinstecken/durchziehen");
    // The lengths are nested: 38 bytes of text (26), plus the tag and length of the 07 make 40
    // (28), plus those of the 24 make 42 (2A). A changed text needs all three adjusted.
    const DecodeResult<IntermediateStatus> status =
        decodeIntermediateStatus(QByteArray(hex("0A 01 06 2A 24 28 07 26") + text));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 0x0A);
    EXPECT_EQ(status->timeoutMinutes, 1);
    // One 07 object is one entry of the list, even with a line feed inside it.
    EXPECT_EQ(status->displayLines, QStringList{QString::fromLatin1(text)});
    // The terminal's text is returned as it came, so asking for English still gives the German
    // words.
    EXPECT_EQ(status->text(Language::English), QString::fromLatin1(text));
    EXPECT_TRUE(status->unparsed.isEmpty());
}

// The byte 12 is BCD and means 12 minutes, not 18. Two 07 objects give two lines, which text()
// joins with a line feed. FF has no text in the table, so the display text is the only one there
// is.
TEST(IntermediateStatus, SeveralDisplayLinesAndATimeoutInBcd) {
    const DecodeResult<IntermediateStatus> status =
        decodeIntermediateStatus(hex("FF 12 06 0C 24 0A 07 03 50 49 4E 07 03 8E 94 81"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->timeoutMinutes, 12);
    EXPECT_EQ(status->text(Language::German), QString::fromUtf16(u"PIN\nÄöü"));
}

// Only the status byte is required, so an empty message is the one error here. 1F is no BCD number
// and costs just the timeout. In the last case the container announces five bytes and has one, so
// it can't be cut out as a field and goes to the tail.
TEST(IntermediateStatus, OddShapes) {
    EXPECT_EQ(decodeIntermediateStatus({}).error().kind, DecodeErrorKind::Truncated);
    EXPECT_FALSE(decodeIntermediateStatus(hex("0A 1F"))->timeoutMinutes);
    const DecodeResult<IntermediateStatus> brokenTlv = decodeIntermediateStatus(hex("0A 01 06 05 24"));
    ASSERT_TRUE(brokenTlv);
    EXPECT_EQ(brokenTlv->status, 0x0A);
    EXPECT_FALSE(brokenTlv->unparsed.tail.isEmpty());
}

// Completion -------------------------------------------------------------------------------------

TEST(Completion, EmptyAfterATransaction) {
    // A completion is returned directly and not as a DecodeResult, because having no data at all
    // is a normal answer.
    const Completion completion = decodeCompletion({});
    EXPECT_FALSE(completion.terminalStatus);
    EXPECT_FALSE(completion.softwareVersion);
    EXPECT_TRUE(completion.fields.isEmpty());
    EXPECT_TRUE(completion.unparsed.isEmpty());
}

// 19 is the status byte in a completion, while the same BMP is the payment type in a status
// information. The 06 container holds nine bytes: the 26 object with six, then 14 01 01, which
// sets the charset to Latin-1. As the data starts with a BMP, no terminal status is read from it.
TEST(Completion, AfterRegistrationWithStatusTerminalIdCurrencyAndAgreedCharset) {
    const Completion completion =
        decodeCompletion(hex("19 00 29 65 00 00 28 49 09 78 06 09 26 04 0A 02 06 D3 14 01 01"));
    EXPECT_EQ(completion.statusByte, 0x00);
    EXPECT_EQ(completion.terminalId, QStringLiteral("65000028"));
    EXPECT_EQ(completion.currency, CurrencyCode::eur());
    EXPECT_EQ(completion.charset(), Charset::Latin1);
    EXPECT_FALSE(completion.terminalStatus);
    EXPECT_TRUE(completion.unparsed.isEmpty());
}

// Version and terminal status come without a BMP id, so position and form alone tell them from
// ordinary fields. The optional members keep a status of 0x00 apart from no status.
struct StatusEnquiryCase {
    const char* name;
    QByteArray data;
    std::optional<QString> softwareVersion;
    std::optional<quint8> terminalStatus;
    std::optional<quint8> resultCode;
};

class StatusEnquiryCompletion : public testing::TestWithParam<StatusEnquiryCase> {};

TEST_P(StatusEnquiryCompletion, ReadsVersionAndStatusWithoutBmpIds) {
    const Completion completion = decodeCompletion(GetParam().data);
    EXPECT_EQ(completion.softwareVersion, GetParam().softwareVersion);
    EXPECT_EQ(completion.terminalStatus, GetParam().terminalStatus);
    EXPECT_EQ(completion.resultCode, GetParam().resultCode);
    // Holds for every row: each byte has to find its place as version, status or field.
    EXPECT_TRUE(completion.unparsed.isEmpty());
}

// F0 F0 F3 announces three bytes of version, 41 42 43, and the byte behind them, 51, is the
// status. A single F0 could be the start of such a length, but with nothing after it, it is the
// status itself. 27 E0 is a result code with its BMP id and must not be taken for a status.
INSTANTIATE_TEST_SUITE_P(
    Terminal, StatusEnquiryCompletion,
    testing::Values(
        StatusEnquiryCase{"cardInserted", hex("DC"), {}, 0xDC, {}},
        StatusEnquiryCase{"ready", hex("00"), {}, 0x00, {}},
        StatusEnquiryCase{"versionAndStatus", hex("F0 F0 F3 41 42 43 51"), QStringLiteral("ABC"), 0x51, {}},
        StatusEnquiryCase{
            "versionStatusAndTlv", hex("F0 F0 F1 41 00 06 03 1F 07 00"), QStringLiteral("A"), 0x00, {}},
        StatusEnquiryCase{"resultCodeAfterLinePrintedReceipt", hex("27 E0"), {}, {}, 0xE0},
        StatusEnquiryCase{"openBatchStatusLooksLikeNoVersion", hex("F0"), {}, 0xF0, {}}),
    [](const testing::TestParamInfo<StatusEnquiryCase>& info) { return info.param.name; });

// Abort ------------------------------------------------------------------------------------------

struct AbortCase {
    const char* name;
    // The first byte is the result code itself, without the 27 that goes before it in a status
    // information.
    QByteArray data;
    std::optional<quint8> resultCode;
    // Filled from the two bytes right behind result code 6F, which also come without a BMP id.
    std::optional<CurrencyCode> currency;
    std::optional<int> receiptNumber;
    QList<quint8> badIds;
};

class Aborts : public testing::TestWithParam<AbortCase> {};

TEST_P(Aborts, ReadTheResultCodeAndWhatFollows) {
    const AbortCase& c = GetParam();
    const Abort abort = decodeAbort(c.data);
    EXPECT_EQ(abort.resultCode, c.resultCode);
    EXPECT_EQ(abort.currency, c.currency);
    EXPECT_EQ(abort.receiptNumber, c.receiptNumber);
    QList<quint8> badIds;
    for (const BmpField& field : abort.unparsed.badValues)
        badIds.append(field.id);
    EXPECT_EQ(badIds, c.badIds);
    // Stands for all rows: a bad value is noted by its id and leaves no rest behind.
    EXPECT_TRUE(abort.unparsed.tail.isEmpty());
}

// After 6F the next bytes may be a currency or the start of the TLV container: 07 56 is Swiss
// francs, while 06 03 1F 07 00 is a container and no currency 0603. 0A 0B is not BCD and is listed
// under 49, the currency's BMP id, although that id was not in the message. Empty data gives an
// abort without a result code, not an error.
INSTANTIATE_TEST_SUITE_P(
    Terminal, Aborts,
    testing::Values(AbortCase{"abortKey", hex("6C"), 0x6C, {}, {}, {}},
                    AbortCase{"feigReceiptNumberNotBcd", hex("B8 87 FF FF"), 0xB8, {}, {}, {0x87}},
                    AbortCase{"receiptNumber", hex("6C 87 00 42"), 0x6C, {}, 42, {}},
                    AbortCase{"wrongCurrency", hex("6F 07 56"), 0x6F, CurrencyCode::chf(), {}, {}},
                    AbortCase{"wrongCurrencyWithoutCode", hex("6F"), 0x6F, {}, {}, {}},
                    AbortCase{"wrongCurrencyWithoutCodeButTlv", hex("6F 06 03 1F 07 00"), 0x6F, {}, {}, {}},
                    AbortCase{"wrongCurrencyNotBcd", hex("6F 0A 0B"), 0x6F, {}, {}, {0x49}},
                    AbortCase{"empty", {}, {}, {}, {}, {}}),
    [](const testing::TestParamInfo<AbortCase>& info) { return info.param.name; });

TEST(Abort, ExtendedErrorFromTheTlv) {
    const QByteArray text = ascii("Abbruch durch Kasse");
    // The code takes 2 + 1 + 5 = 8 bytes and the text 2 + 1 + 19 = 22, so the container length
    // worked out below is 30.
    const QByteArray tlv = encodeTlv(0x1F16, hex("FF 00 00 14 41")) + encodeTlv(0x1F17, text);
    const Abort abort = decodeAbort(QByteArray(hex("6C 06") + encodeBerLength(tlv.size()) + tlv));
    EXPECT_EQ(abort.resultCode, 0x6C);
    // The extended code stays raw bytes, where the text next to it is turned into a string.
    EXPECT_EQ(abort.extendedCode, hex("FF 00 00 14 41"));
    EXPECT_EQ(abort.extendedText, QString::fromLatin1(text));
}

// FE has no known length, so reading stops at the first one. The receipt number before it is kept,
// and both bytes go to the tail.
TEST(Abort, BytesBeyondTheTableAreKeptNotFatal) {
    const Abort abort = decodeAbort(hex("6C 87 00 01 FE FE"));
    EXPECT_EQ(abort.resultCode, 0x6C);
    EXPECT_EQ(abort.receiptNumber, 1);
    EXPECT_EQ(abort.unparsed.tail, hex("FE FE"));
}

// Print Line -------------------------------------------------------------------------------------

struct PrintLineCase {
    const char* name;
    QByteArray data;
    // The first byte of the data, which the decoder needs even when there is no text.
    quint8 attribute;
    const char16_t* text;
    bool lastLine;
    // Set only for attribute FF, where the second byte is a number of line feeds and not text.
    std::optional<int> lineFeeds;
    // Comes from a 1F07 object in a TLV container behind the text, and is empty without one.
    std::optional<quint8> receiptType;
};

class PrintLines : public testing::TestWithParam<PrintLineCase> {};

TEST_P(PrintLines, ReadAttributeTextAndTrailingTlv) {
    const PrintLineCase& c = GetParam();
    const DecodeResult<PrintLine> line = decodePrintLine(c.data);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->attribute, c.attribute);
    EXPECT_EQ(line->text, QString::fromUtf16(c.text));
    EXPECT_EQ(line->lastLine(), c.lastLine);
    EXPECT_EQ(line->lineFeeds, c.lineFeeds);
    EXPECT_EQ(line->receiptType, c.receiptType);
}

// 81 and 82 mark the last line, but 80 and FF do not, so the top bit alone is not enough. A 06
// starts a trailing container only if its length fits what follows: 06 04 with four bytes behind
// it does. In 41 06 42 it would announce 66 bytes that are not there, so the 06 belongs to the
// text and is then dropped as a control character, leaving "AB".
INSTANTIATE_TEST_SUITE_P(
    Terminal, PrintLines,
    testing::Values(
        PrintLineCase{"emptyLastLine", hex("81"), 0x81, u"", true, {}, {}},
        PrintLineCase{"centred", hex("40 48 8E 4E 44 4C 45 52"), 0x40, u"HÄNDLER", false, {}, {}},
        PrintLineCase{"lastLineWithText", hex("82 45 6E 64 65"), 0x82, u"Ende", true, {}, {}},
        PrintLineCase{"attribute80IsNoLastLine", hex("80 41"), 0x80, u"A", false, {}, {}},
        PrintLineCase{"lineFeeds", hex("FF 03"), 0xFF, u"", false, 3, {}},
        PrintLineCase{
            "trailingReceiptType", hex("00 54 65 78 74 06 04 1F 07 01 02"), 0x00, u"Text", false, {}, 0x02},
        PrintLineCase{"byte06InsideTheText", hex("00 41 06 42"), 0x00, u"AB", false, {}, {}}),
    [](const testing::TestParamInfo<PrintLineCase>& info) { return info.param.name; });

TEST(PrintLine, WithoutAttributeIsTruncated) {
    // An empty text is fine, as the row with 81 alone shows, but the attribute byte has to be
    // there.
    EXPECT_EQ(decodePrintLine({}).error().kind, DecodeErrorKind::Truncated);
}

// Print Text Block -------------------------------------------------------------------------------

QByteArray textBlock(const QByteArray& objects) {
    // Wraps the objects into the 06 container with a computed length, so tests can change the
    // contents without counting bytes.
    return QByteArray(hex("06") + encodeBerLength(objects.size()) + objects);
}

TEST(PrintTextBlock, ReadsTypeLinesAttributesAndSkipsUnknownTags) {
    // An attribute applies to the next text line only: 40 goes to "Kundenbeleg", and the lines
    // after it have none. 07 00 is an empty line and is kept. The closing 81 has no text behind
    // it, so it adds no line but marks the end of the receipt.
    const QByteArray lines = hex("09 01 40") + encodeTlv(0x07, ascii("Kundenbeleg")) + hex("1F 50 02 AB CD") +
                             hex("07 00") + encodeTlv(0x07, hex("8E")) + hex("09 01 81");
    // The unknown DF01 here and the 1F50 among the lines are skipped by their length, and what
    // follows them is still read.
    const QByteArray objects = hex("1F 07 01 02 1F 37 01 03 DF 01 01 00") + encodeTlv(0x25, lines);
    const DecodeResult<PrintTextBlock> block = decodePrintTextBlock(textBlock(objects));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->receiptType, receipt_type::customer);
    EXPECT_EQ(block->receiptInformation, 0x03);
    EXPECT_FALSE(block->charset);
    // Three entries, not four: the last attribute must not produce an empty line of its own.
    const QList<PrintTextLine> expected = {{QStringLiteral("Kundenbeleg"), 0x40},
                                           {QString(), std::nullopt},
                                           {QString::fromUtf16(u"Ä"), std::nullopt}};
    EXPECT_EQ(block->lines, expected);
    EXPECT_TRUE(block->ended);
}

TEST(PrintTextBlock, ItsOwnCharsetWinsOverTheSessions) {
    // 14 01 01 names Latin-1, in which C4 is Ä. Had the charset passed by the caller been used, it
    // would be a box-drawing line.
    const QByteArray objects = hex("14 01 01") + encodeTlv(0x25, hex("07 01 C4"));
    const DecodeResult<PrintTextBlock> block = decodePrintTextBlock(textBlock(objects), Charset::Cp437);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->charset, Charset::Latin1);
    ASSERT_EQ(block->lines.size(), 1);
    EXPECT_EQ(block->lines[0].text, QString::fromUtf16(u"Ä"));
    // No attribute 81 was sent, so the receipt may go on in a further block.
    EXPECT_FALSE(block->ended);
}

// The container is required here, unlike in the other messages with BMPs. A result code that reads
// well on its own, as in 27 00, is therefore still an error.
TEST(PrintTextBlock, WithoutReadableTlvIsAnError) {
    EXPECT_FALSE(decodePrintTextBlock({}));
    EXPECT_FALSE(decodePrintTextBlock(hex("27 00")));
    const DecodeResult<PrintTextBlock> broken = decodePrintTextBlock(hex("06 05 25 03 07 05 41"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, DecodeErrorKind::Truncated);
    // Offsets count from the start of the message data, not of the object: 06 05 25 03 fill 0 to
    // 3. The 07 at 4 announces five bytes and has one.
    EXPECT_EQ(broken.error().offset, 4); // the 07 inside the 25
}

// Dispatch ---------------------------------------------------------------------------------------

// Control characters --------------------------------------------------------------------------

// NUL, ESC, BEL, TAB, DEL and the rest of the control bytes never reach the owner's texts; line
// ends stay.
struct ControlCase {
    const char* name;
    Apdu apdu;
    // Takes the text out of the variant. std::get throws if the message was read as another type,
    // which fails the test.
    std::function<QString(const TerminalMessage&)> text;
    const char16_t* expected;
    // Rows leave this out unless the charset decides which bytes are control characters.
    Charset charset = Charset::Cp437;
};

class ControlCharacters : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlCharacters, AreDroppedFromTerminalTexts) {
    const ControlCase& c = GetParam();
    // Goes through the dispatch and not the single decoders, so one test body serves all message
    // types.
    const DecodeResult<TerminalMessage> message = decodeTerminalMessage(c.apdu, c.charset);
    ASSERT_TRUE(message);
    EXPECT_EQ(c.text(*message), QString::fromUtf16(c.expected));
}

// A B C D E F with control bytes between them.
const QByteArray controlText = hex("41 00 42 1B 43 07 44 7F 45 09 46 1F 47");

// controlText is 13 bytes long, the 0D in the display and abort rows. Additional text has two
// more, hence F1 F5, and its CR must survive as a line feed while the TAB is dropped. 85 and 9B
// are control characters in Latin-1 but printable in code page 437, so the last row needs its own
// charset.
INSTANTIATE_TEST_SUITE_P(
    Terminal, ControlCharacters,
    testing::Values(
        ControlCase{"printLine", Apdu{0x06, 0xD1, hex("00") + controlText},
                    [](const TerminalMessage& m) { return std::get<PrintLine>(m).text; }, u"ABCDEFG"},
        ControlCase{"textBlockLine",
                    Apdu{0x06, 0xD3, textBlock(encodeTlv(0x25, encodeTlv(0x07, controlText)))},
                    [](const TerminalMessage& m) { return std::get<PrintTextBlock>(m).lines.value(0).text; },
                    u"ABCDEFG"},
        ControlCase{"additionalTextKeepsItsLineEnds",
                    Apdu{0x04, 0x0F, hex("27 05 3C F0 F1 F5") + controlText + hex("0D 48")},
                    [](const TerminalMessage& m) {
                        // A missing text becomes an empty string, which fails the comparison
                        // instead of reading an empty optional.
                        return std::get<StatusInformation>(m).additionalText.value_or(QString());
                    },
                    u"ABCDEFG\nH"},
        ControlCase{
            "displayText", Apdu{0x04, 0xFF, hex("FF 01 06 11 24 0F 07 0D") + controlText},
            [](const TerminalMessage& m) { return std::get<IntermediateStatus>(m).displayLines.join(u'|'); },
            u"ABCDEFG"},
        ControlCase{
            "abortText", Apdu{0x06, 0x1E, hex("6C 06 14 1F 16 01 6C 1F 17 0D") + controlText},
            [](const TerminalMessage& m) { return std::get<Abort>(m).extendedText.value_or(QString()); },
            u"ABCDEFG"},
        ControlCase{"latin1C1Controls", Apdu{0x06, 0xD1, hex("00 41 85 42 9B 43 C4")},
                    [](const TerminalMessage& m) { return std::get<PrintLine>(m).text; }, u"ABCÄ",
                    Charset::Latin1}),
    [](const testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

struct DispatchCase {
    const char* name;
    Apdu apdu;
    // Follows the order of the types in the variant, so moving a type there means renumbering the
    // rows.
    std::size_t alternative; // index in TerminalMessage
};

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, ReadsEachApduAsItsMessage) {
    const DecodeResult<TerminalMessage> message = decodeTerminalMessage(GetParam().apdu);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->index(), GetParam().alternative);
}

// An acknowledgement and a refusal are the same type, index 0, and differ only in their bytes. A
// completion is accepted without data. The text block needs at least an empty container, 06 00.
INSTANTIATE_TEST_SUITE_P(Terminal, Dispatch,
                         testing::Values(DispatchCase{"ack", {0x80, 0x00, {}}, 0},
                                         DispatchCase{"refusal", {0x84, 0x83, {}}, 0},
                                         DispatchCase{"intermediate", {0x04, 0xFF, hex("0A")}, 1},
                                         DispatchCase{"statusInformation", {0x04, 0x0F, hex("27 00")}, 2},
                                         DispatchCase{"printLine", {0x06, 0xD1, hex("81")}, 3},
                                         DispatchCase{"printTextBlock", {0x06, 0xD3, hex("06 00")}, 4},
                                         DispatchCase{"completion", {0x06, 0x0F, {}}, 5},
                                         DispatchCase{"abort", {0x06, 0x1E, hex("6C")}, 6}),
                         [](const testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

// The error carries offset 0 and the second command byte, A1, so a caller can tell what was not
// understood. isResponse() is true for 84 9A, which is how a caller recognises a message it must
// not reply to; the completion 06 0F is none.
TEST(Dispatch, UnknownCommandIsUnsupportedAndResponsesAreNotAnswered) {
    const DecodeResult<TerminalMessage> message = decodeTerminalMessage(Apdu{0x0F, 0xA1, hex("01")});
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(), (DecodeError{DecodeErrorKind::UnsupportedMessage, 0, 0xA1}));
    EXPECT_TRUE(isResponse(Apdu{0x84, 0x9A, {}}));
    EXPECT_FALSE(isResponse(Apdu{0x06, 0x0F, {}}));
}

TEST(Response, ZeroIsPositiveOnBothClassesOtherwiseTheErrorId) {
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_TRUE((Response{0x80, 0x00, {}}).positive());
    EXPECT_TRUE((Response{0x84, 0x00, {}}).positive());
    EXPECT_EQ((Response{0x84, 0x83, {}}).errorId(), 0x83);
    // A positive response has no error id at all, where a plain 0 could be mistaken for one.
    EXPECT_FALSE((Response{0x80, 0x00, {}}).errorId());
}

} // namespace
} // namespace vn_zvt
