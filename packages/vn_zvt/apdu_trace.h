#pragma once

// An APDU as one line of hex for the trace, with what must not reach a log masked as "**" per
// byte: the password of the commands that carry one, the card data BMPs (22 card number, 23/24/2D
// track data, 0E expiry, 3A CVC), the EMV card data tags inside a TLV container (5A card number,
// 57 track 2 equivalent, 56 track 1, 5F20 cardholder name, 5F24 expiry) and, in any message, a
// run of 13 or more ASCII digits (alone or in groups separated by single spaces), which is how an
// unmasked card number looks on a receipt line or in a display text.

#include "vn_zvt/apdu.h"

#include <QString>

namespace vn_zvt {

QString traceText(const Apdu& apdu);

} // namespace vn_zvt
