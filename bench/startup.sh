#!/usr/bin/env bash
# Start-up time measured from outside, alternating in one virtual screen with
# a D-Bus session of its own. Each side is timed from exec:
#   - a minimal Qt Widgets window (bin/startup_reference_window), the
#     reference: to its first painted frame (mapped and painted), and to its
#     settled screen (painted, UI thread quiet);
#   - vantry on a fresh profile: the root selection screen (mapped);
#   - vantry on a prepared root with the seed data and on one with 10,000
#     notes: to the ready frame (the first painted frame of the workspace);
#   - vantry on the seed root and on the full workspace (bin/full_workspace_
#     fixture: 2,000 tasks, 5,000 events, 10,000 notes, 500 links, 2,000
#     resources) at FULL_SCALES: to the settled screen, every count of the
#     first screen filled in (the deferred notes scan merged) and the UI
#     thread quiet.
#   bench/startup.sh [RUNS]        (default 10; needs a build and Xvfb)
#   FULL_SCALES="1"                scales of the full workspace ("0.1 0.3 1")
#   FIXTURES=/path                 keep and reuse the full roots (see
#                                  bench/full_workspace_roots.sh)
#   BENCH_DISPLAY=140              the virtual screen (default: the first free)
#   APPS="name=path ..."           builds of vantry to compare (default: this
#                                  build); their runs alternate with the
#                                  reference's, each gets its own lines
# Every run is timed by build/bin/startup_probe, which starts the program,
# listens for its window's map (X events) and for the marker file (inotify):
# OMBRIX_STARTUP_READY_FILE, written at the first painted frame (timed when
# it appears), or OMBRIX_SETTLED_SCREEN_FILE (--stamp: the file names the
# moment the UI thread went quiet, written a quiet stretch later; the probe
# reports that moment). The reference marks both by the program's rules
# (the settle rule is the same header, UiSettleWatch). The probe ends the
# program's process group before the next run. All sides run warm: every
# root is opened once before the timed runs.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
if [ -z "${STARTUP_BENCH_INNER:-}" ]; then
  home=$(mktemp -d)
  exec env STARTUP_BENCH_INNER=1 STARTUP_BENCH_HOME="$home" HOME="$home" \
    xvfb-run -a ${BENCH_DISPLAY:+-n "$BENCH_DISPLAY"} -s "-screen 0 1600x900x24" dbus-run-session -- "$0" "$runs"
fi
PROBE=./build/bin/startup_probe
[ -x "$PROBE" ] || { echo "build first (build/bin/startup_probe missing)"; exit 1; }
FULL_SCALES=${FULL_SCALES:-1}
APPS=${APPS:-"this=./build/bin/vantry"}
read -ra apps <<<"$APPS"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK" "${STARTUP_BENCH_HOME:-}"' EXIT
FIXTURES=${FIXTURES:-$WORK/fixtures}
mkdir -p "$FIXTURES"
source bench/full_workspace_roots.sh

# A profile whose launcher.json names a data root: the given one, or a
# fresh root (its folders and marker) at the default place.
make_profile() {
  local profile=$1 root="${3:-$1/Documents/Ombrix Vault}"
  mkdir -p "$profile/run" "$profile/.config" "$profile/.local/share" && chmod 700 "$profile/run"
  [ "${2:-}" = with-root ] || return 0
  if [ -z "${3:-}" ]; then
    for folder in boards canvases notes schedule stickies navigation passwords resources settings; do
      mkdir -p "$root/$folder"
    done
    printf '{\n  "schemaVersion": 1,\n  "app": "Ombrix"\n}' >"$root/root.meta.json"
  fi
  mkdir -p "$profile/.config/Ombrix"
  printf '{\n  "rootPath": "%s"\n}' "$root" >"$profile/.config/Ombrix/launcher.json"
}

# Runs one program in the profile; prints the milliseconds to its window
# and marker. MARK: none (the map alone), frame or settled.
measure() {
  local profile=$1 title=$2 mark=$3; shift 3
  local marker=- stamp=() vars=()
  case $mark in
    frame) marker="$WORK/frame-marker"; vars=(OMBRIX_STARTUP_READY_FILE="$marker") ;;
    settled) marker="$WORK/settled-marker"; stamp=(--stamp); vars=(OMBRIX_SETTLED_SCREEN_FILE="$marker") ;;
  esac
  rm -f "$marker"
  local launcher="$profile/.config/Ombrix/launcher.json"
  if [ -f "$launcher" ]; then
    local root
    root=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["rootPath"])' "$launcher")
    [ -d "$root.settings" ] && restore_settings "$root"
  fi
  env -u APPDATA HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
    XDG_RUNTIME_DIR="$profile/run" "${vars[@]}" "$PROBE" "${stamp[@]}" "$title" "$marker" "$@" || true
}

make_profile "$WORK/fresh"
make_profile "$WORK/seed" with-root
make_profile "$WORK/notes" with-root
for scale in $FULL_SCALES; do make_profile "$WORK/full-$scale" with-root "$(full_root "$scale")"; done
# The first start seeds each root; the notes root then gets 10,000 notes of
# about 4 KB with sidecars in 200 folders.
measure "$WORK/seed" Orvelle frame ./build/bin/vantry >/dev/null
measure "$WORK/notes" Orvelle frame ./build/bin/vantry >/dev/null
python3 - "$WORK/notes/Documents/Ombrix Vault" <<'PY'
import os, sys
root = sys.argv[1]
meta = '{\n  "createdAt": "2026-03-01T10:00:00.000"\n}'
side = '{\n  "starred": false,\n  "createdAt": "2026-03-01T10:00:00.000",\n  "updatedAt": "2026-03-02T10:00:00.000"\n}'
for f in range(200):
    d = os.path.join(root, "notes", "目录%03d" % f)
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, "meta.json"), "w").write(meta)
for n in range(10000):
    body = ""
    while len(body.encode()) < 3900:
        body += "第%d篇笔记的正文，记录进度与想法。" % n
    text = ('{\n  "format": "blocks_v1",\n  "version": 1,\n  "blocks": [\n    {\n      "id": "b1",\n'
            '      "type": "paragraph",\n      "delta": [\n        {\n          "insert": "%s\\n"\n        }\n'
            '      ]\n    }\n  ]\n}') % body
    p = os.path.join(root, "notes", "目录%03d" % (n % 200), "笔记%d.note" % n)
    open(p, "w").write(text)
    open(p + ".meta.json", "w").write(side)
PY
# Warm: every side then runs with the files in the page cache.
for app in "${apps[@]}"; do
  measure "$WORK/notes" Orvelle frame "${app#*=}" >/dev/null
  measure "$WORK/seed" Orvelle settled "${app#*=}" >/dev/null
  for scale in $FULL_SCALES; do measure "$WORK/full-$scale" Orvelle settled "${app#*=}" >/dev/null; done
done
measure "$WORK/fresh" OrvelleReference settled ./build/bin/startup_reference_window >/dev/null

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# The sides, in the order they alternate: name, profile, title, mark, program.
sides=("reference-frame fresh OrvelleReference frame ./build/bin/startup_reference_window"
       "reference-settled fresh OrvelleReference settled ./build/bin/startup_reference_window")
for app in "${apps[@]}"; do
  name=${app%%=*} program=${app#*=}
  sides+=("$name:root-selection fresh Orvelle none $program"
          "$name:seed-frame seed Orvelle frame $program"
          "$name:notes-frame notes Orvelle frame $program"
          "$name:seed-settled seed Orvelle settled $program")
  for scale in $FULL_SCALES; do sides+=("$name:full-$scale-settled full-$scale Orvelle settled $program"); done
done
declare -A times
for _ in $(seq 1 "$runs"); do
  for side in "${sides[@]}"; do
    read -r name profile title mark program <<<"$side"
    times[$name]+="$(measure "$WORK/$profile" "$title" "$mark" "$program") "
  done
done
med() { printf '%s\n' ${times[$1]} | grep -v timeout | median; }
line() { printf '%-58s %7s ms (runs: %s)\n' "$1, median of $runs:" "$(med "$2")" "${times[$2]% }"; }
ratio() { awk -v a="$(med "$2")" -v r="$(med "$3")" -v t="$1" 'BEGIN { printf "ratio %s: %.2f\n", t, a / r }'; }
line "minimal Qt window, mapped and painted" reference-frame
line "minimal Qt window, settled" reference-settled
for app in "${apps[@]}"; do
  name=${app%%=*}
  [ ${#apps[@]} -gt 1 ] && echo "== $name (${app#*=})"
  line "vantry to root selection screen (mapped)" "$name:root-selection"
  line "vantry to ready frame (seed)" "$name:seed-frame"
  line "vantry to ready frame (10,000 notes)" "$name:notes-frame"
  line "vantry to settled screen (seed)" "$name:seed-settled"
  for scale in $FULL_SCALES; do line "vantry to settled screen (full workspace ${scale}x)" "$name:full-$scale-settled"; done
  ratio "root selection / minimal painted" "$name:root-selection" reference-frame
  ratio "ready frame (seed) / minimal painted" "$name:seed-frame" reference-frame
  ratio "ready frame (10,000 notes) / minimal painted" "$name:notes-frame" reference-frame
  ratio "settled (seed) / minimal settled" "$name:seed-settled" reference-settled
  for scale in $FULL_SCALES; do
    ratio "settled (full workspace ${scale}x) / minimal settled" "$name:full-$scale-settled" reference-settled
    ratio "settled (full workspace ${scale}x) / minimal painted" "$name:full-$scale-settled" reference-frame
  done
done
