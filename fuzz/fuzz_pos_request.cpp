// libFuzzer target: see vn_fuzz::fuzzPosRequest.

#include "fuzz_entries.h"

#include <cstddef>
#include <cstdint>

// libFuzzer calls this once, before the first input, so the log is silent for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vn_fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn_fuzz::fuzzPosRequest(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
