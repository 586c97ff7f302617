#!/usr/bin/env bash
# The persist after one task edit among 2,000 tasks, through the
# controller's real persist (bin/persist_driver): every run is a process of
# its own that loads a prepared root and makes EDITS edits (each a different
# task's description, each followed by the persist); median time per edit.
# With BEFORE_DRIVER (a folder made by bench/persist_before.sh: the same
# driver with an older revision's persist path) the two sides alternate on
# copies of the same root. Then one run per side under strace counts what
# the edits alone did, per edit: files opened for reading, files opened for
# writing, renames, lstat/stat calls and folder listings (all modules).
#   bench/persist.sh [RUNS]          (default 7; EDITS=20, TASKS=2000)
#   bench/persist_before.sh <rev> /tmp/before && BEFORE_DRIVER=/tmp/before bench/persist.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
EDITS=${EDITS:-20}
TASKS=${TASKS:-2000}
AFTER=${AFTER:-build/bin/persist_driver}
[ -x "$AFTER" ] || cmake --build build --target persist_driver >/dev/null
command -v strace >/dev/null || { echo "strace is needed (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" APPDATA=
mkdir -p "$HOME"

sides=(after)
declare -A driver=([after]="$AFTER")
declare -A libs=([after]="")
if [ -n "${BEFORE_DRIVER:-}" ]; then
  sides=(before after)
  driver[before]="$BEFORE_DRIVER/persist_driver"
  libs[before]="$BEFORE_DRIVER/data"
fi
run() {  # side, arguments...
  local side=$1; shift
  LD_LIBRARY_PATH="${libs[$side]}" "${driver[$side]}" "$@"
}

"$AFTER" prepare "$work/root" "$TASKS"
for side in "${sides[@]}"; do cp -a "$work/root" "$work/root-$side"; done

: > "$work/lines"
for side in "${sides[@]}"; do run "$side" edits "$work/root-$side" 3 >/dev/null; done  # warm
for _ in $(seq "$RUNS"); do
  for side in "${sides[@]}"; do
    echo "$side $(run "$side" edits "$work/root-$side" "$EDITS")" >> "$work/lines"
  done
done

count() {  # side -> "read R written W renamed N stat S listed L" for the edits alone
  local side=$1
  LD_LIBRARY_PATH="${libs[$side]}" strace -f -qq -o "$work/trace-$side" \
    -e trace=openat,rename,renameat,renameat2,access,faccessat,faccessat2,newfstatat,statx \
    "${driver[$side]}" edits "$work/root-$side" "$EDITS" >/dev/null
  python3 - "$work/trace-$side" "$EDITS" <<'PY'
import re, sys
on, c = False, {"read": 0, "written": 0, "renamed": 0, "stat": 0, "listed": 0}
for line in open(sys.argv[1], errors="replace"):
    if "/persist-bench/edits" in line: on = True; continue
    if "/persist-bench/end" in line: on = False; continue
    if not on: continue
    m = re.search(r"(\w+)\(", line)
    if not m or "= -1" in line: continue
    call = m.group(1)
    if call == "openat":
        if "O_DIRECTORY" in line: c["listed"] += 1
        elif "O_WRONLY" in line or "O_RDWR" in line: c["written"] += 1
        else: c["read"] += 1
    elif call.startswith("rename"): c["renamed"] += 1
    elif call in ("newfstatat", "statx"): c["stat"] += 1
n = int(sys.argv[2])
print(" ".join(f"{k} {v / n:.1f}" for k, v in c.items()))
PY
}

python3 - "$work/lines" "$RUNS" "$EDITS" "$TASKS" <<'PY'
import statistics, sys
lines, runs, edits, tasks = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
per = {}
for line in open(lines):
    side, *rest = line.split()
    kv = dict(zip(rest[::2], rest[1::2]))
    per.setdefault(side, []).append(float(kv["median_ms"]))
print(f"persist after one task edit among {tasks} tasks, {runs} alternating runs of {edits} edits")
for side, values in per.items():
    print(f"  {side:6} median per edit {statistics.median(values):8.2f} ms  (run medians: {' '.join(f'{v:.1f}' for v in values)})")
if "before" in per:
    print(f"  ratio after / before: {statistics.median(per['after']) / statistics.median(per['before']):.3f}")
PY
echo "per edit, counted with strace over $EDITS edits (all modules of the persist):"
for side in "${sides[@]}"; do echo "  $side: $(count "$side")"; done
