#!/usr/bin/env bash
# vantry started on the navigator route of a root with 100,000 links beside
# one with 500 (both 10 categories in one space, bench/nav_fixture.py, over
# the seed data), timed from exec by build/bin/startup_probe as in
# bench/startup.sh: to the ready frame (the first painted frame of the
# workspace) and to the settled screen (every count filled in, the UI
# thread quiet). Warm: each root is opened once first; runs alternate;
# medians.
#   bench/navigator_start.sh [RUNS] [LINKS]   (defaults 7 and 100000)
#   APP=./build/bin/vantry
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
links=${2:-100000}
if [ -z "${NAV_START_INNER:-}" ]; then
  exec env NAV_START_INNER=1 xvfb-run -a -s "-screen 0 1600x900x24" dbus-run-session -- "$0" "$runs" "$links"
fi
PROBE=./build/bin/startup_probe
APP=${APP:-./build/bin/vantry}
[ -x "$PROBE" ] && [ -x "$APP" ] || { echo "build first (startup_probe, vantry)"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

make_profile() {
  local profile=$1 root="$1/root"
  mkdir -p "$profile/run" "$profile/.config/Ombrix" "$profile/.local/share" && chmod 700 "$profile/run"
  for folder in boards canvases notes schedule stickies navigation passwords resources settings; do
    mkdir -p "$root/$folder"
  done
  printf '{\n  "schemaVersion": 1,\n  "app": "Ombrix"\n}' >"$root/root.meta.json"
  printf '{\n  "rootPath": "%s"\n}' "$root" >"$profile/.config/Ombrix/launcher.json"
}

measure() {
  local profile=$1 mark=$2 marker=- stamp=() vars=()
  case $mark in
    frame) marker="$WORK/frame-marker"; vars=(OMBRIX_STARTUP_READY_FILE="$marker") ;;
    settled) marker="$WORK/settled-marker"; stamp=(--stamp); vars=(OMBRIX_SETTLED_SCREEN_FILE="$marker") ;;
  esac
  rm -f "$marker"
  # The route the runs start on, whatever the last one left.
  cp "$WORK/ui_state.json" "$profile/root/settings/ui_state.json"
  env -u APPDATA HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
    XDG_RUNTIME_DIR="$profile/run" "${vars[@]}" "$PROBE" "${stamp[@]}" Orvelle "$marker" "$APP" || true
}

make_profile "$WORK/small"
make_profile "$WORK/large"
# The first start seeds each root; then the links and the route.
for side in small large; do
  cp /dev/null "$WORK/ui_state.json" 2>/dev/null || true
  env -u APPDATA HOME="$WORK/$side" XDG_CONFIG_HOME="$WORK/$side/.config" XDG_DATA_HOME="$WORK/$side/.local/share" \
    XDG_RUNTIME_DIR="$WORK/$side/run" OMBRIX_STARTUP_READY_FILE="$WORK/seed-marker" \
    "$PROBE" Orvelle "$WORK/seed-marker" "$APP" >/dev/null || true
  rm -rf "$WORK/$side/root/navigation"
done
python3 bench/nav_fixture.py "$WORK/small/root" 1 10 500
python3 bench/nav_fixture.py "$WORK/large/root" 1 10 "$links"
python3 - "$WORK/small/root/settings/ui_state.json" "$WORK/ui_state.json" <<'PY'
import json, sys
state = json.load(open(sys.argv[1], encoding="utf-8"))
state["route"] = "navigator"
json.dump(state, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False, indent=2)
PY
for side in small large; do measure "$WORK/$side" settled >/dev/null; done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
declare -A times
for _ in $(seq 1 "$runs"); do
  for side in small large; do
    for mark in frame settled; do times[$side-$mark]+="$(measure "$WORK/$side" $mark) "; done
  done
done
med() { printf '%s\n' ${times[$1]} | grep -v timeout | median; }
line() { printf '%-52s %7s ms (runs: %s)\n' "$1, median of $runs:" "$(med "$2")" "${times[$2]% }"; }
line "navigator start, 500 links: ready frame" small-frame
line "navigator start, $links links: ready frame" large-frame
line "navigator start, 500 links: settled screen" small-settled
line "navigator start, $links links: settled screen" large-settled
awk -v a="$(med large-settled)" -v b="$(med small-settled)" -v c="$(med large-frame)" -v d="$(med small-frame)" \
  'BEGIN { printf "ratio %s / 500 links: ready frame %.2f, settled %.2f\n", "'"$links"'", c / d, a / b }'
