#!/usr/bin/env bash
# Resident memory of the real program (vantry, which loads data/libapp.so
# as users run it) on the full workspace, measured from outside in a virtual
# screen: VmRSS and VmHWM once the first screen has settled, then after
# boards, schedule, navigator and stickies were opened by clicks on the
# rail (xdotool). bench/full_workspace.sh measures the same steps from
# inside, through the linked libapp_dev.so, whose table of exported
# symbols adds about 2 MB of resident pages the program does not have.
#   bench/routes_memory.sh [RUNS]   (default 3; needs a build and Xvfb)
#   SCALES="1"                      full workspaces (bench/full_workspace_roots.sh)
#   FIXTURES=dir                    keep the roots there and reuse them in later calls
#   APPS="name=path ..."            programs to compare (default: this build);
#                                   their runs alternate, medians are printed
#   MEMORY_SHOT=prefix              a picture of the screen after each route
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
if [ -z "${MEMORY_BENCH_INNER:-}" ]; then
  exec env MEMORY_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1600x900x24" dbus-run-session -- "$0" "$runs"
fi
[ -x ./build/bin/vantry ] && [ -x ./build/bin/full_workspace_fixture ] || ./scripts/build >/dev/null
APPS=${APPS:-"this=./build/bin/vantry"}
SCALES=${SCALES:-1}

# shellcheck source=bench/program_memory.sh
. bench/program_memory.sh
FIXTURES=${FIXTURES:-$WORK/fixtures}
mkdir -p "$FIXTURES"
# shellcheck source=bench/full_workspace_roots.sh
. bench/full_workspace_roots.sh

# The rail's buttons, from the window's top-left corner (the rail is 70 px
# wide; its buttons are 54 px apart from the overview at the top).
declare -A RAIL=([boards]=102 [stickies]=226 [schedule]=288 [navigator]=350)

# One run on ROOT: prints "rssFirst hwmFirst rssRoutes hwmRoutes" in KiB.
run_once() {
  local app=$1 root=$2
  restore_settings "$root"
  printf '{\n  "rootPath": "%s"\n}' "$root" >"$PROFILE/.config/Ombrix/launcher.json"
  start_program OMBRIX_SETTLED_SCREEN_FILE "$WORK/settled" -s "$app"
  settle "$APP_PID" 256
  local rss1 hwm1
  rss1=$(kib "$APP_PID" VmRSS); hwm1=$(kib "$APP_PID" VmHWM)
  for route in boards schedule navigator stickies; do
    timeout 10 xdotool mousemove --window "$WID" 35 "${RAIL[$route]}" click 1
    settle "$APP_PID" 256
    [ -n "${MEMORY_SHOT:-}" ] && import -window root "$MEMORY_SHOT-$route.png"
  done
  echo "$rss1 $hwm1 $(kib "$APP_PID" VmRSS) $(kib "$APP_PID" VmHWM)"
  end_program
}

for scale in $SCALES; do
  root=$(full_root "$scale")
  declare -A results=()
  for _ in $(seq 1 "$runs"); do
    for entry in $APPS; do
      results[$entry]+="$(run_once "${entry#*=}" "$root")"$'\n'
    done
  done
  restore_settings "$root"
  echo "resident memory of the program, full workspace ${scale}x, median of $runs (MB):"
  for entry in $APPS; do
    column() { printf '%s' "${results[$entry]}" | awk -v c="$1" 'NF { print $c }' | median; }
    printf '%s: first screen RSS %.1f (peak %.1f); after boards, schedule, navigator, stickies RSS %.1f (peak %.1f)\n' \
      "${entry%%=*}" "$(echo "$(column 1) / 1024" | bc -l)" "$(echo "$(column 2) / 1024" | bc -l)" \
      "$(echo "$(column 3) / 1024" | bc -l)" "$(echo "$(column 4) / 1024" | bc -l)"
  done
  unset results
done
