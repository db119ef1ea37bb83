#pragma once

// One APDU from the terminal, read as the message its class and instruction name. A pair this
// package does not read is an UnsupportedMessage error; the cash register answers it 84 83 00.

#include "vn_zvt/apdu.h"
#include "vn_zvt/decode_result.h"
#include "vn_zvt/print_messages.h"
#include "vn_zvt/status_information.h"
#include "vn_zvt/terminal_messages.h"
#include "vn_zvt/text_codec.h"

#include <variant>

namespace vn_zvt {

using TerminalMessage = std::variant<Response, IntermediateStatus, StatusInformation, PrintLine,
                                     PrintTextBlock, Completion, Abort>;

DecodeResult<TerminalMessage> decodeTerminalMessage(const Apdu& apdu, Charset charset = Charset::Cp437);

// Whether the message is a response (80/84), which is never answered, or a command, which the
// cash register answers with exactly one response.
bool isResponse(const Apdu& apdu);

} // namespace vn_zvt
