#!/usr/bin/env bash
# Start-up time measured from outside: process start until its window is
# mapped and viewable, for vantry (fresh profile each run) and for a minimal
# Qt Widgets window, alternating in one virtual screen.
#   bench/startup.sh [RUNS]        (default 10; needs a build and Xvfb)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
if [ -z "${STARTUP_BENCH_INNER:-}" ]; then
  exec env STARTUP_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$runs"
fi

now_ms() { date +%s%3N; }

# Runs one program and prints the milliseconds until a window with the
# given title is viewable.
measure() {
  local title=$1; shift
  local profile; profile=$(mktemp -d)
  mkdir -p "$profile/run" && chmod 700 "$profile/run"
  local start; start=$(now_ms)
  HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
    XDG_RUNTIME_DIR="$profile/run" "$@" >/dev/null 2>&1 &
  local pid=$!
  local elapsed=""
  for _ in $(seq 1 2000); do
    if xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; then
      elapsed=$(( $(now_ms) - start ))
      break
    fi
    sleep 0.005
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$profile"
  echo "${elapsed:-timeout}"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

app_times=(); ref_times=()
for i in $(seq 1 "$runs"); do
  ref_times+=("$(measure OrvelleReference ./build/bin/startup_reference_window)")
  app_times+=("$(measure Orvelle ./build/bin/vantry)")
done
app=$(printf '%s\n' "${app_times[@]}" | median)
ref=$(printf '%s\n' "${ref_times[@]}" | median)
echo "vantry start to window mapped, median of $runs: ${app} ms (runs: ${app_times[*]})"
echo "minimal Qt window, median of $runs:            ${ref} ms (runs: ${ref_times[*]})"
awk -v a="$app" -v r="$ref" 'BEGIN { printf "ratio: %.2f\n", a / r }'
