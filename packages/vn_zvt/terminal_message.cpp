/*
 * Sorts an APDU by its class and instruction bytes and hands its data to the matching decoder,
 * giving back one variant. Responses are split off first, as their instruction byte is a result
 * and not a message name.
 */
#include "vn_zvt/terminal_message.h"

namespace vn_zvt {

namespace {

// Joins both bytes into one switch key, 04 and 0F giving 0x040F; constexpr lets it serve as a case
// label.
constexpr quint16 pair(quint8 classByte, quint8 instrByte) {
    return quint16(classByte << 8 | instrByte);
}

// Passes an error on unchanged and moves a value into the variant. Decoders that return a plain
// message need no such step.
template <typename T> DecodeResult<TerminalMessage> widen(DecodeResult<T> result) {
    if (!result)
        return result.error();
    return TerminalMessage(std::move(result).value());
}

} // namespace

bool isResponse(const Apdu& apdu) {
    return apdu.classByte == 0x80 || apdu.classByte == 0x84;
}

DecodeResult<TerminalMessage> decodeTerminalMessage(const Apdu& apdu, Charset charset) {
    if (isResponse(apdu))
        return TerminalMessage(Response{apdu.classByte, apdu.instrByte, apdu.data});
    switch (pair(apdu.classByte, apdu.instrByte)) {
    case pair(0x04, 0xFF):
        return widen(decodeIntermediateStatus(apdu.data, charset));
    case pair(0x04, 0x0F):
        return TerminalMessage(decodeStatusInformation(apdu.data, charset));
    case pair(0x06, 0xD1):
        return widen(decodePrintLine(apdu.data, charset));
    case pair(0x06, 0xD3):
        return widen(decodePrintTextBlock(apdu.data, charset));
    case pair(0x06, 0x0F):
        return TerminalMessage(decodeCompletion(apdu.data, charset));
    case pair(0x06, 0x1E):
        return TerminalMessage(decodeAbort(apdu.data, charset));
    default:
        return DecodeError{DecodeErrorKind::UnsupportedMessage, 0, apdu.instrByte};
    }
}

} // namespace vn_zvt
