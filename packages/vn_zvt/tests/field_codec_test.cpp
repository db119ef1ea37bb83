// Field encodings: BCD, masked digits, LLVAR/LLLVAR, BER-TLV, BMP sequences and text.

#include "vn_zvt/bmp.h"
#include "vn_zvt/field_codec.h"
#include "vn_zvt/text_codec.h"
#include "vn_zvt/tlv.h"
#include "zvt_test_support.h"

#include <gtest/gtest.h>

namespace vn_zvt {
namespace {

using test::hex;
using test::PrintTo;

// BCD --------------------------------------------------------------------------------------------

struct BcdCase {
    quint64 value;
    // The output width is fixed by the caller. Shorter values are filled with zeros on the left:
    // 1234 in six bytes gives 00 00 00 00 12 34.
    int bytes;
    const char* encoded; // nullptr: does not fit
};

class BcdEncoding : public testing::TestWithParam<BcdCase> {};

TEST_P(BcdEncoding, PacksTwoDigitsPerByteMostSignificantFirst) {
    const BcdCase& c = GetParam();
    const std::optional<QByteArray> encoded = encodeBcd(c.value, c.bytes);
    // A row without expected bytes asks for an empty result, and the early return keeps the
    // dereference below away from it.
    if (!c.encoded) {
        EXPECT_FALSE(encoded);
        return;
    }
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, hex(c.encoded));
    // Reading back gives the same number, since the leading zero bytes add nothing to it.
    EXPECT_EQ(decodeBcd(*encoded), c.value);
}

// A width of n bytes holds 2n digits. Thus 99 fits one byte and 100 doesn't, and 10000 is the
// first value too large for two.
INSTANTIATE_TEST_SUITE_P(Fields, BcdEncoding,
                         testing::Values(BcdCase{123456, 3, "12 34 56"},                // password
                                         BcdCase{1234, 6, "00 00 00 00 12 34"},         // 12,34 EUR
                                         BcdCase{978, 2, "09 78"},                      // EUR
                                         BcdCase{42, 2, "00 42"},                       // receipt number
                                         BcdCase{999999999999, 6, "99 99 99 99 99 99"}, // largest amount
                                         BcdCase{0, 1, "00"}, BcdCase{99, 1, "99"}, BcdCase{100, 1, nullptr},
                                         BcdCase{10000, 2, nullptr}));

TEST(BcdDecoding, RefusesNibblesThatAreNoDigitsAndOverlongNumbers) {
    for (const char* bytes : {"1A", "A1", "12 3F", "EE", "FF FF"})
        EXPECT_FALSE(decodeBcd(hex(bytes))) << bytes;
    // Nine bytes, eighteen digits, are still read. The ten-byte input below is refused although
    // its value is just 1, so the limit is on length and not on value.
    EXPECT_EQ(decodeBcd(hex("99 99 99 99 99 99 99 99 99")), 999999999999999999ULL);
    EXPECT_FALSE(decodeBcd(hex("00 00 00 00 00 00 00 00 00 01")));
}

struct MaskedDigitsCase {
    const char* bytes;
    const char* digits; // nullptr: refused
};

class MaskedDigits : public testing::TestWithParam<MaskedDigitsCase> {};

TEST_P(MaskedDigits, ReadDigitsMaskAndPadding) {
    // Digits are read nibble by nibble: E becomes a star, and an F at the end is dropped as
    // padding. So 12 34 5F ends in 12345, which allows numbers with an odd count of digits.
    const std::optional<QString> digits = decodeMaskedDigits(hex(GetParam().bytes));
    if (!GetParam().digits) {
        EXPECT_FALSE(digits);
        return;
    }
    ASSERT_TRUE(digits);
    EXPECT_EQ(*digits, QString::fromLatin1(GetParam().digits));
}

// F in front of a digit is refused, and so is C, which is neither digit, mask nor padding. Empty
// input is no error and gives an empty string.
INSTANTIATE_TEST_SUITE_P(Fields, MaskedDigits,
                         testing::Values(MaskedDigitsCase{"55 98 83 EE EE EE 80 74", "559883******8074"},
                                         MaskedDigitsCase{"67 12 34 56 78 90 12 34 5F", "67123456789012345"},
                                         MaskedDigitsCase{"24 05", "2405"}, MaskedDigitsCase{"EE EE", "****"},
                                         MaskedDigitsCase{"1F 23", nullptr}, // padding before digits
                                         MaskedDigitsCase{"12 C4", nullptr}, MaskedDigitsCase{"", ""}));

// LLVAR / LLLVAR -----------------------------------------------------------------------------------

struct VarCase {
    const char* name;
    const char* bytes;
    // 2 for LLVAR and 3 for LLLVAR, which is also the number of length bytes in front of the
    // value.
    int lengthDigits;
    qsizetype valueSize; // -1: refused
    // Read when the row expects a refusal. In the other rows the entry is a mere filler.
    DecodeErrorKind error;
};

class VarLength : public testing::TestWithParam<VarCase> {};

TEST_P(VarLength, ReadsTheDecimalFxLengthOrTakesNothing) {
    const VarCase& c = GetParam();
    // Kept in a named variable because the cursor and the returned view refer to these bytes.
    const QByteArray bytes = hex(c.bytes);
    ByteCursor cursor(bytes);
    const DecodeResult<QByteArrayView> value = cursor.takeVar(c.lengthDigits);
    if (c.valueSize < 0) {
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().kind, c.error);
        // A refused read leaves the cursor where it was, so the caller can still report or keep
        // the bytes from the length onwards.
        EXPECT_EQ(cursor.offset(), 0);
        return;
    }
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size(), c.valueSize);
    // The value starts right behind the length digits. For F1 F2 the length is 1 * 10 + 2 = 12, so
    // the view covers bytes 2 to 13.
    EXPECT_EQ(*value, QByteArrayView(bytes).sliced(c.lengthDigits, c.valueSize));
    EXPECT_EQ(cursor.offset(), c.lengthDigits + c.valueSize);
}

// Short names to keep the tables readable: T for input that ends too early, B for a length that is
// itself malformed. The table of TLV errors further down uses them as well.
const auto T = DecodeErrorKind::Truncated;
const auto B = DecodeErrorKind::BadLength;

// The refusals differ in kind. F0 F0 F9 followed by two bytes is a proper length with too little
// data, while FA has a digit above nine and E0 lacks the F in the high nibble.
INSTANTIATE_TEST_SUITE_P(
    Fields, VarLength,
    testing::Values(VarCase{"llvar8", "F0 F8 EE EE EE EE EE EE 12 34", 2, 8, T},
                    VarCase{"llvarTwelve", "F1 F2 00 01 02 03 04 05 06 07 08 09 0A 0B", 2, 12, T},
                    VarCase{"llvarEmpty", "F0 F0", 2, 0, T},
                    VarCase{"llvarLeavesTheRest", "F0 F1 41 42 43", 2, 1, T},
                    VarCase{"lllvarNine", "F0 F0 F9 01 02 03 04 05 06 07 08 09", 3, 9, T},
                    VarCase{"lllvarTooShort", "F0 F0 F9 01 02", 3, -1, T},
                    VarCase{"llvarNoLength", "F0", 2, -1, T},
                    VarCase{"llvarDigitAboveNine", "F0 FA 41", 2, -1, B},
                    VarCase{"llvarHighNibbleNotF", "E0 F1 41", 2, -1, B}),
    [](const testing::TestParamInfo<VarCase>& info) { return info.param.name; });

TEST(VarLengthEncoding, WritesTheLengthAsFxDigitsAndRefusesWhatDoesNotFit) {
    EXPECT_EQ(encodeVarLength(QByteArray(12, 'a'), 2), QByteArray(hex("F1 F2") + QByteArray(12, 'a')));
    EXPECT_EQ(encodeVarLength(QByteArray(100, 'a'), 3), QByteArray(hex("F1 F0 F0") + QByteArray(100, 'a')));
    // Two digits end at 99, so 100 bytes are refused instead of being written with a wrong length.
    EXPECT_FALSE(encodeVarLength(QByteArray(100, 'a'), 2));
}

// BER-TLV ----------------------------------------------------------------------------------------

TEST(Tlv, ReadsMultiByteTagsLongLengthsAndNestedObjects) {
    // 0x80 is the smallest length that no longer fits the one-byte form and needs 81 in front.
    const QByteArray longValue(0x80, 'a');
    // Five children in 17 bytes. In 1F 81 01 the low five bits of 1F are all set, so the tag goes
    // on. The high bit of 81 continues it again, and 01 ends it.
    const QByteArray lines = hex("09 01 00 07 02 41 42 1F 81 01 01 AA 07 00 09 01 81");
    // The last object writes its length as 82 00 and one more byte, longer than needed but
    // accepted. That single byte limits lines to 255 bytes.
    const QByteArray bytes = hex("1F 07 01 02") + hex("DF 7F 02 00 00") + hex("07 81 80") + longValue +
                             hex("25 82 00") + char(lines.size()) + lines;
    const DecodeResult<QList<TlvObject>> objects = decodeTlv(bytes);
    ASSERT_TRUE(objects) << decodeErrorKindName(objects.error().kind);
    ASSERT_EQ(objects->size(), 4);
    EXPECT_EQ(objects->at(0).tag, 0x1F07u);
    EXPECT_EQ(objects->at(0).value, hex("02"));
    EXPECT_EQ(objects->at(1).tag, 0xDF7Fu);
    EXPECT_EQ(objects->at(2).value, longValue);
    // Tag 0x25 has the bit 0x20 set, which BER uses for objects that contain others. This is why
    // its value is split into children.
    EXPECT_TRUE(objects->at(3).constructed());
    ASSERT_EQ(objects->at(3).children.size(), 5);
    EXPECT_EQ(objects->at(3).children[1].value, "AB");
    EXPECT_EQ(objects->at(3).children[2].tag, 0x1F8101u);
    EXPECT_EQ(objects->at(3).children[3].value, QByteArray());

    // The object lies among the children of the fourth one, so this also shows that the search is
    // recursive.
    const TlvObject* unknownSkipped = findTlv(*objects, 0x1F8101);
    ASSERT_NE(unknownSkipped, nullptr);
    EXPECT_EQ(unknownSkipped->value, hex("AA"));
    EXPECT_EQ(findTlv(*objects, 0x1F37), nullptr);
}

struct TlvErrorCase {
    const char* name;
    const char* bytes;
    DecodeErrorKind kind;
    // Counted from the start of the whole input, even when the fault lies inside a nested object.
    qsizetype offset;
};

class TlvErrors : public testing::TestWithParam<TlvErrorCase> {};

TEST_P(TlvErrors, NameTheFaultAndWhereItIs) {
    const DecodeResult<QList<TlvObject>> objects = decodeTlv(hex(GetParam().bytes));
    ASSERT_FALSE(objects);
    EXPECT_EQ(objects.error().kind, GetParam().kind);
    EXPECT_EQ(objects.error().offset, GetParam().offset);
}

// A bad tag is reported at its first byte, a bad length at the length byte, and a value that is
// too short at the tag of its object. In the last row 07 00 and 24 03 take bytes 0 to 3, so the
// short child is reported at 4.
INSTANTIATE_TEST_SUITE_P(
    Fields, TlvErrors,
    testing::Values(TlvErrorCase{"tagOfFiveBytes", "1F 81 81 81 01 00", DecodeErrorKind::TagTooLong, 0},
                    TlvErrorCase{"tagCutOff", "07 01 41 1F 81", T, 3},
                    TlvErrorCase{"indefiniteLength", "07 80 41 00 00", B, 1},
                    TlvErrorCase{"lengthOfFiveBytes", "07 85 00 00 00 00 01 41", B, 1},
                    TlvErrorCase{"lengthBytesMissing", "07 82 01", T, 1},
                    TlvErrorCase{"valueShorterThanLength", "07 05 41 42", T, 0},
                    TlvErrorCase{"childShorterThanLength", "07 00 24 03 07 05 41", T, 4}),
    [](const testing::TestParamInfo<TlvErrorCase>& info) { return info.param.name; });

TEST(Tlv, NestingIsBoundedSoGarbageCannotRecurseWithoutEnd) {
    // Starts with an empty object and wraps it once per round in 0x25, a tag whose content is
    // decoded as objects. A depth of 2 gives 25 04 25 02 07 00.
    auto nested = [](int depth) {
        QByteArray bytes = hex("07 00");
        for (int i = 0; i < depth; ++i)
            bytes = encodeTlv(0x25, bytes);
        return bytes;
    };
    // The limit is inclusive: maxDepth wrappers still decode, and one more is refused as BadValue.
    EXPECT_TRUE(decodeTlv(nested(tlv_limits::maxDepth)));
    const DecodeResult<QList<TlvObject>> tooDeep = decodeTlv(nested(tlv_limits::maxDepth + 1));
    ASSERT_FALSE(tooDeep);
    EXPECT_EQ(tooDeep.error().kind, DecodeErrorKind::BadValue);
}

TEST(TlvEncoding, UsesTheShortestLengthFormAndAllTagBytes) {
    EXPECT_EQ(encodeTlv(0x26, hex("0A 02 06 D3")), hex("26 04 0A 02 06 D3"));
    EXPECT_EQ(encodeTlv(0x1F07, hex("02")), hex("1F 07 01 02"));
    EXPECT_EQ(encodeBerLength(0x7F), hex("7F"));
    EXPECT_EQ(encodeBerLength(0x80), hex("81 80"));
    EXPECT_EQ(encodeBerLength(0xFF), hex("81 FF"));
    // Length bytes run from high to low here, the reverse of the APDU header, which puts the low
    // byte first. Mixing the two up would turn 0x0FF4 into 0xF40F.
    EXPECT_EQ(encodeBerLength(0x0FF4), hex("82 0F F4"));
    EXPECT_EQ(encodeBerLength(0x10000), hex("83 01 00 00"));
}

// BMP sequences ----------------------------------------------------------------------------------

TEST(BmpSequence, ReadsEachLengthKindAndStopsAtAnUnknownId) {
    // One field of each length kind: 27 with a fixed byte, 22 with two length digits, 3C with
    // three, and 06 with a BER length. They take 2 + 5 + 5 + 6 = 18 bytes, so the unknown FE sits
    // at offset 18.
    const QByteArray bytes = hex("27 00") + hex("22 F0 F2 12 34") + hex("3C F0 F0 F1 41") +
                             hex("06 81 03 1F 07 00") + hex("FE 01 02") + hex("27 05");
    const BmpSequence sequence = readBmps(bytes);
    // The data comes without its length prefix, so callers see the same shape whatever the length
    // kind was.
    const QList<BmpField> expected = {
        {0x27, hex("00")}, {0x22, hex("12 34")}, {0x3C, hex("41")}, {0x06, hex("1F 07 00")}};
    EXPECT_EQ(sequence.fields, expected);
    // The length of an unknown field can't be known, so neither can the start of the next one. The
    // valid 27 05 behind it therefore stays unread too.
    EXPECT_EQ(sequence.unread, hex("FE 01 02 27 05"));
    ASSERT_TRUE(sequence.stop);
    EXPECT_EQ(*sequence.stop, (DecodeError{DecodeErrorKind::UnknownBmp, 18, 0xFE}));
}

TEST(BmpSequence, AFixedFieldCutOffIsKeptUnread) {
    const BmpSequence sequence = readBmps(hex("27 00 04 00 00 00"));
    ASSERT_EQ(sequence.fields.size(), 1);
    // The rest begins with the id 04 itself, not behind it, so the bytes can be shown or examined
    // as they were sent. The amount needs six bytes and three are there.
    EXPECT_EQ(sequence.unread, hex("04 00 00 00"));
    EXPECT_EQ(sequence.stop->kind, DecodeErrorKind::Truncated);
    EXPECT_EQ(sequence.stop->detail, 0x04);
}

// Text -------------------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    const char* bytes;
    Charset charset;
    // UTF-16 literals, so the expected characters don't pass through an 8-bit encoding on their
    // way into the test.
    const char16_t* text;
};

class TextDecoding : public testing::TestWithParam<TextCase> {};

TEST_P(TextDecoding, MapsTheTerminalsCharacterSet) {
    EXPECT_EQ(decodeText(hex(GetParam().bytes), GetParam().charset), QString::fromUtf16(GetParam().text));
}

// Several rows use one byte under two charsets: 8E is Ä in CP437 but the control character U+008E
// in Latin-1, and C4 is a box-drawing line in CP437 but Ä in Latin-1. A mixed-up charset thus
// gives wrong text without an error.
INSTANTIATE_TEST_SUITE_P(
    Fields, TextDecoding,
    testing::Values(
        TextCase{"cp437Umlaut", "48 8E 4E 44 4C 45 52 42 45 4C 45 47", Charset::Cp437, u"HÄNDLERBELEG"},
        TextCase{"latin1Umlaut", "48 C4 4E 44 4C 45 52 42 45 4C 45 47", Charset::Latin1, u"HÄNDLERBELEG"},
        TextCase{"cp437Lower", "84 94 81 E1", Charset::Cp437, u"äöüß"},
        TextCase{"cp437Upper", "8E 99 9A", Charset::Cp437, u"ÄÖÜ"},
        TextCase{"cp437Symbols", "9C 9D F8 FD C4 DB FF", Charset::Cp437, u"£¥°²─█\u00A0"},
        TextCase{"latin1ByteInCp437", "C4", Charset::Cp437, u"─"},
        TextCase{"cp437ByteInLatin1", "8E", Charset::Latin1, u"\u008E"},
        TextCase{"utf8", "C3 84 C3 BC", Charset::Utf8, u"Äü"},
        TextCase{"controlBytesStay", "41 0D 42 0A", Charset::Cp437, u"A\rB\n"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(TextDecoding, CharsetCodesOfTheTerminal) {
    EXPECT_EQ(charsetFromCode(0xFF), Charset::Cp437);
    EXPECT_EQ(charsetFromCode(0x01), Charset::Latin1);
    EXPECT_EQ(charsetFromCode(0xFE), Charset::Utf8);
    // A code outside the known ones gives an empty optional, which leaves the choice of a fallback
    // to the caller.
    EXPECT_FALSE(charsetFromCode(0x00));
}

} // namespace
} // namespace vn_zvt
