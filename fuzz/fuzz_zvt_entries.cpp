/*
 * Drives the ZVT parsers with arbitrary bytes and aborts through require() when a property that
 * must hold for every input is broken. Both entry points take the first byte as control for how
 * the input is cut and the rest as data; an empty input returns at once. Each parses the data in
 * one go and again in reads, demands equal results, then encodes what was parsed and reads it back
 * with a fresh reader. Results cast to void are decoded only to exercise the decoder.
 */
#include "fuzz_zvt_entries.h"

#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/bmp.h"
#include "vn_zvt/pan_mask.h"
#include "vn_zvt/serial_frame.h"
#include "vn_zvt/terminal_message.h"
#include "vn_zvt/tlv.h"

#include "fuzz_require.h"

#include <QtGlobal>

namespace vn_fuzz {

namespace {

// The order is part of the input format: moving an entry changes the character set that kept
// inputs run with.
constexpr vn_zvt::Charset charsets[] = {vn_zvt::Charset::Cp437, vn_zvt::Charset::Latin1,
                                        vn_zvt::Charset::Utf8};

} // namespace

void fuzzZvtStream(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    const quint8 control = quint8(bytes[0]);
    // The upper six bits give reads of 1 to 64 bytes, never 0, which would keep the loop below
    // from ending. The lower two choose the character set, where 3 wraps to the first. Control
    // 0x0E gives 14 >> 2 = 3, so reads of 4 bytes, and 14 & 3 = 2, so Utf8.
    const qsizetype readSize = 1 + (control >> 2);
    const vn_zvt::Charset charset = charsets[(control & 0x03) % 3];
    const QByteArrayView stream = QByteArrayView(bytes).sliced(1);

    // One reader serves all reads, because an APDU may begin in one read and end in a later one.
    vn_zvt::ApduReader byReads;
    QList<vn_zvt::Apdu> apdus;
    for (qsizetype at = 0; at < stream.size(); at += readSize) {
        const vn_zvt::FramedApdus framed =
            byReads.feed(stream.sliced(at, qMin(readSize, stream.size() - at)));
        require(!framed.error, "a stream failed under the largest length limit");
        apdus += framed.apdus;
        // Complete APDUs must come out in `framed`, so what stays behind has to be shorter than
        // the longest possible one.
        require(byReads.bufferedBytes() < vn_zvt::apdu_length::maxHeader + vn_zvt::apdu_length::maxData,
                "the reader holds more than one APDU");
    }
    vn_zvt::ApduReader atOnce;
    const vn_zvt::FramedApdus whole = atOnce.feed(stream);
    require(whole.apdus == apdus, "framing depends on how the stream is cut");
    require(atOnce.bufferedBytes() == byReads.bufferedBytes(), "held bytes depend on how the stream is cut");

    for (const vn_zvt::Apdu& apdu : apdus) {
        (void)vn_zvt::decodeTerminalMessage(apdu, charset);
        // The round trip compares APDUs and not bytes, so it does not demand that the encoder
        // repeats the stream's own bytes.
        const std::optional<QByteArray> encoded = vn_zvt::encodeApdu(apdu);
        require(encoded.has_value(), "a framed APDU cannot be encoded");
        vn_zvt::ApduReader again;
        const vn_zvt::FramedApdus reread = again.feed(*encoded);
        require(reread.apdus.size() == 1 && reread.apdus[0] == apdu,
                "an encoded APDU reads back differently");
    }

    const vn_zvt::BmpSequence sequence = vn_zvt::readBmps(stream);
    // Holds in both directions: leftover bytes need a stop reason, and a stop reason needs
    // leftover bytes.
    require(sequence.stop.has_value() == !sequence.unread.isEmpty(), "unread bytes without a reason");
    (void)vn_zvt::decodeStatusInformation(stream, charset);
    (void)vn_zvt::decodeCompletion(stream, charset);
    (void)vn_zvt::decodeAbort(stream, charset);
    (void)vn_zvt::decodeTlv(stream);
    const QString text = vn_zvt::decodeText(stream, vn_zvt::Charset::Latin1);
    require(vn_zvt::maskPan(text).size() == text.size(), "masking changed the length");
}

void fuzzZvtSerial(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    const quint8 control = quint8(bytes[0]);
    // The lower five bits give reads of 1 to 32 bytes, the upper three the gap. Control 0x64 gives
    // 4 + 1 = 5 bytes and 3 * 60 = 180 ms.
    const qsizetype readSize = 1 + (control & 0x1F);
    const qint64 gapMs = (control >> 5) * 60; // 0 .. 420 ms: below and above T1
    const QByteArrayView line = QByteArrayView(bytes).sliced(1);

    // Both deframers get time 0 for every read, so no gap can influence this comparison.
    vn_zvt::SerialDeframer atOnce;
    const QList<vn_zvt::SerialEvent> whole = atOnce.feed(line, 0);

    vn_zvt::SerialDeframer byReads;
    QList<vn_zvt::SerialEvent> pieces;
    for (qsizetype at = 0; at < line.size(); at += readSize)
        pieces += byReads.feed(line.sliced(at, qMin(readSize, line.size() - at)), 0);
    require(pieces == whole, "deframing depends on how the line is cut into reads");
    require(atOnce.inFrame() == byReads.inFrame(), "an open frame depends on how the line is cut");

    for (const vn_zvt::SerialEvent& event : whole) {
        if (event.kind != vn_zvt::SerialEvent::Kind::Frame)
            continue;
        const std::optional<QByteArray> apdu = vn_zvt::encodeApdu(event.apdu);
        require(apdu.has_value(), "a deframed APDU cannot be encoded");
        // A new deframer starts with no open frame, so the single event it must return comes from
        // these bytes alone.
        vn_zvt::SerialDeframer again;
        const QList<vn_zvt::SerialEvent> reread = again.feed(vn_zvt::encodeSerialFrame(*apdu), 0);
        require(reread.size() == 1 && reread[0] == event, "a framed APDU deframes differently");
        (void)vn_zvt::decodeTerminalMessage(event.apdu, vn_zvt::Charset::Cp437);
    }

    // Gaps up to T1 change nothing; longer ones may drop frames (what follows a cut is read as
    // bytes between frames, which may hold a frame of its own, as on a real line). A quiet line
    // leaves no frame open.
    vn_zvt::SerialDeframer slow;
    QList<vn_zvt::SerialEvent> slowEvents;
    // The time is passed in and not measured, so gaps cost no waiting and a kept input runs the
    // same way each time. Read n, counted from 0, arrives at n * gapMs.
    qint64 now = 0;
    for (qsizetype at = 0; at < line.size(); at += readSize, now += gapMs)
        slowEvents += slow.feed(line.sliced(at, qMin(readSize, line.size() - at)), now);
    // Multipliers 0 to 3 (up to 180 ms) are compared; from 4 (240 ms) on the events may differ.
    if (gapMs <= 200)
        require(slowEvents == whole, "a gap within T1 changed what the line holds");
    (void)slow.expire(now + 1000);
    // The loop has already added one gap after the last read, so the expiry comes at least 1000 ms
    // after it.
    require(!slow.inFrame(), "a frame stays open after a quiet second");
}

} // namespace vn_fuzz
