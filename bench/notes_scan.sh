#!/usr/bin/env bash
# Scan of 10,000 notes (about 4 KB each, with sidecars, in 200 folders) beside
# the floor of listing the same tree with `find` and reading every file with
# `cat` into /dev/null. Both run warm on the same tree in one run; the last
# line gives the ratio of the scan to the floor.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin/bench_notes_scan_bench}
[ -x "$BIN" ] || ./scripts/build >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ROOT="$WORK/root"

# The same tree the benchmark generates for itself when run alone.
python3 - "$ROOT" <<'PY'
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

floor() { find "$ROOT/notes" -type f -print0 | xargs -0 cat > /dev/null; }
floor  # warm the cache
best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N); floor; end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "floor (find + cat, best of 5): ${best} ms"

ORVELLE_NOTES_BENCH_ROOT="$ROOT" "$BIN" --benchmark_format=console \
  --benchmark_out="$WORK/out.json" --benchmark_out_format=json
scan=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print([b for b in d['benchmarks'] if b['name'].startswith('BM_NotesScan/')][0]['real_time'])" "$WORK/out.json")
python3 -c "import sys; s=float(sys.argv[1]); f=float(sys.argv[2]); print('scan %.1f ms, floor %.1f ms, ratio %.2fx' % (s, f, s/max(f,1)))" "$scan" "$best"
