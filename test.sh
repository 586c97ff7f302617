#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (offscreen).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
./scripts/build
export QT_QPA_PLATFORM=offscreen
cd build
# A failed test is run once more before it counts: a few tests start real
# processes and servers, and a loaded machine can slow them past their
# waits. A test that fails twice fails the run; retries show in the log.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2
