#include "fuzz_zvt_entries.h"

#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/bmp.h"
#include "vn_zvt/pan_mask.h"
#include "vn_zvt/terminal_message.h"
#include "vn_zvt/tlv.h"

#include <QtGlobal>

#include <cstdlib>

namespace vn_fuzz {

namespace {

// A broken invariant is a finding: abort so that libFuzzer keeps the input.
void require(bool holds, const char* what) {
    if (!holds) {
        qInstallMessageHandler(nullptr);
        qCritical("fuzz invariant broken: %s", what);
        std::abort();
    }
}

constexpr vn_zvt::Charset charsets[] = {vn_zvt::Charset::Cp437, vn_zvt::Charset::Latin1,
                                        vn_zvt::Charset::Utf8};

} // namespace

void fuzzZvtStream(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    const quint8 control = quint8(bytes[0]);
    const qsizetype readSize = 1 + (control >> 2);
    const vn_zvt::Charset charset = charsets[(control & 0x03) % 3];
    const QByteArrayView stream = QByteArrayView(bytes).sliced(1);

    vn_zvt::ApduReader byReads;
    QList<vn_zvt::Apdu> apdus;
    for (qsizetype at = 0; at < stream.size(); at += readSize) {
        const vn_zvt::FramedApdus framed =
            byReads.feed(stream.sliced(at, qMin(readSize, stream.size() - at)));
        require(!framed.error, "a stream failed under the largest length limit");
        apdus += framed.apdus;
        require(byReads.bufferedBytes() < vn_zvt::apdu_length::maxHeader + vn_zvt::apdu_length::maxData,
                "the reader holds more than one APDU");
    }
    vn_zvt::ApduReader atOnce;
    const vn_zvt::FramedApdus whole = atOnce.feed(stream);
    require(whole.apdus == apdus, "framing depends on how the stream is cut");
    require(atOnce.bufferedBytes() == byReads.bufferedBytes(), "held bytes depend on how the stream is cut");

    for (const vn_zvt::Apdu& apdu : apdus) {
        (void)vn_zvt::decodeTerminalMessage(apdu, charset);
        const std::optional<QByteArray> encoded = vn_zvt::encodeApdu(apdu);
        require(encoded.has_value(), "a framed APDU cannot be encoded");
        vn_zvt::ApduReader again;
        const vn_zvt::FramedApdus reread = again.feed(*encoded);
        require(reread.apdus.size() == 1 && reread.apdus[0] == apdu,
                "an encoded APDU reads back differently");
    }

    const vn_zvt::BmpSequence sequence = vn_zvt::readBmps(stream);
    require(sequence.stop.has_value() == !sequence.unread.isEmpty(), "unread bytes without a reason");
    (void)vn_zvt::decodeStatusInformation(stream, charset);
    (void)vn_zvt::decodeCompletion(stream, charset);
    (void)vn_zvt::decodeAbort(stream, charset);
    (void)vn_zvt::decodeTlv(stream);
    const QString text = vn_zvt::decodeText(stream, vn_zvt::Charset::Latin1);
    require(vn_zvt::maskPan(text).size() == text.size(), "masking changed the length");
}

} // namespace vn_fuzz
