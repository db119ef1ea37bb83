#!/usr/bin/env bash
# Installs what is missing, builds and starts the app. Without a display it runs off screen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec ./build/launcher/varnolt-store-app "$@"
