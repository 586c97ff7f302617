#!/usr/bin/env bash
# The navigation HTML export of 5,000 links in 3 spaces and 60 categories
# (bin/bench_nav_export: read the tree, build the page, write it flushed)
# beside python3 writing the same page from the same files
# (bench/nav_export_reference.py). Both sides time the same work inside
# their process (no process start); runs alternate, warm cache, medians of
# RUNS runs. The pages are compared byte for byte. Ratio = ours / python3.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin/bench_nav_export}
RUNS=${RUNS:-9}
PY=/usr/bin/python3
[ -x "$BIN" ] || ./scripts/build >/dev/null

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
"$PY" bench/nav_fixture.py "$W/root" 3 60 5000

elapsed() { sed -n 's/^elapsed_us //p' "$1"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }

# Warm-up, and the template of the reference's style and script blocks.
"$BIN" "$W/root" "$W/ours" > /dev/null 2> "$W/err"
"$PY" bench/nav_export_reference.py "$W/root" "$W/ref" "$W/ours/导航-20260101-000000.html" 2> "$W/err"
if cmp -s "$W/ours/导航-20260101-000000.html" "$W/ref/导航-20260101-000000.html"; then same=yes; else same=no; fi

: > "$W/ours.txt"; : > "$W/ref.txt"
for _ in $(seq "$RUNS"); do
  "$BIN" "$W/root" "$W/ours" > /dev/null 2> "$W/err"; elapsed "$W/err" >> "$W/ours.txt"
  "$PY" bench/nav_export_reference.py "$W/root" "$W/ref" "$W/ours/导航-20260101-000000.html" 2> "$W/err"
  elapsed "$W/err" >> "$W/ref.txt"
done
ours=$(median < "$W/ours.txt")
ref=$(median < "$W/ref.txt")
size=$(stat -c %s "$W/ours/导航-20260101-000000.html")
echo "page: $size bytes, identical to python3's: $same"
echo "ours (bench_nav_export):  median ${ours} us over $RUNS runs"
echo "python3 reference:        median ${ref} us over $RUNS runs"
awk -v a="$ours" -v b="$ref" 'BEGIN { printf "ratio ours/python3: %.2f\n", a / b }'
