#!/usr/bin/env bash
# The navigator page redrawn after a search keystroke, 5,000 links in 50
# categories beside 500 links in 50 categories (bin/bench_navigator_page):
# the real shell on the navigator route under a virtual display, a query
# typed into the page's search field and erased again, each keystroke timed
# from the text change to the painted window. Rounds alternate between the
# two trees; medians over every keystroke of ROUNDS rounds.
# Ratio = 5,000 links / 500 links.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin/bench_navigator_page}
ROUNDS=${ROUNDS:-7}
[ -x "$BIN" ] || ./scripts/build >/dev/null

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
/usr/bin/python3 bench/nav_fixture.py "$W/small" 1 50 500
/usr/bin/python3 bench/nav_fixture.py "$W/large" 1 50 5000
HOME="$W/home" XDG_CONFIG_HOME="$W/home/config" XDG_DATA_HOME="$W/home/data" APPDATA= \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN" "$W/small" "$W/large" "$ROUNDS" 2>/dev/null
