#!/usr/bin/env bash
# Scan of 10,000 notes (about 4 KB each, with sidecars, in 200 folders)
# beside a one-buffer reader of the same files (walks the notes folder and
# reads every file into one reused buffer, bench/notes_scan_driver.cpp).
# Each run is a process of its own; the two sides alternate, warm, on the
# same tree, the same number of runs; medians of wall and CPU time.
#   bench/notes_scan.sh [RUNS]     (default 9)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
DRIVER=${DRIVER:-build/bin/notes_scan_driver}
[ -x "$DRIVER" ] || ./scripts/build >/dev/null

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

"$DRIVER" read "$ROOT" >/dev/null  # warm the cache
"$DRIVER" scan "$ROOT" >/dev/null
read_wall=(); read_cpu=(); scan_wall=(); scan_cpu=()
for _ in $(seq 1 "$runs"); do
  read -r w c _ < <("$DRIVER" read "$ROOT"); read_wall+=("$w"); read_cpu+=("$c")
  read -r w c _ < <("$DRIVER" scan "$ROOT"); scan_wall+=("$w"); scan_cpu+=("$c")
done
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
rw=$(printf '%s\n' "${read_wall[@]}" | median); rc=$(printf '%s\n' "${read_cpu[@]}" | median)
sw=$(printf '%s\n' "${scan_wall[@]}" | median); sc=$(printf '%s\n' "${scan_cpu[@]}" | median)
echo "one-buffer reader, median of $runs: wall ${rw} ms, CPU ${rc} ms (wall runs: ${read_wall[*]})"
echo "notes scan, median of $runs:        wall ${sw} ms, CPU ${sc} ms (wall runs: ${scan_wall[*]})"
awk -v s="$sw" -v r="$rw" -v sc="$sc" -v rc="$rc" \
  'BEGIN { printf "ratio scan / one-buffer reader: wall %.2fx, CPU %.2fx\n", s / r, sc / rc }'
