#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings are errors) and runs every test
# (offscreen).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
./scripts/build
export QT_QPA_PLATFORM=offscreen
cd build
# Every test must pass the first time, except the ones labelled "external":
# they start outside programs and servers (keepassxc-cli, python3, D-Bus,
# local HTTP servers), which a loaded machine can slow past their waits, so
# a failure of theirs is run once more before it counts.
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --label-exclude external || status=1
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --label-regex external --repeat until-pass:2 || status=1
exit $status
