#pragma once

// What the ZVT fuzz target does with one input, shared by the libFuzzer program and by the
// regression test. Kept apart from fuzz_entries.h so that the target builds from the vn_zvt
// package alone, without the app's core.

#include <QByteArray>

namespace vn_fuzz {

// The input as bytes from a terminal: the first byte chooses the size of the reads and the
// character set, the rest is the stream. The stream is framed read by read and at once, each
// APDU decoded as its message, and the whole rest also read directly as BMPs, as a status
// information and as TLV.
void fuzzZvtStream(const QByteArray& bytes);

// The input as bytes on the serial line: the first byte chooses the size of the reads and the
// time between them, the rest is the line. The deframer must give the same frames, answers and
// refusals however the line is cut into reads without gaps; every frame it passes on must frame
// again to itself; gaps above T1 may only drop frames, never make one up.
void fuzzZvtSerial(const QByteArray& bytes);

} // namespace vn_fuzz
