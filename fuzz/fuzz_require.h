#pragma once

#include <QtGlobal>

#include <cstdlib>

namespace vn_fuzz {

// A broken invariant is a finding: abort so that libFuzzer keeps the input.
inline void require(bool holds, const char* what) {
    if (!holds) {
        qInstallMessageHandler(nullptr);
        qCritical("fuzz invariant broken: %s", what);
        std::abort();
    }
}

} // namespace vn_fuzz
