#!/usr/bin/env bash
# Installs what is missing, builds and starts Orvelle.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
./scripts/build program
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Orvelle under xvfb-run (a virtual screen)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bin/vantry "$@"
fi
exec ./build/bin/vantry "$@"
