#!/usr/bin/env bash
# First page of a 100-page PDF on screen in the notes PDF preview, beside
# `pdftoppm -f 1 -l 1 -r 96` rendering page 1 of the same file to an image.
#   bench/pdf_first_page.sh [RUNS]   (default 15)
# Cold with cold, alternating, a fresh process on both sides every run:
#   - pdftoppm: the whole process (start, parse, render, write);
#   - the preview as the first PDF of a process whose ordinary widgets are
#     already up (as in a session), from its construction to page 1
#     painted (the program's own start is bench/startup.sh's).
# Warm with warm: one process opens the preview RUNS times after a first
# one, beside the bare engine loading the file and rendering page 1 at
# 96 dpi in a warm process. Medians throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
BIN=${BIN:-build/bin/bench_pdf_first_page}
[ -x "$BIN" ] || { echo "build first ($BIN missing)" >&2; exit 1; }
command -v pdftoppm >/dev/null || { echo "pdftoppm missing: run ./scripts/install-deps" >&2; exit 1; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PDF="$WORK/hundred.pdf"
"$BIN" write "$PDF"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ms_of() { local start end; start=$(date +%s%N); "$@" >/dev/null; end=$(date +%s%N); awk -v n=$((end - start)) 'BEGIN { printf "%.2f\n", n / 1e6 }'; }

# One untimed round so every side starts with the files in the page cache.
pdftoppm -f 1 -l 1 -r 96 "$PDF" "$WORK/page" && "$BIN" cold "$PDF" >/dev/null

ref=(); cold=()
for _ in $(seq 1 "$runs"); do
  ref+=("$(ms_of pdftoppm -f 1 -l 1 -r 96 "$PDF" "$WORK/page")")
  cold+=("$("$BIN" cold "$PDF")")
done
mapfile -t warm < <("$BIN" warm "$PDF" "$runs")
mapfile -t engine < <("$BIN" engine "$PDF" "$runs")

r=$(printf '%s\n' "${ref[@]}" | median)
c=$(printf '%s\n' "${cold[@]}" | median)
w=$(printf '%s\n' "${warm[@]}" | median)
e=$(printf '%s\n' "${engine[@]}" | median)
echo "cold: pdftoppm process, median of $runs:                 $r ms (runs: ${ref[*]})"
echo "cold: preview, first PDF of a process, median of $runs:  $c ms (runs: ${cold[*]})"
echo "warm: preview, median of $runs:                          $w ms (runs: ${warm[*]})"
echo "warm: bare engine load + page 1 at 96 dpi, median of $runs: $e ms (runs: ${engine[*]})"
awk -v a="$c" -v b="$r" 'BEGIN { printf "ratio cold preview / pdftoppm: %.2fx\n", a / b }'
awk -v a="$w" -v b="$e" 'BEGIN { printf "ratio warm preview / warm engine: %.2fx\n", a / b }'
awk -v a="$w" -v b="$r" 'BEGIN { printf "ratio warm preview / pdftoppm: %.2fx\n", a / b }'
