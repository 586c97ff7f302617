#!/usr/bin/env bash
# Resident memory of the real program with 10,000 notes (about 4 KB each,
# 40 MB of text, with sidecars, in 200 folders), measured from outside in a
# virtual screen: VmRSS and VmHWM of the process once the workspace is ready
# and its memory has settled (the notes scan and the search index built),
# then again after a search typed into the notes pane's search field (Ctrl+F,
# xdotool) has shown its hits.
#   bench/notes_memory.sh [RUNS]   (default 3; needs a build and Xvfb)
#   APPS="name=path ..."           programs to compare (default: this build);
#                                  their runs alternate, medians are printed
# The root is prepared once (seeded by a first start) and reused; each run is
# a new process in a process group of its own, ended before the next.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
if [ -z "${MEMORY_BENCH_INNER:-}" ]; then
  exec env MEMORY_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1600x900x24" dbus-run-session -- "$0" "$runs"
fi
PROBE=./build/bin/startup_probe
[ -x "$PROBE" ] || { echo "build first (build/bin/startup_probe missing)"; exit 1; }
APPS=${APPS:-"this=./build/bin/vantry"}
QUERY=${QUERY:-第9999篇}
NOTES=${NOTES:-10000}  # NOTES=0: the seed root alone (what the program needs without the notes)

# shellcheck source=bench/program_memory.sh
. bench/program_memory.sh

ROOT="$PROFILE/Documents/Ombrix Vault"
for folder in boards canvases notes schedule stickies navigation passwords resources settings; do
  mkdir -p "$ROOT/$folder"
done
printf '{\n  "schemaVersion": 1,\n  "app": "Ombrix"\n}' >"$ROOT/root.meta.json"
printf '{\n  "rootPath": "%s"\n}' "$ROOT" >"$PROFILE/.config/Ombrix/launcher.json"

# The first start seeds the root; then the notes and the notes route.
first_app=${APPS%% *}; first_app=${first_app#*=}
in_profile OMBRIX_STARTUP_READY_FILE="$WORK/ready" "$PROBE" Orvelle "$WORK/ready" "$first_app" >/dev/null || true
python3 - "$ROOT" "$NOTES" <<'PY'
import json, os, sys
root = sys.argv[1]
count = int(sys.argv[2])
meta = '{\n  "createdAt": "2026-03-01T10:00:00.000"\n}'
side = '{\n  "starred": false,\n  "createdAt": "2026-03-01T10:00:00.000",\n  "updatedAt": "2026-03-02T10:00:00.000"\n}'
for f in range(200 if count else 0):
    d = os.path.join(root, "notes", "目录%03d" % f)
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, "meta.json"), "w").write(meta)
for n in range(count):
    body = ""
    while len(body.encode()) < 3900:
        body += "第%d篇笔记的正文，记录进度与想法。" % n
    text = ('{\n  "format": "blocks_v1",\n  "version": 1,\n  "blocks": [\n    {\n      "id": "b1",\n'
            '      "type": "paragraph",\n      "delta": [\n        {\n          "insert": "%s\\n"\n        }\n'
            '      ]\n    }\n  ]\n}') % body
    p = os.path.join(root, "notes", "目录%03d" % (n % 200), "笔记%d.note" % n)
    open(p, "w").write(text)
    open(p + ".meta.json", "w").write(side)
ui = os.path.join(root, "settings", "ui_state.json")
state = json.load(open(ui)) if os.path.exists(ui) else {}
state["route"] = "notes"
open(ui, "w").write(json.dumps(state, ensure_ascii=False, indent=2))
PY

# One run: prints "rssReady hwmReady rssSearch hwmSearch" in KiB.
run_once() {
  start_program OMBRIX_STARTUP_READY_FILE "$WORK/ready" -f "$1"
  settle "$APP_PID" 1024
  local rss1 hwm1
  rss1=$(kib "$APP_PID" VmRSS); hwm1=$(kib "$APP_PID" VmHWM)
  # No window manager here: the focus is given to the window directly.
  timeout 10 xdotool windowfocus "$WID" || true
  timeout 10 xdotool key ctrl+f
  sleep 0.3
  timeout 30 xdotool type --delay 30 "$QUERY"
  settle "$APP_PID" 1024
  # MEMORY_SHOT=file.png: a picture of the screen with the hits, to look at.
  [ -n "${MEMORY_SHOT:-}" ] && import -window root "$MEMORY_SHOT"
  echo "$rss1 $hwm1 $(kib "$APP_PID" VmRSS) $(kib "$APP_PID" VmHWM)"
  end_program
}

declare -A results
for _ in $(seq 1 "$runs"); do
  for entry in $APPS; do
    results[$entry]+="$(run_once "${entry#*=}")"$'\n'
  done
done
echo "resident memory, $NOTES notes, median of $runs (MB; query \"$QUERY\"):"
for entry in $APPS; do
  col() { printf '%s' "${results[$entry]}" | awk -v c="$1" 'NF { print $c }' | median; }
  printf '%s: ready RSS %.1f (peak %.1f); after the search RSS %.1f (peak %.1f)\n' "${entry%%=*}" \
    "$(echo "$(col 1) / 1024" | bc -l)" "$(echo "$(col 2) / 1024" | bc -l)" \
    "$(echo "$(col 3) / 1024" | bc -l)" "$(echo "$(col 4) / 1024" | bc -l)"
done
