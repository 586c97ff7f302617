#!/usr/bin/env bash
# First page of a 100-page PDF on screen in the notes PDF preview, beside
# `pdftoppm -f 1 -l 1 -r 96` rendering page 1 of the same file to an image
# (process start, parse, render, write). Both run warm on one file in one
# run; the last line gives the ratio of the preview to pdftoppm.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin/bench_pdf_first_page_bench}
[ -x "$BIN" ] || ./scripts/build >/dev/null
command -v pdftoppm >/dev/null || { echo "pdftoppm missing: run ./scripts/install-deps" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PDF="$WORK/hundred.pdf"

# The benchmark writes the 100-page file first, then measures.
ORVELLE_PDF_BENCH_FILE="$PDF" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BIN" --benchmark_format=console \
  --benchmark_out="$WORK/out.json" --benchmark_out_format=json
preview=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print([b for b in d['benchmarks'] if b['name'].startswith('BM_PdfFirstPageOnScreen')][0]['real_time'])" "$WORK/out.json")

reference() { pdftoppm -f 1 -l 1 -r 96 "$PDF" "$WORK/page"; }
reference  # warm the cache
best=""
for _ in $(seq 1 10); do
  start=$(date +%s%N); reference; end=$(date +%s%N)
  us=$(( (end - start) / 1000 ))
  if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
done
echo "pdftoppm -f 1 -l 1 -r 96 (best of 10): $(python3 -c "print('%.1f' % ($best/1000))") ms"
python3 -c "import sys; p=float(sys.argv[1]); r=float(sys.argv[2])/1000; print('preview %.1f ms, pdftoppm %.1f ms, ratio %.2fx' % (p, r, p/max(r,0.001)))" "$preview" "$best"
