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

WORK=$(mktemp -d)
PGID=
cleanup() {
  [ -n "$PGID" ] && kill -TERM -- "-$PGID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
FIXTURES=${FIXTURES:-$WORK/fixtures}
mkdir -p "$FIXTURES"
# shellcheck source=bench/full_workspace_roots.sh
. bench/full_workspace_roots.sh

PROFILE="$WORK/profile"
mkdir -p "$PROFILE/run" "$PROFILE/.config/Ombrix" "$PROFILE/.local/share" && chmod 700 "$PROFILE/run"
in_profile() {
  env -u APPDATA HOME="$PROFILE" XDG_CONFIG_HOME="$PROFILE/.config" XDG_DATA_HOME="$PROFILE/.local/share" \
    XDG_RUNTIME_DIR="$PROFILE/run" "$@"
}

kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
# Waits until the resident size has changed by less than 256 KiB over 2 s.
settle() {
  local pid=$1 last now steady=0
  last=$(kib "$pid" VmRSS)
  for _ in $(seq 1 120); do
    sleep 0.5
    now=$(kib "$pid" VmRSS)
    if [ $(( now > last ? now - last : last - now )) -lt 256 ]; then
      steady=$((steady + 1)); [ "$steady" -ge 4 ] && return 0
    else
      steady=0
    fi
    last=$now
  done
}

# The rail's buttons, from the window's top-left corner (the rail is 70 px
# wide; its buttons are 54 px apart from the overview at the top).
declare -A RAIL=([boards]=102 [stickies]=226 [schedule]=288 [navigator]=350)

# One run on ROOT: prints "rssFirst hwmFirst rssRoutes hwmRoutes" in KiB.
run_once() {
  local app=$1 root=$2 pid wid
  restore_settings "$root"
  printf '{\n  "rootPath": "%s"\n}' "$root" >"$PROFILE/.config/Ombrix/launcher.json"
  rm -f "$WORK/settled"
  in_profile OMBRIX_SETTLED_SCREEN_FILE="$WORK/settled" setsid "$app" >"$WORK/app.log" 2>&1 &
  pid=$!; PGID=$pid
  for _ in $(seq 1 600); do
    [ -s "$WORK/settled" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the program ended:" >&2; cat "$WORK/app.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$WORK/settled" ] || { echo "no settled screen" >&2; exit 1; }
  local app_pid=
  for w in $(timeout 20 xdotool search --sync --name '^Orvelle$'); do
    app_pid=$(xdotool getwindowpid "$w" 2>/dev/null) && { wid=$w; break; }
  done
  [ -n "$app_pid" ] || { echo "no window" >&2; exit 1; }
  settle "$app_pid"
  local rss1 hwm1
  rss1=$(kib "$app_pid" VmRSS); hwm1=$(kib "$app_pid" VmHWM)
  for route in boards schedule navigator stickies; do
    timeout 10 xdotool mousemove --window "$wid" 35 "${RAIL[$route]}" click 1
    settle "$app_pid"
    [ -n "${MEMORY_SHOT:-}" ] && import -window root "$MEMORY_SHOT-$route.png"
  done
  echo "$rss1 $hwm1 $(kib "$app_pid" VmRSS) $(kib "$app_pid" VmHWM)"
  kill -TERM "$app_pid" 2>/dev/null || true
  kill -TERM -- "-$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$app_pid" 2>/dev/null || true
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  PGID=
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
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
