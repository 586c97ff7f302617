#!/usr/bin/env bash
# The program on the full workspace (bin/full_workspace_fixture) at several
# scales, driven through its entry and real shell (bin/bench_full_workspace),
# in a virtual screen with a D-Bus session of its own:
#   1. first open of boards, of the schedule (month view) and of the navigator:
#      the click on the rail to the settled screen, against the same first
#      open on the empty root (scale 0: no tasks, events, links or notes);
#      beside it the click to the end of the first frame that showed the
#      page (the settled screen also waits for answers the click started:
#      the route's save, the navigator's icon fetches);
#   2. resident memory once the first screen settled, and after boards,
#      schedule, navigator and stickies were opened;
#   3. the CPU time of the background threads for the save that a click on
#      another board card starts (the selection is stored).
# Every sample is a process of its own (a first open happens once per
# process); the samples of all scales and routes alternate within each run,
# and medians are printed. Every root is read once before the runs, so all
# sides run warm (files in the page cache); settings/ui_state.json and
# settings/preferences.json are put back before every process, since clicks
# store the route and the selection.
#   bench/full_workspace.sh [RUNS]     (default 5; needs a build and Xvfb)
#   SCALES="0.1 0.3 1"   the scales besides the empty root
#   ROUTES="boards schedule navigator"
#   PARTS="open memory save"
#   FIXTURES=/path       keep the roots there and reuse them in later calls
#                        (written once per scale; delete to rewrite)
#   BENCH_DISPLAY=140    the virtual screen's number (default: the first free)
#   COMPARE=/path        a folder with another build's bench_full_workspace and
#                        libapp_dev.so (a copy of build/bin from before a
#                        change): every sample of "open" and "memory" runs on
#                        both builds, their order alternating from run to run,
#                        and the summary gives both and this build's ratio to it
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
if [ -z "${FULL_WORKSPACE_INNER:-}" ]; then
  # The session's services (the keyring the password module asks) keep
  # their files in a home of their own, removed at the end.
  home=$(mktemp -d)
  exec env FULL_WORKSPACE_INNER=1 FULL_WORKSPACE_HOME="$home" HOME="$home" xvfb-run -a ${BENCH_DISPLAY:+-n "$BENCH_DISPLAY"} -s "-screen 0 1600x900x24" \
    dbus-run-session -- "$0" "$runs"
fi
DRIVER=./build/bin/bench_full_workspace
[ -x "$DRIVER" ] && [ -x ./build/bin/full_workspace_fixture ] ||
  { echo "build first (bench_full_workspace, full_workspace_fixture)"; exit 1; }
BUILDS="this"
if [ -n "${COMPARE:-}" ]; then
  [ -x "$COMPARE/bench_full_workspace" ] && [ -f "$COMPARE/libapp_dev.so" ] ||
    { echo "COMPARE=$COMPARE holds no bench_full_workspace and libapp_dev.so"; exit 1; }
  BUILDS="this that"
fi
SCALES=${SCALES:-"0.1 0.3 1"}
ROUTES=${ROUTES:-"boards schedule navigator"}
PARTS=${PARTS:-"open memory save"}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK" "${FULL_WORKSPACE_HOME:-}"' EXIT
FIXTURES=${FIXTURES:-$WORK/fixtures}
mkdir -p "$FIXTURES"

source bench/full_workspace_roots.sh
# One profile per scale, its launcher.json naming that scale's root.
profile_of() { echo "$WORK/profile-$1"; }
declare -A roots
for scale in 0 $SCALES; do
  roots[$scale]=$(full_root "$scale")
  profile=$(profile_of "$scale")
  mkdir -p "$profile/run" "$profile/.config/Ombrix" "$profile/.local/share" && chmod 700 "$profile/run"
  printf '{\n  "rootPath": "%s"\n}' "${roots[$scale]}" >"$profile/.config/Ombrix/launcher.json"
done

# Runs the driver of a build ("this" or "that", the COMPARE build) on a
# scale's root: prints its output line(s).
drive_build() {
  local build=$1 scale=$2; shift 2
  local profile driver=$DRIVER libraries=
  [ "$build" = that ] && driver=$COMPARE/bench_full_workspace libraries=$COMPARE
  profile=$(profile_of "$scale")
  restore_settings "${roots[$scale]}"
  env -u APPDATA HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
    XDG_RUNTIME_DIR="$profile/run" ${libraries:+LD_LIBRARY_PATH="$libraries"} timeout 300 "$driver" "$@" \
    2>"$WORK/driver.log" ||
    { echo "bench_full_workspace ($build) $* failed on scale $scale:" >&2; tail -20 "$WORK/driver.log" >&2; exit 1; }
}
drive() { drive_build this "$@"; }
# The builds in this run's order: the first one swaps from run to run.
builds_of_run() {
  if [ $(($1 % 2)) -eq 0 ]; then echo "$BUILDS" | awk '{for (i = NF; i > 0; i--) printf "%s ", $i}'; else echo "$BUILDS"; fi
}

# Warm: every root read once, every route built once.
for scale in 0 $SCALES; do for build in $BUILDS; do drive_build "$build" "$scale" memory >/dev/null || exit 1; done; done

: >"$WORK/lines"
touch "$WORK/before-runs"
for run in $(seq 1 "$runs"); do
  for part in $PARTS; do
    case $part in
      open)
        for route in $ROUTES; do
          for scale in 0 $SCALES; do
            for build in $(builds_of_run "$run"); do
              out=$(drive_build "$build" "$scale" open "$route") || exit 1
              echo "open $route $scale $build $(echo $out)" >>"$WORK/lines"
            done
          done
        done ;;
      memory)
        for scale in 0 $SCALES; do
          for build in $(builds_of_run "$run"); do
            out=$(drive_build "$build" "$scale" memory) || exit 1
            echo "memory - $scale $build $(echo $out)" >>"$WORK/lines"
          done
        done ;;
      save)
        for scale in $SCALES; do
          out=$(drive "$scale" save) || exit 1
          echo "save - $scale this $(echo $out)" >>"$WORK/lines"
        done ;;
    esac
  done
  echo "run $run of $runs done" >&2
done
# What the runs wrote besides the settings files put back before each.
changed=$(find "${roots[@]}" -type f -newer "$WORK/before-runs" ! -path '*/settings/*' | head -5)
[ -z "$changed" ] || echo "note: the runs changed files of the roots (the next runs read them): $changed" >&2

python3 - "$WORK/lines" "$runs" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    part, route, scale, build, *rest = line.split()
    values = dict(zip(rest[::2], map(float, rest[1::2])))
    rows.setdefault((part, route, scale, build), []).append(values)
def med(part, route, scale, key, build="this"):
    return statistics.median(v[key] for v in rows[(part, route, scale, build)])
scales = sorted({s for (_, _, s, _) in rows}, key=float)
builds = sorted({b for (_, _, _, b) in rows}, key=lambda b: b != "this")
runs = sys.argv[2]
opens = sorted({r for (p, r, _, _) in rows if p == "open"})
for build in builds:
    title = "" if len(builds) == 1 else f" [{build} build]"
    if opens:
        print(f"first open of a route{title}, median of {runs}: click to settled screen (click to the end of the first"
              " frame showing the page; widgets under the page)")
        for route in opens:
            empty = med("open", route, "0", "open_ms", build)
            empty_frame = med("open", route, "0", "frame_ms", build)
            for scale in scales:
                if ("open", route, scale, build) not in rows: continue
                ms = med("open", route, scale, "open_ms", build)
                frame = med("open", route, scale, "frame_ms", build)
                label = "empty" if scale == "0" else f"{scale}x"
                print(f"  {route:10} {label:6} {ms:7.1f} ms ({frame:6.1f} ms)"
                      f" {int(med('open', route, scale, 'widgets', build)):5d}"
                      f" widgets  ratio to empty {ms / empty:5.2f} ({frame / empty_frame:5.2f})")
        if all("ui_cpu_ms" in v for (p, *_), vs in rows.items() if p == "open" for v in vs):
            print(f"  UI thread CPU from the click to the settled screen{title}, median of {runs}:")
            for route in opens:
                empty_cpu = med("open", route, "0", "ui_cpu_ms", build)
                for scale in scales:
                    if ("open", route, scale, build) not in rows: continue
                    cpu = med("open", route, scale, "ui_cpu_ms", build)
                    label = "empty" if scale == "0" else f"{scale}x"
                    print(f"  {route:10} {label:6} {cpu:7.1f} ms  ratio to empty {cpu / empty_cpu:5.2f}")
    if any(p == "memory" and b == build for (p, _, _, b) in rows):
        print(f"resident memory{title}, median of {runs} (MB): first screen settled / after boards, schedule,"
              " navigator, stickies (peak)")
        for scale in scales:
            if ("memory", "-", scale, build) not in rows: continue
            label = "empty" if scale == "0" else f"{scale}x"
            print(f"  {label:6} {med('memory', '-', scale, 'rss_first_kb', build) / 1024:7.1f}"
                  f" / {med('memory', '-', scale, 'rss_routes_kb', build) / 1024:7.1f}"
                  f" ({med('memory', '-', scale, 'hwm_kb', build) / 1024:.1f})")
if len(builds) == 2:
    print(f"this build to the COMPARE build, medians of {runs}: first open (first frame); memory after the routes")
    for route in opens:
        for scale in scales:
            if ("open", route, scale, "that") not in rows: continue
            label = "empty" if scale == "0" else f"{scale}x"
            print(f"  {route:10} {label:6} {med('open', route, scale, 'open_ms') / med('open', route, scale, 'open_ms', 'that'):5.2f}"
                  f" ({med('open', route, scale, 'frame_ms') / med('open', route, scale, 'frame_ms', 'that'):5.2f})")
    for scale in scales:
        if ("memory", "-", scale, "that") not in rows: continue
        label = "empty" if scale == "0" else f"{scale}x"
        print(f"  memory     {label:6} {med('memory', '-', scale, 'rss_routes_kb') / med('memory', '-', scale, 'rss_routes_kb', 'that'):5.2f}")
saves = [s for s in scales if ("save", "-", s, "this") in rows]
if saves:
    print(f"save after a click on another board card, median of {runs}: CPU of the background threads (UI thread)")
    base = med("save", "-", saves[0], "background_cpu_ms")
    for scale in saves:
        bg = med("save", "-", scale, "background_cpu_ms")
        print(f"  {scale + 'x':6} {bg:8.2f} ms ({med('save', '-', scale, 'ui_cpu_ms'):.1f} ms)"
              f"  ratio to {saves[0]}x {bg / base:5.2f}")
PY
