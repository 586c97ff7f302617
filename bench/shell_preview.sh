#!/usr/bin/env bash
# Screenshots of the shell on the seed workspace under a virtual display:
#   bench/shell_preview.sh <out dir> [route ...]
# Needs xvfb-run and ImageMagick's import. PREVIEW_CLICK=name,... clicks buttons
# by object name first (another view, a dialog).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/shell_preview}
shift || true
routes=("$@")
[ ${#routes[@]} -eq 0 ] && routes=(overview settings)
mkdir -p "$out"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for route in "${routes[@]}"; do
  HOME="$profile" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" APPDATA= \
  PREVIEW_WAIT=${PREVIEW_WAIT:-2} xvfb-run -a -s "-screen 0 1600x900x24" bash -c '
    build/bin/shell_preview "$1" 1280 720 &
    pid=$!
    sleep "${PREVIEW_WAIT:-2}"
    import -window root "$2"
    kill $pid' _ "$route" "$out/$route.png"
  echo "$out/$route.png"
done
