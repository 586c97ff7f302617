#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (offscreen).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
./scripts/build
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
