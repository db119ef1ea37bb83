#!/usr/bin/env bash
# Installs what is missing, builds the app and the installer tools (CashGuard simulator, display
# monitor) optimised and without the test suite, and starts the app. Without a display it runs
# off screen. The programs end up in build-app/ (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
VN_DEPS=app scripts/install-deps.sh
cmake --preset app >/dev/null
cmake --build --preset app
exec ./build-app/launcher/varnolt-store-app "$@"
