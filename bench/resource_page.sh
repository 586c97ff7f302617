#!/usr/bin/env bash
# The resources route's ports table redrawn after one allocation
# (bin/bench_resource_page, offscreen): the shell's redraw that follows the
# allocation (the page rebuilding the table's model from the state) and the
# next event-loop turn (layout and painting of the visible rows), with
# 10,000 ports against 1,000. One process per run, runs alternating between
# the sizes; medians of RUNS runs; ratio = 10,000 / 1,000 (10 would be
# linear in the number of rows).
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/bench_resource_page}
RUNS=${RUNS:-7}
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
for ((i = 0; i < RUNS; i++)); do
  for n in 1000 10000; do
    QT_QPA_PLATFORM=offscreen "$DRIVER" --ports "$n" 2>/dev/null > "$W/out"
    awk '{print $2}' "$W/out" >> "$W/redraw.$n"
    awk '{print $4}' "$W/out" >> "$W/paint.$n"
  done
done
r1=$(median < "$W/redraw.1000"); r10=$(median < "$W/redraw.10000")
p1=$(median < "$W/paint.1000"); p10=$(median < "$W/paint.10000")
echo "medians of $RUNS alternating runs"
printf 'redraw  1,000 ports %8s us   10,000 ports %8s us   ratio %s\n' "$r1" "$r10" "$(awk -v a="$r10" -v b="$r1" 'BEGIN {printf "%.2f", a / b}')"
printf 'paint   1,000 ports %8s us   10,000 ports %8s us   ratio %s\n' "$p1" "$p10" "$(awk -v a="$p10" -v b="$p1" 'BEGIN {printf "%.2f", a / b}')"
