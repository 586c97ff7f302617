#!/usr/bin/env bash
# The entries page's redraw after a search keystroke (field change, shell
# redraw with listing, rows and side card, window repaint) with 5,000
# entries as a ratio to 500 (linear would be about 10). Runs of the two
# sizes alternate, each a new process under a virtual display; medians of
# RUNS runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin}
RUNS=${RUNS:-5}
DRIVER="$BIN/bench_password_page"
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" APPDATA=
mkdir -p "$HOME"
: > "$work/small"; : > "$work/large"
for _ in $(seq "$RUNS"); do
  QT_QPA_PLATFORM=offscreen "$DRIVER" --entries 500 >> "$work/small"
  QT_QPA_PLATFORM=offscreen "$DRIVER" --entries 5000 >> "$work/large"
done
python3 - "$work" <<'PY'
import statistics, sys
w = sys.argv[1]
def med(name): return statistics.median(float(l.split()[3]) for l in open(f"{w}/{name}"))
small, large = med("small"), med("large")
print(f"keystroke redraw, 500 entries:   {small:7.2f} ms")
print(f"keystroke redraw, 5,000 entries: {large:7.2f} ms")
print(f"ratio 5,000 / 500:               {large / small:.2f}")
PY
