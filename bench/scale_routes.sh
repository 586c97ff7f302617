#!/usr/bin/env bash
# Every data route at the full workspace with every module filled
# (bin/full_workspace_fixture ROOT SCALE --every-module) at 1x and at 10x
# (20,000 tasks, 50,000 events, 100,000 notes, 100,000 links, 20,000
# resource entries, 1,000 stickies, a vault of 10,000 entries), driven
# through the program's entry and real shell (bin/bench_full_workspace) in a
# virtual screen with a D-Bus session of its own. Per route, one process
# per sample ("route ROUTE"):
#   open    the click on the rail to the settled screen (and to the first
#           frame showing the page);
#   unlock  passwords only: the master password typed into the gate, Enter,
#           to the entries page settled;
#   edit    the route's common edit through the action its page calls (a
#           task moved in its board, an event moved a day, a note renamed, a
#           link moved down, a sticky moved, an entry edited, a host's note
#           edited) to the settled screen;
#   search  "12" typed into the page's search field to the settled screen;
#   stall   the longest event of the UI thread from the click to the end
#           (and, apart, during the start: start_stall);
# and per scale ("every"): the resident memory after every data route was
# opened and the vault unlocked. Samples of the two scales alternate within
# each run (the first scale swaps from run to run); medians, and the ratio
# 10x / 1x. Every root is read once before the runs (warm). The runs change
# the roots a little (a note renamed, a link moved, an entry edited per
# sample); settings/ui_state.json and preferences.json are put back before
# every process.
#   bench/scale_routes.sh [RUNS]   (default 3; needs a build and Xvfb)
#   ROUTES="overview boards notes stickies schedule navigator passwords resources"
#   SCALES="1 10"
#   FIXTURES=/dev/shm/...   where the roots are kept and reused (written
#                           once per scale; on tmpfs the notes' fsyncs are free)
#   PARTS="route every"
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
if [ -z "${SCALE_ROUTES_INNER:-}" ]; then
  home=$(mktemp -d)
  exec env SCALE_ROUTES_INNER=1 SCALE_ROUTES_HOME="$home" HOME="$home" xvfb-run -a ${BENCH_DISPLAY:+-n "$BENCH_DISPLAY"} \
    -s "-screen 0 1600x900x24" dbus-run-session -- "$0" "$runs"
fi
DRIVER=./build/bin/bench_full_workspace
[ -x "$DRIVER" ] && [ -x ./build/bin/full_workspace_fixture ] ||
  { echo "build first (bench_full_workspace, full_workspace_fixture)"; exit 1; }
ROUTES=${ROUTES:-"overview boards notes stickies schedule navigator passwords resources"}
SCALES=${SCALES:-"1 10"}
PARTS=${PARTS:-"route every"}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK" "${SCALE_ROUTES_HOME:-}"' EXIT
FIXTURES=${FIXTURES:-/dev/shm/orvelle-scale-fixtures}
mkdir -p "$FIXTURES"

every_root() {
  local root="$FIXTURES/every-$1"
  if [ ! -f "$root/.fixture-done" ]; then
    rm -rf "$root" "$root.settings"
    ./build/bin/full_workspace_fixture "$root" "$1" --every-module >&2
    cp -a "$root/settings" "$root.settings"
    touch "$root/.fixture-done"
  fi
  echo "$root"
}
declare -A roots
for scale in $SCALES; do
  roots[$scale]=$(every_root "$scale")
  profile="$WORK/profile-$scale"
  mkdir -p "$profile/run" "$profile/.config/Ombrix" "$profile/.local/share" && chmod 700 "$profile/run"
  printf '{\n  "rootPath": "%s"\n}' "${roots[$scale]}" >"$profile/.config/Ombrix/launcher.json"
done

drive() {
  local scale=$1; shift
  local profile="$WORK/profile-$scale"
  cp -a "${roots[$scale]}.settings/." "${roots[$scale]}/settings/"
  env -u APPDATA HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
    XDG_RUNTIME_DIR="$profile/run" timeout 600 "$DRIVER" "$@" 2>"$WORK/driver.log" ||
    { echo "bench_full_workspace $* failed on scale $scale:" >&2; tail -20 "$WORK/driver.log" >&2; exit 1; }
  grep '^longest event' "$WORK/driver.log" | sed "s/^/  $scale $* /" >>"$WORK/longest"
}
scales_of_run() {
  if [ $(($1 % 2)) -eq 0 ]; then echo "$SCALES" | awk '{for (i = NF; i > 0; i--) printf "%s ", $i}'; else echo "$SCALES"; fi
}

# Warm: every root read and every route built once.
for scale in $SCALES; do drive "$scale" every >/dev/null; done
: >"$WORK/lines"
: >"$WORK/longest"
for run in $(seq 1 "$runs"); do
  for part in $PARTS; do
    case $part in
      route)
        for route in $ROUTES; do
          for scale in $(scales_of_run "$run"); do
            out=$(drive "$scale" route "$route")
            echo "$route $scale $(echo $out)" >>"$WORK/lines"
          done
        done ;;
      every)
        for scale in $(scales_of_run "$run"); do
          out=$(drive "$scale" every)
          echo "every $scale $(echo $out)" >>"$WORK/lines"
        done ;;
    esac
  done
  echo "run $run of $runs done" >&2
done
[ -n "${SCALE_ROUTES_LINES:-}" ] && cp "$WORK/lines" "$SCALE_ROUTES_LINES"
echo "the longest UI-thread events (type/receiver), per sample:"
sort "$WORK/longest" | uniq -c | sort -rn | head -20

python3 - "$WORK/lines" "$runs" "$SCALES" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    route, scale, *rest = line.split()
    rows.setdefault((route, scale), []).append(dict(zip(rest[::2], map(float, rest[1::2]))))
runs = sys.argv[2]
scales = sys.argv[3].split()
low, high = scales[0], scales[-1]
def med(route, scale, key):
    values = [v[key] for v in rows.get((route, scale), []) if key in v]
    return statistics.median(values) if values else None
def cell(value):
    return "      -" if value is None else f"{value:7.1f}"
print(f"medians of {runs} (ms; UI-thread CPU ms in brackets); ratio {high}x / {low}x")
keys = ["open", "frame", "unlock", "edit", "search"]
print(f"{'route':10} {'step':7} {low + 'x':>16} {high + 'x':>16} {'ratio':>6}")
for route in [r for r, s in rows if s == low and r != "every"]:
    for key in keys:
        a, b = med(route, low, key + "_ms"), med(route, high, key + "_ms")
        if a is None and b is None: continue
        cpu = key + "_cpu_ms"
        ca, cb = med(route, low, cpu), med(route, high, cpu)
        ratio = f"{b / a:6.2f}" if a and b else "     -"
        print(f"{route:10} {key:7} {cell(a)} ({cell(ca).strip():>6}) {cell(b)} ({cell(cb).strip():>6}) {ratio}")
    sa, sb = med(route, low, "stall_ms"), med(route, high, "stall_ms")
    print(f"{route:10} {'stall':7} {cell(sa)}          {cell(sb)}")
for scale in scales:
    if ("every", scale) not in rows: continue
    print(f"every route opened, {scale}x: first screen {med('every', scale, 'rss_first_kb') / 1024:.1f} MB,"
          f" after every route {med('every', scale, 'rss_every_kb') / 1024:.1f} MB (peak {med('every', scale, 'hwm_kb') / 1024:.1f},"
          f" heap in use {med('every', scale, 'heap_used_kb') / 1024:.1f}); start stall {med('every', scale, 'start_stall_ms'):.1f} ms,"
          f" longest event while visiting {med('every', scale, 'stall_ms'):.1f} ms")
if ("every", low) in rows and ("every", high) in rows:
    print(f"memory after every route, ratio {high}x / {low}x:"
          f" {med('every', high, 'rss_every_kb') / med('every', low, 'rss_every_kb'):.2f}")
PY
