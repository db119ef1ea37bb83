#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice: a normal build and an
# AddressSanitizer/UndefinedBehaviorSanitizer build. The keychain tests get a private D-Bus
# session with an unlocked gnome-keyring; nothing touches the user's own keyring or folders.
# The unit tests then run once more under a German locale. Then a web POS page in headless
# Chromium against the app, and each fuzzer for a bounded time
# (VN_FUZZ_SECONDS, default 60 per fuzzer; 0 leaves the fuzzers out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Every C++ file as the repository's .clang-format writes it; a file that differs fails the run.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
# Every log line names the function it is in ("function(): what happened").
python3 scripts/check-log-names.py

run_suite() {
    local preset=$1
    local exclude=${2:-}
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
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

# The acceptance tests drive the whole app binary and real peers against the clock.
acceptance='^(AppProcessFaults|DisplayFaults|HostileHttpTest|SerialTerminal|ServerFaults/CashGuardFaultTest)\.'

run_suite default
# The unit tests once more under a German locale, whose decimal separator is a comma: what the
# app reads and writes must not depend on the computer's language.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    echo "test.sh: the de_DE.UTF-8 locale is missing (scripts/install-deps.sh generates it)" >&2
    exit 1
fi
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 VN_REQUIRE_LOCALES=1 run_suite default "$acceptance"
browser_status=0
scripts/browser-test.sh || browser_status=$?
case $browser_status in
0) ;;
77) echo "browser test skipped: Chromium cannot be installed on this machine" ;;
*) exit "$browser_status" ;;
esac
if [ "${VN_SKIP_ASAN:-0}" != 1 ]; then
    # The acceptance tests run in the normal build; the sanitizer build runs every other test.
    run_suite asan "$acceptance"
fi
if [ "${VN_FUZZ_SECONDS:-60}" != 0 ]; then
    scripts/fuzz.sh "${VN_FUZZ_SECONDS:-60}"
fi
