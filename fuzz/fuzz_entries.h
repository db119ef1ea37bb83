#pragma once

// What each fuzz target does with one input, shared by the libFuzzer programs and by the
// regression test that replays every kept input in the normal test suite.

#include "core/services/pos_request_reader.h"

#include <QByteArray>

namespace vn_fuzz {

// The input read as a raw HTTP/1.1 request: request line, header lines up to the first empty
// line, and the rest as the body. Content-Length is taken from its header as the server's reader
// does; the body is what follows, whatever the header says.
vn_vedavodo::PosHttpRequest posHttpRequestFromBytes(const QByteArray& bytes);

// The request through the POS's request paths, with handlers that give fixed answers.
void fuzzPosRequest(const QByteArray& bytes);
// The input as JSON through the field readers and the reading constructors of the transaction
// records, and each record back through its JSON form.
void fuzzJsonReaders(const QByteArray& bytes);
// The input as the body of a basket push.
void fuzzBasketPush(const QByteArray& bytes);

// Silences the log so that a run spends its time in the code under test.
void silenceLog();

} // namespace vn_fuzz
