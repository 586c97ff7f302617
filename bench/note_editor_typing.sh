#!/usr/bin/env bash
# The note page against a plain QTextEdit with the same text, under Xvfb:
# file read to first paint, and one key typed until painted, for notes of
# 20 KB, 200 KB and 1 MB. Medians of alternating rounds in one process.
# Usage: bench/note_editor_typing.sh [sizes in KB, comma separated] [rounds] [keys]
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/bin/note_editor_typing_driver
[ -x "$BIN" ] || ./scripts/build >/dev/null
SIZES=${1:-20,200,1024}
ROUNDS=${2:-7}
KEYS=${3:-40}
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$BIN" "$SIZES" "$ROUNDS" "$KEYS"
