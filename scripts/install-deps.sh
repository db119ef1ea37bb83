#!/usr/bin/env bash
# Installs the Debian 12 packages the app needs to build, run and test. Idempotent.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-httpserver-dev qt6-websockets-dev qt6-svg-dev qtkeychain-qt6-dev
    nlohmann-json3-dev libicu-dev qcoro-qt6-dev libspdlog-dev libgtest-dev libgmock-dev libbenchmark-dev
    fonts-inter fonts-material-design-icons-iconfont libsecret-1-0 gnome-keyring dbus-daemon dbus-x11
    xvfb xauth imagemagick
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
