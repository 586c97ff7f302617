#!/usr/bin/env bash
# Screenshot of the note editor under Xvfb: runs note_editor_preview in a
# virtual display and captures the whole screen with ImageMagick's import.
# Usage: bench/note_editor_preview.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-build/note_editor_preview.png}
BIN=build/bin/note_editor_preview
[ -x "$BIN" ] || ./scripts/build >/dev/null
xvfb-run -a -s "-screen 0 920x700x24" bash -c "
  QT_QPA_PLATFORM=xcb '$BIN' 6 &
  pid=\$!
  sleep 3
  import -window root '$OUT'
  wait \$pid"
echo "$OUT"
