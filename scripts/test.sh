#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice: a debug build (GCC) and a
# clang build with AddressSanitizer/UndefinedBehaviorSanitizer that also holds the fuzzers. The
# keychain tests get a private D-Bus session with an unlocked gnome-keyring; nothing touches the
# user's own keyring or folders. The unit tests run once more under a German locale. Then a web
# POS page in headless Chromium against the app, and each fuzzer for a bounded time
# (VN_FUZZ_SECONDS, default 60 per fuzzer; 0 leaves the fuzzers out; VN_SKIP_ASAN=1 leaves the
# sanitizer build, its suite and the fuzzers out).
#
# The sanitizer build waits for nothing but the sources, so it compiles at a lower priority
# beside the debug suites: the tests get the cores when they want them, the compiler takes the
# rest. At the end a table says how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=$(mktemp)
background=()
finish() {
    local status=$?
    for pid in "${background[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
    echo
    echo "stage                              minutes"
    echo "---------------------------------  -------"
    awk -F'\t' '{ printf "%-33s  %7.1f%s\n", $1, $2 / 60, $3 }' "$stages"
    awk -F'\t' '$4 == "" { sum += $2 } END { printf "%-33s  %7.1f\n", "whole run (wall clock)", sum / 60 }' "$stages"
    rm -f "$stages"
    exit "$status"
}
trap finish EXIT

# timed NAME COMMAND... runs the command and notes its wall time under NAME.
timed() {
    local name=$1
    shift
    local start=$SECONDS
    local status=0
    "$@" || status=$?
    printf '%s\t%s\t%s\t\n' "$name" "$((SECONDS - start))" "$([ "$status" = 0 ] || echo "  (failed)")" >>"$stages"
    return "$status"
}

# A stage that ran beside others is listed with its own time but not added to the whole.
note_beside() {
    printf '%s\t%s\t%s\tbeside\n' "$1" "$2" "  (beside the suites)" >>"$stages"
}

timed "install packages" scripts/install-deps.sh

# ccache (when installed) keeps its entries in the user's cache folder, shared by every build
# folder and checkout; a debug and a sanitizer tree with debug information need more than its
# default 5 GB.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}

check_sources() {
    # Every C++ file as the repository's .clang-format writes it; a file that differs fails the run.
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
    # Every log line names the function it is in ("function(): what happened").
    python3 scripts/check-log-names.py
}
timed "format and log-name checks" check_sources

# run_suite PRESET [EXCLUDE] runs the preset's tests with a fresh HOME and a private keyring.
run_suite() {
    local preset=$1
    local exclude=${2:-}
    local home
    home=$(mktemp -d)
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run \
        PRESET=$preset EXCLUDE=$exclude bash -c '
        mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
        chmod 700 "$XDG_RUNTIME_DIR"
        exec dbus-run-session -- bash -c "
            printf ci | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
            ctest --preset \"\$PRESET\" --timeout 300 \${EXCLUDE:+-E \"\$EXCLUDE\"}
        "' </dev/null
}

build_preset() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

# The acceptance tests drive the whole app binary and real peers against the clock.
acceptance='^(AppProcessFaults|DisplayFaults|HostileHttpTest|SerialTerminal|ServerFaults/CashGuardFaultTest)\.'

timed "debug build (GCC)" build_preset default

asan=0
if [ "${VN_SKIP_ASAN:-0}" != 1 ]; then
    if ! command -v clang++-14 >/dev/null; then
        echo "test.sh: clang++-14 is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
    asan=1
    mkdir -p build-asan
    cmake --preset asan >/dev/null
    asan_log=build-asan/test-sh-build.log
    # Its own process group, so that an early failure of a suite ends the whole build.
    set -m
    (
        start=$SECONDS
        status=0
        nice -n 15 cmake --build --preset asan >"$asan_log" 2>&1 || status=$?
        echo "$((SECONDS - start))" >build-asan/test-sh-build.seconds
        exit "$status"
    ) &
    asan_pid=$!
    set +m
    background+=("$asan_pid")
fi

timed "debug suite" run_suite default
# The unit tests once more under a German locale, whose decimal separator is a comma: what the
# app reads and writes must not depend on the computer's language.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    echo "test.sh: the de_DE.UTF-8 locale is missing (scripts/install-deps.sh generates it)" >&2
    exit 1
fi
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 VN_REQUIRE_LOCALES=1 timed "debug unit suite, German locale" \
    run_suite default "$acceptance"
browser_status=0
timed "browser POS test" scripts/browser-test.sh || browser_status=$?
case $browser_status in
0) ;;
77) echo "browser test skipped: Chromium cannot be installed on this machine" ;;
*) exit "$browser_status" ;;
esac

if [ "$asan" = 1 ]; then
    wait_status=0
    timed "sanitizer build (clang), rest" wait "$asan_pid" || wait_status=$?
    background=()
    note_beside "sanitizer build (clang), whole" "$(cat build-asan/test-sh-build.seconds 2>/dev/null || echo 0)"
    if [ "$wait_status" != 0 ]; then
        grep -E -A20 'FAILED|error:' "$asan_log" | head -80 >&2 || tail -40 "$asan_log" >&2
        echo "test.sh: the sanitizer build failed; its log: $asan_log" >&2
        exit "$wait_status"
    fi
    # The acceptance tests run in the debug build; the sanitizer build runs every other test.
    timed "sanitizer suite" run_suite asan "$acceptance"
    if [ "${VN_FUZZ_SECONDS:-60}" != 0 ]; then
        timed "fuzzers" scripts/fuzz.sh "${VN_FUZZ_SECONDS:-60}"
    fi
fi
