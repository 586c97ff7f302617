#!/usr/bin/env bash
# The local process inspection (bin/it_tools_driver process) over every
# process of the machine beside `ps -eo pid,comm,args` plus `ss -tanupH`, the
# system's tools for the same facts. Two queries: one that matches nothing
# (every process is read and compared) and "/" (every process read, the
# first 12 inspected with their sockets). Wall time of whole processes on
# both sides, runs alternating, medians of RUNS runs; the engine's own time
# (elapsed_us) beside it. Goal: within 2x of ps + ss.
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/it_tools_driver}
RUNS=${RUNS:-15}
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
export QT_QPA_PLATFORM=offscreen
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
echo "processes: $(ls -d /proc/[0-9]* | wc -l)"
for query in "zz-no-such-process" "/"; do
  ours=(); engine=(); ref=()
  for _ in $(seq "$RUNS"); do
    t=$(now_ns); "$DRIVER" process "$query" >/dev/null 2>"$W/err"; ours+=($(( $(now_ns) - t )))
    engine+=($(awk '/elapsed_us/ {print $2}' "$W/err"))
    t=$(now_ns); { ps -eo pid,comm,args; ss -tanupH; } >/dev/null 2>&1; ref+=($(( $(now_ns) - t )))
  done
  o=$(printf '%s\n' "${ours[@]}" | median); e=$(printf '%s\n' "${engine[@]}" | median); r=$(printf '%s\n' "${ref[@]}" | median)
  awk -v o="$o" -v e="$e" -v r="$r" -v q="$query" 'BEGIN {
    printf "process \"%s\": ours %.1f ms (engine %.1f ms), ps + ss %.1f ms, ratio %.2f (goal <= 2)\n", q, o/1e6, e/1e3, r/1e6, o/r }'
done
