// Framing: the two length forms, a stream cut anywhere or run together, the length limit, and
// bytes that are no ZVT at all.

#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/terminal_message.h"
#include "zvt_test_support.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace vn_zvt {
namespace {

using test::hex;
using test::PrintTo;

// One row of the length table: the payload size goes in, and the header hex is what encodeApdu()
// has to put in front of that payload.
struct LengthCase {
    const char* name;
    qsizetype dataLength;
    // A length up to 0xFE takes one byte. From 0xFF on, the marker FF is followed by two bytes,
    // low byte first, so 0x0461 becomes FF 61 04.
    const char* header; // class, instruction, length field
};

class LengthForms : public testing::TestWithParam<LengthCase> {};

TEST_P(LengthForms, EncodeTheHeaderAndReadTheApduBack) {
    const LengthCase& c = GetParam();
    const Apdu apdu{0x06, 0xD3, QByteArray(c.dataLength, 'x')};
    const std::optional<QByteArray> bytes = encodeApdu(apdu);
    ASSERT_TRUE(bytes);
    // Cutting dataLength bytes off the end leaves the whole header, 3 or 5 bytes, so a header of
    // the wrong size fails here too.
    EXPECT_EQ(bytes->left(bytes->size() - c.dataLength), hex(c.header));

    ApduReader reader;
    const FramedApdus framed = reader.feed(*bytes);
    ASSERT_EQ(framed.apdus.size(), 1);
    EXPECT_EQ(framed.apdus[0], apdu);
    EXPECT_FALSE(framed.error);
    EXPECT_EQ(reader.bufferedBytes(), 0);
}

// 0xFE and 0xFF lie on either side of the switch between the two forms. The lambda turns row names
// into test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Apdu, LengthForms,
                         testing::Values(LengthCase{"empty", 0, "06 D3 00"},
                                         LengthCase{"longestShort", 0xFE, "06 D3 FE"},
                                         LengthCase{"shortestExtended", 0xFF, "06 D3 FF FF 00"},
                                         LengthCase{"feigReceipt", 0x0461, "06 D3 FF 61 04"},
                                         LengthCase{"feigConfiguration", 0x0FF8, "06 D3 FF F8 0F"},
                                         LengthCase{"longest", 0xFFFF, "06 D3 FF FF FF"}),
                         [](const testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// 0x10000 is one more than two length bytes can hold. The encoder answers with an empty optional,
// not with a cut-off length.
TEST(ApduEncoding, DataBeyondTheLengthFieldIsRefused) {
    EXPECT_FALSE(encodeApdu(Apdu{0x06, 0xD3, QByteArray(0x10000, 'x')}));
}

// The encoder would write this length as a plain 02. The reader takes FF 02 00 as well, so it
// accepts more than the encoder produces.
TEST(ApduReader, ExtendedFormWithASmallLengthIsRead) {
    ApduReader reader;
    const FramedApdus framed = reader.feed(hex("06 D1 FF 02 00 81 41"));
    ASSERT_EQ(framed.apdus.size(), 1);
    EXPECT_EQ(framed.apdus[0].data, hex("81 41"));
}

// A stream of real shapes: the ACK and the completion in one segment (Ingenico), an extended
// length, an intermediate status, an empty APDU.
QByteArray mixedStream() {
    // In 04 FF 01 17 the FF is the instruction, not the marker for an extended length, which
    // counts in the third byte alone. The 300 data bytes are announced as FF 2C 01, and the whole
    // stream is 331 bytes long.
    return QByteArray(hex("80 00 00 06 0F 0A 19 10 29 52 52 35 35 49 09 78 04 FF 01 17") +
                      *encodeApdu(Apdu{0x06, 0xD3, QByteArray(300, 'r')}) + hex("06 0F 00 84 83 00"));
}

// Spelled out by hand instead of framed by a reader, so the answer is independent of the code
// under test. It has to change together with mixedStream().
QList<Apdu> expectedMixedApdus() {
    return {Apdu{0x80, 0x00, {}},        Apdu{0x06, 0x0F, hex("19 10 29 52 52 35 35 49 09 78")},
            Apdu{0x04, 0xFF, hex("17")}, Apdu{0x06, 0xD3, QByteArray(300, 'r')},
            Apdu{0x06, 0x0F, {}},        Apdu{0x84, 0x83, {}}};
}

struct ChunkCase {
    const char* name;
    // Must return more than zero, or the feeding loop would not advance.
    std::function<qsizetype(qsizetype)> chunkSize; // by chunk index
};

class StreamChunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(StreamChunks, GiveTheSameApdusHoweverTheStreamIsCut) {
    const QByteArray stream = mixedStream();
    ApduReader reader;
    QList<Apdu> apdus;
    qsizetype fed = 0;
    for (qsizetype index = 0; fed < stream.size(); ++index) {
        // mid() stops at the end of the stream, so a chunk can be shorter than asked for. That is
        // why fed grows by chunk.size() and not by the requested size.
        const QByteArray chunk = stream.mid(fed, GetParam().chunkSize(index));
        fed += chunk.size();
        const FramedApdus framed = reader.feed(chunk);
        EXPECT_FALSE(framed.error);
        apdus += framed.apdus;
    }
    EXPECT_EQ(apdus, expectedMixedApdus());
    EXPECT_EQ(reader.bufferedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(ApduReader, StreamChunks,
                         testing::Values(ChunkCase{"allAtOnce", [](qsizetype) { return qsizetype(1 << 20); }},
                                         ChunkCase{"byteByByte", [](qsizetype) { return qsizetype(1); }},
                                         ChunkCase{"pairs", [](qsizetype) { return qsizetype(2); }},
                                         ChunkCase{"fours", [](qsizetype) { return qsizetype(4); }},
                                         ChunkCase{"growing", [](qsizetype i) { return qsizetype(i + 1); }},
                                         ChunkCase{"headerSplitThenRest",
                                                   [](qsizetype i) { return i == 0 ? qsizetype(2) : 1000; }}),
                         [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

TEST(ApduReader, EveryTwoPieceCutOfTheStreamGivesTheSameApdus) {
    const QByteArray stream = mixedStream();
    // Both ends are included, so the first and the last round feed one empty piece, which must
    // yield nothing and disturb nothing.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        ApduReader reader;
        QList<Apdu> apdus = reader.feed(stream.left(cut)).apdus;
        apdus += reader.feed(stream.mid(cut)).apdus;
        ASSERT_EQ(apdus, expectedMixedApdus()) << "cut at " << cut;
    }
}

TEST(ApduReader, HoldsAnIncompleteApduUntilItsLastByte) {
    ApduReader reader;
    EXPECT_TRUE(reader.feed(hex("04 0F 03 27 00")).apdus.isEmpty());
    // The header announces three data bytes and two have arrived. The count covers the header as
    // well: 3 + 2 = 5.
    EXPECT_EQ(reader.bufferedBytes(), 5);
    const FramedApdus framed = reader.feed(hex("04 80 00"));
    ASSERT_EQ(framed.apdus.size(), 1);
    EXPECT_EQ(framed.apdus[0].data, hex("27 00 04"));
    // The 04 completed the APDU. The 80 00 behind it starts the next one, whose length byte is
    // still to come.
    EXPECT_EQ(reader.bufferedBytes(), 2);
}

TEST(ApduReader, ALengthAboveTheLimitFailsTheStreamUntilReset) {
    ApduReader reader(16);
    FramedApdus framed = reader.feed(hex("80 00 00 06 D3 11 01 02"));
    ASSERT_EQ(framed.apdus.size(), 1); // what came before the bad header still counts
    // 0x11 is 17, one above the limit of 16. The header alone decides: two of the 17 data bytes
    // are there when the error is raised.
    EXPECT_EQ(framed.error, FramingError::LengthTooLarge);
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.bufferedBytes(), 0);

    // A well-formed APDU is refused now, because after a bad length the reader can't tell where
    // the next APDU starts.
    framed = reader.feed(hex("80 00 00"));
    EXPECT_TRUE(framed.apdus.isEmpty());
    EXPECT_EQ(framed.error, FramingError::LengthTooLarge);

    reader.reset();
    // 0x10 equals the limit and passes, so the limit is inclusive.
    framed = reader.feed(QByteArray(hex("80 00 00 06 D3 10") + QByteArray(16, 'x')));
    EXPECT_EQ(framed.apdus.size(), 2);
    EXPECT_FALSE(framed.error);
}

TEST(ApduReader, TheLimitAlsoAppliesToTheExtendedForm) {
    ApduReader reader(0x0100);
    EXPECT_FALSE(reader.feed(hex("06 D3 FF 00 01")).error);
    // The accepted header still waits for its 256 data bytes. Without the reset the next bytes
    // would be taken as that data.
    reader.reset();
    EXPECT_EQ(reader.feed(hex("06 D3 FF 01 01")).error, FramingError::LengthTooLarge);
}

// Random bytes in random pieces: the reader ends, frames exactly the bytes it was fed (each APDU
// is found where the previous one ended, with its header and data as sent), holds at most one
// APDU, and every framed APDU decodes without a crash.
TEST(ApduReader, RandomBytesAreFramedExactlyAndDecodeWithoutCrash) {
    // Under the first limit random lengths are expected to fit, so the run reaches its full size.
    // Under 300 a random extended length soon exceeds the limit and ends it.
    for (const qsizetype limit : {qsizetype(apdu_length::maxData), qsizetype(300)}) {
        SCOPED_TRACE(limit);
        // The fixed seed makes a failure repeatable.
        QRandomGenerator random(4711);
        ApduReader reader(limit);
        QByteArray stream;
        qsizetype framedUpTo = 0;
        bool failed = false;
        while (stream.size() < 1 << 20 && !failed) {
            QByteArray chunk(random.bounded(1, 3000), Qt::Uninitialized);
            for (char& c : chunk)
                c = char(random.bounded(256));
            stream += chunk;
            const FramedApdus framed = reader.feed(chunk);
            for (const Apdu& apdu : framed.apdus) {
                // The header size is worked out from the raw stream, not asked of the reader, so a
                // framing mistake can't hide itself.
                const qsizetype headerSize = quint8(stream[framedUpTo + 2]) == 0xFF ? 5 : 3;
                ASSERT_EQ(quint8(stream[framedUpTo]), apdu.classByte);
                ASSERT_EQ(quint8(stream[framedUpTo + 1]), apdu.instrByte);
                ASSERT_EQ(stream.mid(framedUpTo + headerSize, apdu.data.size()), apdu.data);
                framedUpTo += headerSize + apdu.data.size();
                (void)decodeTerminalMessage(apdu);
            }
            failed = framed.error.has_value();
            ASSERT_LE(reader.bufferedBytes(), apdu_length::maxHeader + limit);
            // A failed reader has emptied its buffer, so framed and buffered bytes no longer add
            // up to what was fed.
            if (!failed) {
                ASSERT_EQ(framedUpTo + reader.bufferedBytes(), stream.size());
            }
        }
        EXPECT_EQ(failed, limit < apdu_length::maxData);
    }
}

} // namespace
} // namespace vn_zvt
