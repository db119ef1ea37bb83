#!/usr/bin/env bash
# Builds the libFuzzer targets in the sanitizer tree (build-asan/, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer: the same build that runs the sanitizer suite) and runs each for a
# bounded time, starting from its seed corpus in fuzz/corpus/. Two run at a time, one per core,
# so each gets as much processor time as it would alone.
# New interesting inputs go to build-asan/fuzz-corpus/<target>/; a crashing input is written to
# build-asan/fuzz-crashes/<target>/ and the script fails. Keep such an input, once fixed, in
# fuzz/regressions/<target>/: the test suite replays it (fuzz_regression_tests).
#   scripts/fuzz.sh [seconds per target, default 60]
# Needs: clang-14 libclang-rt-14-dev (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${VN_FUZZ_PARALLEL:-2}
targets=(pos_request json_readers basket_push zvt_stream zvt_serial)
build=build-asan

if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    echo "fuzz.sh: clang-14 and libclang-rt-14-dev are needed (apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 1
fi

cmake --preset asan >/dev/null
cmake --build --preset asan --target "${targets[@]/#/fuzz_}"

# run_fuzzer TARGET: one fuzzer for its time; its log is kept beside the build.
run_fuzzer() {
    local target=$1
    local corpus=$build/fuzz-corpus/$target
    local crashes=$build/fuzz-crashes/$target
    local log=$build/fuzz_$target.log
    mkdir -p "$corpus" "$crashes"
    # detect_leaks=0: Qt's process-wide caches are not leaks of ours.
    if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len=65536 -artifact_prefix="$crashes/" -print_final_stats=1 \
        "$corpus" "fuzz/corpus/$target" 2>"$log"; then
        {
            echo "fuzz_$target found a fault: see $log and $crashes/"
            tail -40 "$log"
        } >&2
        return 1
    fi
    echo "== fuzz_$target for ${seconds}s: $(grep -E 'stat::number_of_executed_units' "$log" | tail -1)"
}

status=0
pids=()
for target in "${targets[@]}"; do
    if ((${#pids[@]} >= parallel)); then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
    run_fuzzer "$target" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status
