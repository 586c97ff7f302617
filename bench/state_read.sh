#!/usr/bin/env bash
# The state read of a full workspace and its parts, and the persist of a
# selection change (bin/bench_state_read_bench), on a root the
# full-workspace fixture writes (bin/full_workspace_fixture). With BEFORE_LIB
# (a folder holding the libapp_dev.so of an older revision, e.g. another work
# tree's build/bin) the same program runs on both libraries, alternately, on
# two copies of the same root; medians of RUNS processes and their ratio.
#   bench/state_read.sh [RUNS]         (default 7; SCALE=1)
#   BEFORE_LIB=/path/to/old/build/bin bench/state_read.sh
#   FIXTURES=/path   keep the root there and reuse it (bench/full_workspace_roots.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
SCALE=${SCALE:-1}
BENCH=build/bin/bench_state_read_bench
[ -x "$BENCH" ] && [ -x build/bin/full_workspace_fixture ] ||
  { echo "build first (bench_state_read_bench, full_workspace_fixture)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" APPDATA=
mkdir -p "$HOME"
FIXTURES=${FIXTURES:-$work/fixtures}
mkdir -p "$FIXTURES"
source bench/full_workspace_roots.sh
fixture=$(full_root "$SCALE")

sides=(after)
declare -A libs=([after]="")
if [ -n "${BEFORE_LIB:-}" ]; then
  sides=(before after)
  libs[before]="$BEFORE_LIB"
fi
# Each side on a copy of its own: the persist benchmark writes the root.
for side in "${sides[@]}"; do cp -a "$fixture" "$work/root-$side"; done
run() {  # side -> one line per benchmark: "NAME MS"
  local side=$1
  STATE_READ_ROOT="$work/root-$side" LD_LIBRARY_PATH="${libs[$side]}" "$BENCH" --benchmark_repetitions=1 \
    --benchmark_min_time=0.2 2>/dev/null | awk -v side="$side" '/^BM_/ {
      t = $2; if ($3 == "us") t /= 1000; if ($3 == "s") t *= 1000; print side, $1, t }'
}

for side in "${sides[@]}"; do run "$side" >/dev/null; done  # warm: files in the page cache
: > "$work/lines"
for i in $(seq "$RUNS"); do
  for side in "${sides[@]}"; do run "$side" >> "$work/lines"; done
  echo "run $i of $RUNS done" >&2
done

python3 - "$work/lines" "$RUNS" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    side, name, ms = line.split()
    rows.setdefault((name, side), []).append(float(ms))
names = sorted({n for (n, _) in rows}, key=lambda n: list(rows).index((n, "after")))
print(f"median of {sys.argv[2]} processes (ms): after" + ("  before  after/before" if any(s == "before" for (_, s) in rows) else ""))
for name in names:
    after = statistics.median(rows[(name, "after")])
    line = f"  {name:28} {after:9.2f}"
    if (name, "before") in rows:
        before = statistics.median(rows[(name, "before")])
        line += f"  {before:9.2f}  {after / before:6.2f}"
    print(line)
PY
