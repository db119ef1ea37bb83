#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for a bounded time, starting from its seed corpus in fuzz/corpus/.
# New interesting inputs go to build-fuzz/corpus/<target>/; a crashing input is written to
# build-fuzz/crashes/<target>/ and the script fails. Keep such an input, once fixed, in
# fuzz/regressions/<target>/: the test suite replays it (fuzz_regression_tests).
#   scripts/fuzz.sh [seconds per target, default 60]
# Needs: clang-14 libclang-rt-14-dev (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(pos_request json_readers basket_push zvt_stream zvt_serial)

if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    echo "fuzz.sh: clang-14 and libclang-rt-14-dev are needed (apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 1
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DVN_BUILD_TESTS=OFF -DVN_SANITIZE=ON -DVN_BUILD_FUZZERS=ON >/dev/null
nice -n 10 cmake --build build-fuzz --target "${targets[@]/#/fuzz_}" -j"${VN_FUZZ_JOBS:-1}"

status=0
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    crashes=build-fuzz/crashes/$target
    mkdir -p "$corpus" "$crashes"
    echo "== fuzz_$target for ${seconds}s"
    # detect_leaks=0: Qt's process-wide caches are not leaks of ours.
    if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len=65536 -artifact_prefix="$crashes/" -print_final_stats=1 \
        "$corpus" "fuzz/corpus/$target" 2>"build-fuzz/fuzz_$target.log"; then
        echo "fuzz_$target found a fault: see build-fuzz/fuzz_$target.log and $crashes/" >&2
        tail -40 "build-fuzz/fuzz_$target.log" >&2
        status=1
    else
        grep -E "stat::number_of_executed_units|cov:" "build-fuzz/fuzz_$target.log" | tail -2
    fi
done
exit $status
