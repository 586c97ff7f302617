#!/usr/bin/env bash
# Search over 10,000 notes (about 4 KB each, in 200 folders): a keystroke in
# the explorer's search field to the painted result list, beside
# `grep -rli` for the same text over the same files (warm page cache, median
# of 5). Three keystrokes: the first search of a new pane typed at once
# (its search index is still being built off the UI thread: the keystroke
# waits for the rest), the first search once that build ended (a search a
# moment after the load), both medians of 5, and a later one (warm).
# Each line also gives the number of hits beside the number of files grep
# finds (the console's stddev and cv rows show the spread of that count,
# which is 0, not a count).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin/bench_notes_search_bench}
[ -x "$BIN" ] || ./scripts/build >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ROOT="$WORK/root"

# The same tree the benchmark generates for itself when run alone.
python3 - "$ROOT" <<'PY'
import os, sys
root = sys.argv[1]
for f in range(200):
    os.makedirs(os.path.join(root, "notes", "目录%03d" % f), exist_ok=True)
for n in range(10000):
    body = ""
    while len(body.encode()) < 3900:
        body += "第%d篇笔记的正文，记录进度与想法。" % n
    text = ('{\n  "format": "blocks_v1",\n  "version": 1,\n  "blocks": [\n    {\n      "id": "b1",\n'
            '      "type": "paragraph",\n      "delta": [\n        {\n          "insert": "%s\\n"\n        }\n'
            '      ]\n    }\n  ]\n}') % body
    open(os.path.join(root, "notes", "目录%03d" % (n % 200), "笔记%d.note" % n), "w").write(text)
PY

median_of_5() {
  local times=()
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N); "$@" > /dev/null || true; end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
}
grep -rli "第9999篇" "$ROOT/notes" > /dev/null || true  # warm the cache
rare=$(median_of_5 grep -rli "第9999篇" "$ROOT/notes")
every=$(median_of_5 grep -rli "进度" "$ROOT/notes")
rare_files=$(grep -rli "第9999篇" "$ROOT/notes" | wc -l)
every_files=$(grep -rli "进度" "$ROOT/notes" | wc -l)
echo "grep -rli 第9999篇 (median of 5): $(( rare / 1000 )).$(( rare % 1000 / 100 )) ms"
echo "grep -rli 进度 (median of 5): $(( every / 1000 )).$(( every % 1000 / 100 )) ms"

ORVELLE_NOTES_BENCH_ROOT="$ROOT" QT_QPA_PLATFORM=offscreen "$BIN" --benchmark_format=console \
  --benchmark_out="$WORK/out.json" --benchmark_out_format=json
python3 - "$WORK/out.json" "$rare" "$every" "$rare_files" "$every_files" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
t = {b['name']: b['real_time'] for b in d['benchmarks']}
hits = {b['name']: int(b.get('hits', -1)) for b in d['benchmarks']}
g = {'rare': int(sys.argv[2]) / 1000.0, 'every_note': int(sys.argv[3]) / 1000.0}
files = {'rare': int(sys.argv[4]), 'every_note': int(sys.argv[5])}
for name in ('rare', 'every_note'):
    median = lambda prefix: [v for k, v in t.items() if k.startswith(prefix % name) and k.endswith('_median')][0]
    cold = median('BM_SearchFirstKeystroke/%s/')
    indexed = median('BM_SearchFirstKeystrokeIndexed/%s/')
    warm = t['BM_SearchKeystroke/%s/real_time' % name]
    r = lambda x: x / max(g[name], 0.001)
    print('%s: grep %.1f ms; first keystroke at once %.1f ms (%.2fx); first keystroke after the background index %.1f ms (%.2fx); warm keystroke %.1f ms (%.2fx)'
          % (name, g[name], cold, r(cold), indexed, r(indexed), warm, r(warm)))
    found = hits['BM_SearchKeystroke/%s/real_time' % name]
    print('%s: %d hits; grep finds %d files%s' % (name, found, files[name], '' if found == files[name] else '  <-- differs'))
PY
