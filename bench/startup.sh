#!/usr/bin/env bash
# Start-up time measured from outside, alternating in one virtual screen:
#   - a minimal Qt Widgets window (the reference),
#   - vantry on a fresh profile (the root selection screen),
#   - vantry opening a prepared data root with the seed data (ready workspace),
#   - vantry opening a prepared data root with 10,000 notes (ready workspace).
#   bench/startup.sh [RUNS]        (default 10; needs a build and Xvfb)
# Every run is timed by build/bin/startup_probe, which starts the program,
# listens for its window's map (X events) and, for the ready workspace, for
# the marker file vantry writes at the first painted frame of the workspace
# (OMBRIX_STARTUP_READY_FILE, inotify), then ends the program's process group.
# The roots are prepared once (seeded by a first start) and reused. One
# D-Bus session serves every run and ends with the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
if [ -z "${STARTUP_BENCH_INNER:-}" ]; then
  exec env STARTUP_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1600x900x24" dbus-run-session -- "$0" "$runs"
fi
PROBE=./build/bin/startup_probe
[ -x "$PROBE" ] || { echo "build first (build/bin/startup_probe missing)"; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A profile whose launcher.json names a data root with the folders and
# marker of a fresh root.
make_profile() {
  local profile=$1 root="$1/Documents/Ombrix Vault"
  mkdir -p "$profile/run" "$profile/.config" "$profile/.local/share" && chmod 700 "$profile/run"
  [ "${2:-}" = with-root ] || return 0
  for folder in boards canvases notes schedule stickies navigation passwords resources settings; do
    mkdir -p "$root/$folder"
  done
  printf '{\n  "schemaVersion": 1,\n  "app": "Ombrix"\n}' >"$root/root.meta.json"
  mkdir -p "$profile/.config/Ombrix"
  printf '{\n  "rootPath": "%s"\n}' "$root" >"$profile/.config/Ombrix/launcher.json"
}

# Runs one program in the profile; prints the milliseconds to its window
# (and to the ready frame when the profile has a root).
measure() {
  local profile=$1 title=$2; shift 2
  local marker=-
  if [ -f "$profile/.config/Ombrix/launcher.json" ]; then
    marker="$profile/ready-frame"
    rm -f "$marker"
  fi
  env -u APPDATA HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
    XDG_RUNTIME_DIR="$profile/run" OMBRIX_STARTUP_READY_FILE="$marker" "$PROBE" "$title" "$marker" "$@" || true
}

make_profile "$WORK/fresh"
make_profile "$WORK/seed" with-root
make_profile "$WORK/notes" with-root
# The first start seeds each root; the notes root then gets 10,000 notes of
# about 4 KB with sidecars in 200 folders.
measure "$WORK/seed" Orvelle ./build/bin/vantry >/dev/null
measure "$WORK/notes" Orvelle ./build/bin/vantry >/dev/null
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
measure "$WORK/notes" Orvelle ./build/bin/vantry >/dev/null
measure "$WORK/fresh" OrvelleReference ./build/bin/startup_reference_window >/dev/null

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

ref_times=(); app_times=(); ready_times=(); notes_times=()
for _ in $(seq 1 "$runs"); do
  ref_times+=("$(measure "$WORK/fresh" OrvelleReference ./build/bin/startup_reference_window)")
  app_times+=("$(measure "$WORK/fresh" Orvelle ./build/bin/vantry)")
  ready_times+=("$(measure "$WORK/seed" Orvelle ./build/bin/vantry)")
  notes_times+=("$(measure "$WORK/notes" Orvelle ./build/bin/vantry)")
done
ref=$(printf '%s\n' "${ref_times[@]}" | median)
app=$(printf '%s\n' "${app_times[@]}" | median)
ready=$(printf '%s\n' "${ready_times[@]}" | median)
notes=$(printf '%s\n' "${notes_times[@]}" | median)
echo "minimal Qt window, median of $runs:                    ${ref} ms (runs: ${ref_times[*]})"
echo "vantry to root selection screen, median of $runs:      ${app} ms (runs: ${app_times[*]})"
echo "vantry to ready workspace (seed), median of $runs:     ${ready} ms (runs: ${ready_times[*]})"
echo "vantry to ready workspace (10,000 notes), median of $runs: ${notes} ms (runs: ${notes_times[*]})"
awk -v a="$app" -v r="$ref" 'BEGIN { printf "ratio root selection / minimal: %.2f\n", a / r }'
awk -v a="$ready" -v r="$ref" 'BEGIN { printf "ratio ready workspace (seed) / minimal: %.2f\n", a / r }'
awk -v a="$notes" -v r="$ref" 'BEGIN { printf "ratio ready workspace (10,000 notes) / minimal: %.2f\n", a / r }'
