// The serial line's frames and its transport without a port: the bytes of frames with and without
// 10 in them, what the receiver makes of good, broken, cut and surrounded frames, and which frames
// the sender counts as having left.

#include "vn_zvt/serial_frame.h"
#include "vn_zvt/serial_transport.h"
#include "zvt_test_support.h"

#include "test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

namespace vn_zvt {
namespace {

using namespace std::chrono_literals;
using test::hex;
using test::PrintTo;
using test::toHex;

// Frames ----------------------------------------------------------------------------------------

struct EncodeCase {
    const char* name;
    const char* apdu;
    const char* frame;
};

class Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, FramesTheApduWithDoubledDleAndItsCrc) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(toHex(encodeSerialFrame(hex(c.apdu))), toHex(hex(c.frame)));
}

INSTANTIATE_TEST_SUITE_P(
    Serial, Encoding,
    testing::Values(
        // The status information of a terminal's software version, as a real trace shows it.
        EncodeCase{"softwareVersionCompletion", "06 0F 0B F0 F0 F7 32 2E 31 34 2E 31 35 00",
                   "10 02 06 0F 0B F0 F0 F7 32 2E 31 34 2E 31 35 00 10 03 B1 11"},
        EncodeCase{"positiveAnswer", "80 00 00", "10 02 80 00 00 10 03 F5 1F"},
        // Every 10 of the APDU doubled; the CRC over the single ones.
        EncodeCase{"dleInTheApdu", "06 D1 03 10 41 10", "10 02 06 D1 03 10 10 41 10 10 10 03 E8 3C"},
        // CRC bytes of 10 are not doubled.
        EncodeCase{"dleAsCrcHighByte", "80 00 01 14", "10 02 80 00 01 14 10 03 E3 10"},
        EncodeCase{"dleAsCrcLowByte", "80 00 01 3C", "10 02 80 00 01 3C 10 03 10 FD"}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// One read: its bytes and when they came.
struct Read {
    const char* bytes;
    qint64 atMs = 0;
};

SerialEvent frame(const char* apdu) {
    const QByteArray bytes = hex(apdu);
    Apdu parsed{quint8(bytes[0]), quint8(bytes[1]), bytes.mid(3)};
    return SerialEvent{SerialEvent::Kind::Frame, parsed, {}};
}
SerialEvent dropped(FrameDrop why) {
    return SerialEvent{SerialEvent::Kind::Dropped, {}, why};
}
const SerialEvent ackEvent{SerialEvent::Kind::Ack, {}, {}};
const SerialEvent nakEvent{SerialEvent::Kind::Nak, {}, {}};

struct DeframeCase {
    const char* name;
    QList<Read> reads;
    QList<SerialEvent> events;
    bool sameByteByByte = true; // the same events when every byte comes alone at its read's time
};

std::string describe(const QList<SerialEvent>& events) {
    std::string text;
    for (const SerialEvent& event : events) {
        switch (event.kind) {
        case SerialEvent::Kind::Frame:
            text += "frame " + toHex(*encodeApdu(event.apdu)).toStdString();
            break;
        case SerialEvent::Kind::Dropped:
            text += std::string("dropped (") + frameDropName(event.drop) + ")";
            break;
        case SerialEvent::Kind::Ack:
            text += "ACK";
            break;
        case SerialEvent::Kind::Nak:
            text += "NAK";
            break;
        }
        text += "; ";
    }
    return text;
}

class Deframing : public testing::TestWithParam<DeframeCase> {};

TEST_P(Deframing, GivesFramesAnswersAndRefusals) {
    const DeframeCase& c = GetParam();
    SerialDeframer whole;
    QList<SerialEvent> events;
    for (const Read& read : c.reads)
        events += whole.feed(hex(read.bytes), read.atMs);
    EXPECT_EQ(describe(events), describe(c.events));
    EXPECT_EQ(events, c.events);

    if (c.sameByteByByte) {
        SerialDeframer single;
        QList<SerialEvent> byByte;
        for (const Read& read : c.reads) {
            const QByteArray bytes = hex(read.bytes);
            for (const char byte : bytes)
                byByte += single.feed(QByteArray(1, byte), read.atMs);
        }
        EXPECT_EQ(describe(byByte), describe(c.events));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Serial, Deframing,
    testing::Values(
        DeframeCase{"softwareVersionCompletion",
                    {{"10 02 06 0F 0B F0 F0 F7 32 2E 31 34 2E 31 35 00 10 03 B1 11"}},
                    {frame("06 0F 0B F0 F0 F7 32 2E 31 34 2E 31 35 00")}},
        DeframeCase{
            "dleInTheApdu", {{"10 02 06 D1 03 10 10 41 10 10 10 03 E8 3C"}}, {frame("06 D1 03 10 41 10")}},
        DeframeCase{"dleInTheCrc",
                    {{"10 02 80 00 01 14 10 03 E3 10 10 02 80 00 01 3C 10 03 10 FD"}},
                    {frame("80 00 01 14"), frame("80 00 01 3C")}},
        // The CRC 10 06 must not pass for a 10 and an ACK.
        DeframeCase{"crcThatLooksLikeDleAck", {{"10 02 05 01 00 10 03 10 06"}}, {frame("05 01 00")}},
        DeframeCase{"wrongCrc",
                    {{"10 02 06 0F 0B F0 F0 F7 32 2E 31 34 2E 31 35 00 10 03 B1 12"}},
                    {dropped(FrameDrop::BadCrc)}},
        // A 10 that was not doubled.
        DeframeCase{"loneDle", {{"10 02 06 D1 03 10 41 10 10 10 03 E8 3C"}}, {dropped(FrameDrop::BadEscape)}},
        // Right CRC, but the length byte promises five data bytes and one follows.
        DeframeCase{
            "crcRightButNoApdu", {{"10 02 80 00 05 01 10 03 AB 98"}}, {dropped(FrameDrop::NotAnApdu)}},
        DeframeCase{"gapAboveT1CutsTheFrame",
                    {{"10 02 80 00", 0}, {"00 10 03 F5 1F", 201}},
                    {dropped(FrameDrop::ByteGap)},
                    false},
        DeframeCase{
            "gapOfExactlyT1Keeps", {{"10 02 80 00", 0}, {"00 10 03 F5 1F", 200}}, {frame("80 00 00")}},
        // After a cut frame the next one is read as usual.
        DeframeCase{"frameAfterACutOne",
                    {{"10 02 04 FF 01", 0}, {"0A 10 03 F5 7D 10 02 80 00 00 10 03 F5 1F", 500}},
                    {dropped(FrameDrop::ByteGap), frame("80 00 00")},
                    false},
        DeframeCase{
            "garbageAndStrayAnswersBetweenFrames",
            {{"FF 00 06 41 10 41 15 10 02 80 00 00 10 03 F5 1F 06 06 FE 10 02 06 1E 01 6C 10 03 C9 F2"}},
            {ackEvent, nakEvent, frame("80 00 00"), ackEvent, ackEvent, frame("06 1E 01 6C")}},
        // 10 10 02 is the tail of a frame whose start was missed (a doubled 10, then 02), not a start.
        DeframeCase{"doubledDleIsNoStart",
                    {{"41 10 10 02 80 00 00 10 03 F5 1F 10 02 80 00 00 10 03 F5 1F"}},
                    {frame("80 00 00")}},
        // The sender gave up on a frame and started again: no NAK for the given-up part.
        DeframeCase{
            "startAgainInsideAFrame", {{"10 02 04 FF 10 02 80 00 00 10 03 F5 1F"}}, {frame("80 00 00")}},
        DeframeCase{
            "twoFramesInPieces",
            {{"10 02 04", 0}, {"FF 01 0A 10", 50}, {"03 F5 7D 10 02 06 1E 01", 100}, {"6C 10 03 C9 F2", 150}},
            {frame("04 FF 01 0A"), frame("06 1E 01 6C")}}),
    [](const testing::TestParamInfo<DeframeCase>& info) { return info.param.name; });

TEST(SerialDeframing, QuietLineDropsTheOpenFrameOnlyAfterT1) {
    SerialDeframer deframer;
    EXPECT_TRUE(deframer.feed(hex("10 02 80 00"), 1000).isEmpty());
    EXPECT_EQ(deframer.deadline(), 1200);
    EXPECT_TRUE(deframer.expire(1200).isEmpty());
    EXPECT_EQ(deframer.expire(1201), QList<SerialEvent>{dropped(FrameDrop::ByteGap)});
    EXPECT_FALSE(deframer.inFrame());
    EXPECT_EQ(deframer.deadline(), std::nullopt);
}

// A receipt as one text block of 2 KB, with 10 in its length and its text.
TEST(SerialDeframing, LongTextBlockWithManyDlesComesThroughWhole) {
    QByteArray data;
    for (int i = 0; data.size() < 2048; ++i)
        data.append(char(i % 7 == 0 ? 0x10 : 0x20 + i % 90));
    data.resize(0x1010);
    const Apdu apdu{0x06, 0xD3, data};
    const QByteArray wire = *encodeApdu(apdu);
    const QByteArray framed = encodeSerialFrame(wire);
    EXPECT_EQ(framed.size(), wire.size() + wire.count(char(0x10)) + 6);

    SerialDeframer deframer;
    QList<SerialEvent> events;
    // In reads of 61 bytes, 10 ms apart: no gap near T1.
    for (qsizetype at = 0; at < framed.size(); at += 61)
        events +=
            deframer.feed(QByteArrayView(framed).sliced(at, qMin<qsizetype>(61, framed.size() - at)), at / 6);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].kind, SerialEvent::Kind::Frame);
    EXPECT_EQ(events[0].apdu, apdu);
}

TEST(SerialDeframing, ContentLongerThanTheLimitIsRefusedAndTheNextFrameRead) {
    SerialDeframer deframer(200ms, 4);
    const QList<SerialEvent> events =
        deframer.feed(QByteArray(encodeSerialFrame(hex("06 D3 0A 01 02 03 04 05 06 07 08 09 0A")) +
                                 hex("10 02 80 00 00 10 03 F5 1F")),
                      0);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0], dropped(FrameDrop::TooLong));
    EXPECT_EQ(events[1], frame("80 00 00"));
}

// Transport -------------------------------------------------------------------------------------

// What the far end does with each transmission of the frame: ACK, NAK or nothing.
enum class Reply { Ack, Nak, Silent };

struct RepeatCase {
    const char* name;
    QList<Reply> replies;
    int transmissions;
    bool fails;
    // Whether the APDU counts as having left: acknowledged, or sent at least once without a NAK.
    bool left;
};

class Repeats : public testing::TestWithParam<RepeatCase> {};

TEST_P(Repeats, FrameGoesAgainAfterNakOrSilenceAtMostTwice) {
    const RepeatCase& c = GetParam();
    SerialTimeouts timeouts;
    timeouts.t2 = 60ms;
    int transmissions = 0;
    SerialTransport* transport = nullptr;
    SerialTransport line(timeouts, 0, [&](const QByteArray& bytes) {
        if (bytes.size() < 2)
            return;
        const Reply reply = c.replies.value(transmissions, Reply::Silent);
        ++transmissions;
        if (reply == Reply::Silent)
            return;
        const char answer = char(reply == Reply::Ack ? serial_byte::ack : serial_byte::nak);
        QTimer::singleShot(0, transport, [transport, answer] { transport->receive(QByteArray(1, answer)); });
    });
    transport = &line;
    QSignalSpy failed(&line, &SerialTransport::failed);

    line.send(hex("06 01 07 04 00 00 00 01 00"));
    ASSERT_TRUE(vn::test::waitUntil(
        [&] {
            return !failed.isEmpty() || (line.writtenBytes() == line.queuedBytes() && transmissions > 0 &&
                                         c.replies.value(transmissions - 1) == Reply::Ack);
        },
        5s));
    EXPECT_EQ(transmissions, c.transmissions);
    EXPECT_EQ(!failed.isEmpty(), c.fails);
    EXPECT_EQ(line.writtenBytes() == line.queuedBytes(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Serial, Repeats,
    testing::Values(RepeatCase{"ackAtOnce", {Reply::Ack}, 1, false, true},
                    RepeatCase{"nakThenAck", {Reply::Nak, Reply::Ack}, 2, false, true},
                    RepeatCase{"silenceThenAck", {Reply::Silent, Reply::Ack}, 2, false, true},
                    RepeatCase{"twoNaksThenAck", {Reply::Nak, Reply::Nak, Reply::Ack}, 3, false, true},
                    // Refused three times: the terminal has not got it.
                    RepeatCase{"threeNaks", {Reply::Nak, Reply::Nak, Reply::Nak}, 3, true, false},
                    // Never answered: it may have arrived and only the ACKs got lost.
                    RepeatCase{"threeSilences", {Reply::Silent, Reply::Silent, Reply::Silent}, 3, true, true},
                    RepeatCase{"nakSilenceNak", {Reply::Nak, Reply::Silent, Reply::Nak}, 3, true, true}),
    [](const testing::TestParamInfo<RepeatCase>& info) { return info.param.name; });

TEST(SerialTransport, AnswersFramesAtOnceAlsoWhileItsOwnWaitsAndIgnoresStrayAcks) {
    QByteArray written;
    SerialTransport line({}, 0, [&](const QByteArray& bytes) { written += bytes; });
    QList<Apdu> received;
    QObject::connect(&line, &SerialTransport::received, [&](const Apdu& apdu) { received.append(apdu); });

    // An ACK with nothing out changes nothing: the next frame still waits for its own.
    line.receive(hex("06"));
    line.send(hex("06 B0 00"));
    EXPECT_EQ(toHex(written), toHex(QByteArray(hex("10 02 06 B0 00 10 03") + written.right(2))));
    line.send(hex("80 00 00"));
    written.clear();

    // The terminal's 04 FF crossed the abort: ACKed at once, the 80 00 00 still held back.
    line.receive(hex("10 02 04 FF 01 0A 10 03 F5 7D"));
    EXPECT_EQ(toHex(written), toHex(hex("06")));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].code(), 0x04FF);

    // A frame with a wrong CRC is refused and not passed on.
    written.clear();
    line.receive(hex("10 02 04 FF 01 0A 10 03 F5 7E"));
    EXPECT_EQ(toHex(written), toHex(hex("15")));
    EXPECT_EQ(received.size(), 1);

    // The abort's ACK lets the 80 00 00 go.
    written.clear();
    line.receive(hex("06"));
    EXPECT_EQ(toHex(written), toHex(hex("10 02 80 00 00 10 03 F5 1F")));
    EXPECT_EQ(line.writtenBytes(), line.queuedBytes());
}

// The line stops in the middle of a frame: once T1 has passed the frame is refused with NAK by
// itself, and the event says why.
TEST(SerialTransport, LineQuietInsideAFrameIsRefusedAfterT1) {
    SerialTimeouts timeouts;
    timeouts.t1 = 50ms;
    QByteArray written;
    SerialTransport line(timeouts, 0, [&](const QByteArray& bytes) { written += bytes; });
    QStringList events;
    QObject::connect(&line, &SerialTransport::transportEvent,
                     [&](const QString& event) { events.append(event); });
    QSignalSpy received(&line, &SerialTransport::received);

    line.receive(hex("10 02 80 00"));
    EXPECT_TRUE(written.isEmpty());
    ASSERT_TRUE(vn::test::waitUntil([&] { return !written.isEmpty(); }, 2s));
    EXPECT_EQ(toHex(written), toHex(hex("15")));
    EXPECT_EQ(events, QStringList{QStringLiteral("NAK sent: gap above T1 inside the frame")});

    // The rest arriving late is no frame; the repeat that follows is.
    written.clear();
    line.receive(hex("00 10 03 F5 1F"));
    EXPECT_TRUE(written.isEmpty());
    line.receive(hex("10 02 80 00 00 10 03 F5 1F"));
    EXPECT_EQ(toHex(written), toHex(hex("06")));
    EXPECT_EQ(received.size(), 1);
}

} // namespace
} // namespace vn_zvt
