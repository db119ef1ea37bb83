#!/usr/bin/env bash
# Installs the Debian 12 packages the app needs to build, run and test. Idempotent.
set -euo pipefail
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
packages=(
    cmake ninja-build g++ pkg-config ccache mold
    qt6-base-dev qt6-httpserver-dev qt6-websockets-dev qt6-svg-dev qt6-serialport-dev qtkeychain-qt6-dev
    nlohmann-json3-dev libicu-dev qcoro-qt6-dev libspdlog-dev libgtest-dev libgmock-dev libbenchmark-dev
    fonts-inter fonts-material-design-icons-iconfont libsecret-1-0 gnome-keyring dbus-daemon dbus-x11
)
# VN_DEPS=app: only what building and running the app needs; the test suite also needs a
# virtual display, screenshots, locales, clang for the fuzzers, node and Chromium.
if [ "${VN_DEPS:-all}" != app ]; then
    packages+=(xvfb xauth imagemagick locales clang-14 libclang-rt-14-dev clang-format)
fi
# The browser test drives Chromium with playwright-core through node and npm; a node from
# elsewhere (for example NodeSource, which bundles npm) is used as it is.
if [ "${VN_DEPS:-all}" != app ]; then
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${VN_DEPS:-all}" != app ] || exit 0

# The unit tests run once more under a German and a French locale (a decimal comma); a fresh
# Debian machine has neither generated.
for locale_name in de_DE fr_FR; do
    if ! locale -a 2>/dev/null | grep -qix "${locale_name}.utf8"; then
        "${sudo_cmd[@]}" localedef -i "$locale_name" -c -f UTF-8 "${locale_name}.UTF-8"
    fi
done

# Chromium is only needed by the browser test, which says it is skipped when Chromium is missing;
# a machine whose sources lack it can still build and test everything else.
if ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q "install ok installed"; then
    "${sudo_cmd[@]}" apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends chromium ||
        echo "install-deps.sh: chromium could not be installed; the browser test will be skipped" >&2
fi
