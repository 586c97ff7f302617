#!/usr/bin/env bash
# The navigator at a large number of links (bin/bench_navigator_scale) in
# the real shell under a virtual display:
#   - the first open of the route (and leaving it) on LINKS links in
#     CATEGORIES categories (default 1: every link in one, as an import
#     makes it) beside the same categories without links;
#   - a bulk import of LINES lines through the page (import button to the
#     redrawn page) beside the storage-only import, the longest UI-thread
#     stall while it runs, and a cancel at 88 % (click to "已取消导入…").
# Runs alternate; medians.
#   bench/navigator_scale.sh [LINKS] [LINES]   (defaults 100000 100000)
#   ROUNDS=5 IMPORT_ROUNDS=3 CATEGORIES=1 BIN=...
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin/bench_navigator_scale}
LINKS=${1:-100000}
LINES=${2:-100000}
ROUNDS=${ROUNDS:-5}
IMPORT_ROUNDS=${IMPORT_ROUNDS:-3}
CATEGORIES=${CATEGORIES:-1}
[ -x "$BIN" ] || ./scripts/build bench_navigator_scale >/dev/null

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
/usr/bin/python3 bench/nav_fixture.py "$W/empty" 1 "$CATEGORIES" 0
/usr/bin/python3 bench/nav_fixture.py "$W/large" 1 "$CATEGORIES" "$LINKS"
/usr/bin/python3 bench/nav_fixture.py "$W/import" 1 1 0
run() {
  HOME="$W/home" XDG_CONFIG_HOME="$W/home/config" XDG_DATA_HOME="$W/home/data" APPDATA= \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN" "$@" 2>/dev/null
}
run open "$W/empty" "$W/large" "$ROUNDS"
[ "$LINES" -gt 0 ] && run import "$W/import" "navigation/默认/分组00 设计" "$LINES" "$IMPORT_ROUNDS"
