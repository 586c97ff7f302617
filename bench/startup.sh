#!/usr/bin/env bash
# Start-up time measured from outside: process start until its window is
# mapped and viewable, for a minimal Qt Widgets window, for vantry on a fresh
# profile (the root selection screen) and for vantry opening a configured
# data root with the seed data (the ready workspace), alternating in one
# virtual screen.
#   bench/startup.sh [RUNS]        (default 10; needs a build and Xvfb)
# The ready workspace counts once its first frame has been painted: vantry
# writes the time of that frame into OMBRIX_STARTUP_READY_FILE, and the run
# ends when both the window is viewable and that file exists.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
if [ -z "${STARTUP_BENCH_INNER:-}" ]; then
  exec env STARTUP_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$runs"
fi

now_ms() { date +%s%3N; }

# A data root in the profile with the folders and marker of a fresh root,
# named by the profile's launcher.json.
configure_root() {
  local profile=$1 root="$1/Documents/Ombrix Vault"
  for folder in boards canvases notes schedule stickies navigation passwords resources settings; do
    mkdir -p "$root/$folder"
  done
  printf '{\n  "schemaVersion": 1,\n  "app": "Ombrix"\n}' >"$root/root.meta.json"
  mkdir -p "$profile/.config/Ombrix"
  printf '{\n  "rootPath": "%s"\n}' "$root" >"$profile/.config/Ombrix/launcher.json"
}

# Runs one program and prints the milliseconds until a window with the
# given title is viewable (and, for "ready", the ready frame was painted).
measure() {
  local mode=$1 title=$2; shift 2
  local profile; profile=$(mktemp -d)
  mkdir -p "$profile/run" && chmod 700 "$profile/run"
  [ "$mode" = ready ] && configure_root "$profile"
  local marker="$profile/ready-frame"
  local start; start=$(now_ms)
  env -u APPDATA HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
    XDG_RUNTIME_DIR="$profile/run" OMBRIX_STARTUP_READY_FILE="$marker" "$@" >/dev/null 2>&1 &
  local pid=$!
  local elapsed=""
  for _ in $(seq 1 2000); do
    if [ "$mode" != ready ] || [ -s "$marker" ]; then
      if xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; then
        elapsed=$(( $(now_ms) - start ))
        break
      fi
    fi
    sleep 0.005
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$profile"
  echo "${elapsed:-timeout}"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

app_times=(); ready_times=(); ref_times=()
for i in $(seq 1 "$runs"); do
  ref_times+=("$(measure plain OrvelleReference ./build/bin/startup_reference_window)")
  app_times+=("$(measure plain Orvelle ./build/bin/vantry)")
  ready_times+=("$(measure ready Orvelle ./build/bin/vantry)")
done
app=$(printf '%s\n' "${app_times[@]}" | median)
ready=$(printf '%s\n' "${ready_times[@]}" | median)
ref=$(printf '%s\n' "${ref_times[@]}" | median)
echo "minimal Qt window, median of $runs:                   ${ref} ms (runs: ${ref_times[*]})"
echo "vantry to root selection screen, median of $runs:     ${app} ms (runs: ${app_times[*]})"
echo "vantry to ready workspace (seed), median of $runs:    ${ready} ms (runs: ${ready_times[*]})"
awk -v a="$app" -v r="$ref" 'BEGIN { printf "ratio root selection / minimal: %.2f\n", a / r }'
awk -v a="$ready" -v r="$ref" 'BEGIN { printf "ratio ready workspace / minimal: %.2f\n", a / r }'
