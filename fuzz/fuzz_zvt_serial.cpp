// libFuzzer target: see vn_fuzz::fuzzZvtSerial.

#include "fuzz_zvt_entries.h"

#include <cstddef>
#include <cstdint>

// The QByteArray constructor copies the input; returning 0 lets libFuzzer add it to its corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn_fuzz::fuzzZvtSerial(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
