#!/usr/bin/env bash
# The IT text tools' engines (bin/it_tools_driver) beside python3 and node on
# the same inputs: whether the outputs agree, and the engine time of each
# side (measured inside each process around the work itself, without process
# start or file reading). Runs alternate between the two sides; medians of
# RUNS runs. Ratio = ours / reference.
#
# Goals: cron "0 0 31 2 *" (527,041 candidates) under 100 ms and below 1/10
# of the python minute walk; the catastrophic regex stops at its bound while
# node is killed after 10 s; regex listings agree with node's.
#
# Section "json20": a 20 MB JSON document (an array of 68,000 records) pretty
# printed by our driver (`json FILE`: the card's route, text in, text out)
# beside `jq .`, both as whole processes writing a file, warm (input in the
# page cache) and cold (input dropped from it before every run); and our
# engine alone (first call in a process, and the median of 4 more) beside
# jq's whole process less jq's own start-up (jq on "0"). The outputs agree
# when jq reads ours back to its own text. Goal: ratio <= 1.
# SECTIONS picks parts (default "tools json20").
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/it_tools_driver}
RUNS=${RUNS:-5}
TZ_NAME=${TZ_NAME:-Europe/Berlin}
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
PY=/usr/bin/python3
SECTIONS=${SECTIONS:-tools json20}
JSON_RUNS=${JSON_RUNS:-5}
has() { [[ " $SECTIONS " == *" $1 "* ]]; }

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

# --- inputs ---------------------------------------------------------------
"$PY" - "$W" <<'PY'
import json, random, sys
w = sys.argv[1]
random.seed(7)
def rtext(n):
    pool = 'abcXYZ019 -_.!~*\'()#$&+,/:;=?@%"\\\t\néü中文€😀'
    return ''.join(random.choice(pool) for _ in range(n))
def rvalue(d):
    k = random.randint(0, 6 if d > 0 else 4)
    if k == 0: return random.randint(-10**12, 10**12)
    if k == 1: return round(random.uniform(-1e6, 1e6), random.randint(0, 6))
    if k == 2: return rtext(random.randint(0, 20))
    if k == 3: return random.choice([True, False, None])
    if k == 4: return rtext(5)
    if k == 5: return [rvalue(d - 1) for _ in range(random.randint(0, 6))]
    return {rtext(6): rvalue(d - 1) for _ in range(random.randint(0, 6))}
doc = [rvalue(5) for _ in range(3000)]
open(f'{w}/doc.json', 'w').write(json.dumps(doc, ensure_ascii=False, separators=(',', ':')))
open(f'{w}/text.txt', 'w').write(rtext(200000))
open(f'{w}/big.txt', 'w').write(rtext(1000000))
lines = []
for i in range(20000):
    lines.append(random.choice(['2026-04-11', '2026-04-11 09:30:45', '2026-04-11T11:20:30', 'no date here', 'id 20260411']))
open(f'{w}/sample.txt', 'w').write('\n'.join(lines))
open(f'{w}/pattern.txt', 'w').write(r'\b\d{4}-\d{2}-\d{2}(?:[ T]\d{2}:\d{2}:\d{2})?\b')
open(f'{w}/loop_pattern.txt', 'w').write(r'(?:(\d+)|([a-z]+)|[ :T-])+')
open(f'{w}/line_pattern.txt', 'w').write(r'.+')
prices = ' '.join(f'${random.randint(0, 99999)}.{random.randint(0, 99):02d}' for _ in range(20000))
open(f'{w}/prices.txt', 'w').write(prices)
open(f'{w}/behind_pattern.txt', 'w').write(r'(?<=\$\d+\.)\d\d')
open(f'{w}/cat_pattern.txt', 'w').write('(a|aa)+$')
open(f'{w}/cat_sample.txt', 'w').write('a' * 40 + 'b')
open(f'{w}/header.json', 'w').write('{\n  "alg": "HS256",\n  "typ": "JWT"\n}')
open(f'{w}/payload.json', 'w').write('{\n  "sub": "demo-user",\n  "iat": 1776000000\n}')
open(f'{w}/secret.txt', 'w').write(' ')
open(f'{w}/password.txt', 'w').write('correct horse battery')
open(f'{w}/time.txt', 'w').write('2026-04-13T07:30:45.123456Z')
open(f'{w}/cron_never.txt', 'w').write('0 0 31 2 *')
open(f'{w}/cron_work.txt', 'w').write('*/15 9-18 * * 1-5')
PY
NOW_US=1776065445123456

# --- reference programs ----------------------------------------------------
cat > "$W/ref.py" <<'PY'
import base64, hashlib, json, sys, time
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo
cmd, args = sys.argv[1], sys.argv[2:]
read = lambda p: open(p, encoding='utf-8', newline='').read()
def out(text, started):
    elapsed = (time.perf_counter_ns() - started) // 1000
    sys.stdout.write(text)
    print(f'elapsed_us {elapsed}', file=sys.stderr)
if cmd == 'json':
    s = read(args[0]); t = time.perf_counter_ns()
    out(json.dumps(json.loads(s), indent=2, ensure_ascii=False), t)
elif cmd == 'query':
    from urllib.parse import quote_plus
    s = read(args[0]); t = time.perf_counter_ns()
    out(quote_plus(s, safe='-._~'), t)
elif cmd == 'base64':
    s = read(args[0]); t = time.perf_counter_ns()
    out(base64.b64encode(s.encode()).decode(), t)
elif cmd == 'unbase64':
    s = read(args[0]); t = time.perf_counter_ns()
    out(base64.b64decode(s, validate=True).decode('utf-8'), t)
elif cmd == 'sha256':
    s = read(args[0]); t = time.perf_counter_ns()
    out(hashlib.sha256(s.encode()).hexdigest(), t)
elif cmd == 'jwt':
    import jwt
    h, p, k = (read(a) for a in args)
    t = time.perf_counter_ns()
    out(jwt.encode(json.loads(p), k, algorithm='HS256', headers=json.loads(h)), t)
elif cmd == 'bcrypt':
    import bcrypt
    s = read(args[0]); t = time.perf_counter_ns()
    out(bcrypt.hashpw(s.encode(), bcrypt.gensalt(10)).decode(), t)
elif cmd == 'time':
    tz = ZoneInfo(args[1])
    s = read(args[0]); t = time.perf_counter_ns()
    u = datetime.fromisoformat(s.replace('Z', '+00:00'))
    us = (u - datetime(1970, 1, 1, tzinfo=timezone.utc)) // timedelta(microseconds=1)
    l = u.astimezone(tz)
    dt = lambda d: f'{d.year:04d}-{d.month:02d}-{d.day:02d} {d.hour:02d}:{d.minute:02d}:{d.second:02d}'
    iso = lambda d: (f'{d.year:04d}-{d.month:02d}-{d.day:02d}T{d.hour:02d}:{d.minute:02d}:{d.second:02d}.{d.microsecond // 1000:03d}'
                     + (f'{d.microsecond % 1000:03d}' if d.microsecond % 1000 else ''))
    ms = us // 1000
    secs = ms // 1000 if ms >= 0 else -((-ms) // 1000)
    out('\n'.join(['本地时间：' + dt(l), 'UTC 时间：' + dt(u), '本地 ISO：' + iso(l), 'UTC ISO：' + iso(u) + 'Z',
                   '日志格式：' + dt(l).replace('-', '/'), '日期：' + dt(l)[:10], '时间：' + dt(l)[11:],
                   f'Unix 秒（10位）：{secs}', f'Unix 毫秒（13位）：{ms}']), t)
elif cmd == 'cron':
    # A plain minute walk over 366 days in local time (numbers, ranges,
    # steps and lists; the OR rule when neither day field is "*").
    expr, now, tz = read(args[0]).split(), int(args[1]), ZoneInfo(args[2])
    t0 = time.perf_counter_ns()
    def field(s, lo, hi, sunday=False):
        if s in ('*', '?'): return set(range(lo, 7 if sunday else hi + 1))
        vals = set()
        for piece in s.split(','):
            step, slash = 1, '/' in piece
            if slash: piece, step = piece.split('/'); step = int(step)
            if piece == '*': a, b = lo, hi
            elif '-' in piece: a, b = map(int, piece.split('-'))
            else: a = int(piece); b = hi if slash else a
            vals.update(0 if sunday and v == 7 else v for v in range(a, b + 1, step))
        return vals
    mi, ho, dom, mo, dow = field(expr[0], 0, 59), field(expr[1], 0, 23), field(expr[2], 1, 31), field(expr[3], 1, 12), field(expr[4], 0, 7, True)
    domw, doww = expr[2] in ('*', '?'), expr[4] in ('*', '?')
    local = datetime.fromtimestamp(now / 1e6, tz)
    t = now // 1000000 - local.second + 60
    end, found = t + 31622400, []
    while t <= end and len(found) < 5:
        d = datetime.fromtimestamp(t, tz)
        if d.minute in mi and d.hour in ho and d.month in mo:
            dm, dw = d.day in dom, d.isoweekday() % 7 in dow
            if (dm and dw) if (domw and doww) else dw if domw else dm if doww else (dm or dw):
                found.append(f'{d.year}-{d.month:02d}-{d.day:02d} {d.hour:02d}:{d.minute:02d}')
        t += 60
    lines = [f'{i + 1}. {x}' for i, x in enumerate(found)] or ['- 接下来 366 天内没有匹配到执行时间']
    out('\n'.join(lines), t0)
PY

cat > "$W/ref.js" <<'JS'
const fs = require('fs');
const [cmd, ...args] = process.argv.slice(2);
const read = p => fs.readFileSync(p, 'utf8');
const out = (text, started) => {
  const us = Number((process.hrtime.bigint() - started) / 1000n);
  process.stdout.write(text);
  process.stderr.write(`elapsed_us ${us}\n`);
};
if (cmd === 'component') {
  const s = read(args[0]); const t = process.hrtime.bigint();
  out(encodeURIComponent(s), t);
} else if (cmd === 'full') {
  const s = read(args[0]); const t = process.hrtime.bigint();
  out(encodeURI(s), t);
} else if (cmd === 'regex') {
  const p = read(args[0]), s = read(args[1]); const t = process.hrtime.bigint();
  const ms = [...s.matchAll(new RegExp(p, 'g'))];
  const lines = ['命中数：' + ms.length];
  ms.forEach((m, i) => {
    lines.push('#' + (i + 1) + ' [' + m.index + ', ' + (m.index + m[0].length) + ') ' + m[0]);
    for (let j = 1; j < m.length; j++) lines.push('  分组 ' + j + '：' + (m[j] === undefined ? '' : m[j]));
  });
  out(lines.join('\n').trimEnd(), t);
}
JS

if has tools; then
# --- measuring ---------------------------------------------------------------
RESULTS="$W/results.txt"
: > "$RESULTS"

# elapsed_us of one run; the output lands in $2.
elapsed_of() { grep -o 'elapsed_us [0-9]*' "$1" | awk '{print $2}'; }

# compare NAME "driver args" "reference command" [filter]: RUNS alternating
# runs; agreement of the last outputs; medians.
compare() {
  local name=$1 ours_args=$2 ref_cmd=$3 filter=${4:-cat}
  local ours_times="" ref_times=""
  for _ in $(seq "$RUNS"); do
    # shellcheck disable=SC2086
    "$DRIVER" $ours_args > "$W/ours.out" 2> "$W/ours.err" || true
    ours_times="$ours_times $(elapsed_of "$W/ours.err")"
    bash -c "$ref_cmd" > "$W/ref.out" 2> "$W/ref.err" || true
    ref_times="$ref_times $(elapsed_of "$W/ref.err")"
  done
  local agree=no
  if cmp -s <($filter < "$W/ours.out") <($filter < "$W/ref.out"); then agree=yes; fi
  echo "$name|$agree|$ours_times|$ref_times" >> "$RESULTS"
}

cron_tail() { grep -E '^([0-9]+\. |- )' || true; }
token_only() { grep -oE 'eyJ[^[:space:]]*' || true; }

compare "json pretty (1 MB)" "json $W/doc.json" "$PY $W/ref.py json $W/doc.json"
compare "url component (200k chars)" "url --mode component $W/text.txt" "node $W/ref.js component $W/text.txt"
compare "url full (200k chars)" "url --mode full $W/text.txt" "node $W/ref.js full $W/text.txt"
compare "url query (200k chars)" "url --mode query $W/text.txt" "$PY $W/ref.py query $W/text.txt"
compare "base64 encode (1M chars)" "base64 $W/big.txt" "$PY $W/ref.py base64 $W/big.txt"
"$DRIVER" base64 "$W/big.txt" > "$W/big.b64" 2>/dev/null
compare "base64 decode (1M chars)" "base64 --decode $W/big.b64" "$PY $W/ref.py unbase64 $W/big.b64"
compare "sha256 (1M chars)" "digest --mode sha256 $W/big.txt" "$PY $W/ref.py sha256 $W/big.txt"
compare "regex listing (20k lines)" "regex $W/pattern.txt $W/sample.txt" "node $W/ref.js regex $W/pattern.txt $W/sample.txt"
compare "regex groups in a loop (20k lines)" "regex $W/loop_pattern.txt $W/sample.txt" \
  "node $W/ref.js regex $W/loop_pattern.txt $W/sample.txt"
compare "regex .+ (20k lines)" "regex $W/line_pattern.txt $W/sample.txt" "node $W/ref.js regex $W/line_pattern.txt $W/sample.txt"
compare "regex look-behind (20k prices)" "regex $W/behind_pattern.txt $W/prices.txt" \
  "node $W/ref.js regex $W/behind_pattern.txt $W/prices.txt"
compare "jwt HS256 generate" "jwt --generate $W/header.json $W/payload.json $W/secret.txt" \
  "$PY $W/ref.py jwt $W/header.json $W/payload.json $W/secret.txt" token_only
compare "time (µs, $TZ_NAME)" "time --tz $TZ_NAME $W/time.txt" "$PY $W/ref.py time $W/time.txt $TZ_NAME"
compare "cron */15 9-18 * * 1-5" "cron --tz $TZ_NAME --now $NOW_US $W/cron_work.txt" \
  "$PY $W/ref.py cron $W/cron_work.txt $NOW_US $TZ_NAME" cron_tail
compare "cron 0 0 31 2 * (527,041 minutes)" "cron --tz $TZ_NAME --now $NOW_US $W/cron_never.txt" \
  "$PY $W/ref.py cron $W/cron_never.txt $NOW_US $TZ_NAME" cron_tail
# bcrypt salts differ: each side checks the other's hash instead.
compare "bcrypt cost 10 hash" "bcrypt --cost 10 $W/password.txt" "$PY $W/ref.py bcrypt $W/password.txt" "wc -c"
"$DRIVER" bcrypt --cost 10 "$W/password.txt" > "$W/ours.hash" 2>/dev/null
"$PY" $W/ref.py bcrypt "$W/password.txt" > "$W/py.hash" 2>/dev/null
bcrypt_cross=$("$PY" -c "import bcrypt,sys; print(bcrypt.checkpw(open(sys.argv[1]).read().encode(), open(sys.argv[2]).read().encode()))" "$W/password.txt" "$W/ours.hash")
ours_check=$("$DRIVER" bcrypt --verify "$W/py.hash" "$W/password.txt" 2>/dev/null | head -1)

# The catastrophic pattern: ours stops at its bound, node runs until killed.
"$DRIVER" regex "$W/cat_pattern.txt" "$W/cat_sample.txt" > /dev/null 2> "$W/cat.err" || true
cat_us=$(elapsed_of "$W/cat.err")
cat_error=$(sed -n 's/^error: //p' "$W/cat.err")
node_start=$(date +%s%N)
node_status=0
timeout 10 node "$W/ref.js" regex "$W/cat_pattern.txt" "$W/cat_sample.txt" > /dev/null 2>&1 || node_status=$?
node_ms=$(( ($(date +%s%N) - node_start) / 1000000 ))

# --- report -------------------------------------------------------------------
"$PY" - "$RESULTS" <<'PY'
import statistics, sys
print(f"{'workload':40} {'agree':5} {'ours µs':>10} {'ref µs':>10} {'ratio':>7}")
for line in open(sys.argv[1], encoding='utf-8'):
    name, agree, ours, ref = line.rstrip('\n').split('|')
    o = statistics.median(int(x) for x in ours.split())
    r = statistics.median(int(x) for x in ref.split())
    print(f"{name:40} {agree:5} {o:>10.0f} {r:>10.0f} {o / max(r, 1):>7.3f}")
PY
echo "bcrypt: python checks our hash: $bcrypt_cross; we check python's hash: $ours_check"
echo "catastrophic (a|aa)+\$ on 40 a + b: ours stopped after ${cat_us} µs with \"$cat_error\";" \
  "node $( [ "$node_status" = 124 ] && echo "killed after ${node_ms} ms (timeout 10 s)" || echo "ended with status $node_status after ${node_ms} ms")"
fi

# --- 20 MB JSON beside jq --------------------------------------------------------
if has json20; then
  "$PY" - "$W/big.json" <<'PY'
import json, random, sys
random.seed(11)
words = ['alpha', 'beta', 'gamma', 'delta', '订单', '客户', '状态', 'é', 'naïve', 'emoji😀', 'path/to/x', 'quote"d', 'tab\t', 'line\nbreak']
def record(i):
    return {"id": i, "uuid": "%08x-%04x-%04x" % (random.getrandbits(32), random.getrandbits(16), random.getrandbits(16)),
            "name": " ".join(random.choice(words) for _ in range(random.randint(1, 5))),
            "active": random.random() < 0.5, "score": round(random.uniform(-1000, 1000), random.randint(0, 6)),
            "ratio": random.random(), "count": random.randint(-10**9, 10**12), "tags": [random.choice(words) for _ in range(random.randint(0, 4))],
            "address": {"city": random.choice(words), "zip": str(random.randint(10000, 99999)), "geo": [random.uniform(-90, 90), random.uniform(-180, 180)]},
            "parent": None if random.random() < 0.7 else random.randint(0, i + 1), "notes": "" if random.random() < 0.5 else "x" * random.randint(1, 60)}
records, size = [], 0
while size < 20 * 1024 * 1024:
    r = record(len(records)); size += len(json.dumps(r, ensure_ascii=False, separators=(',', ':')).encode()) + 1; records.append(r)
open(sys.argv[1], 'w').write(json.dumps(records, ensure_ascii=False, separators=(',', ':')))
PY
  evict() {
    sync "$1"
    "$PY" -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' "$1"
  }
  elapsed_of() { grep -o 'elapsed_us [0-9]*' "$1" | awk '{print $2}'; }
  now_ns() { date +%s%N; }
  median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
  echo 0 > "$W/zero.json"
  for mode in warm cold; do
    ours=(); engine=(); ref=(); start=()
    for _ in $(seq "$JSON_RUNS"); do
      [ "$mode" = cold ] && evict "$W/big.json"
      t=$(now_ns); "$DRIVER" json "$W/big.json" > "$W/ours.json" 2> "$W/j.err"; ours+=($(( $(now_ns) - t )))
      engine+=($(( $(elapsed_of "$W/j.err") * 1000 )))
      [ "$mode" = cold ] && evict "$W/big.json"
      t=$(now_ns); jq . "$W/big.json" > "$W/jq.json"; ref+=($(( $(now_ns) - t )))
      t=$(now_ns); jq . "$W/zero.json" > /dev/null; start+=($(( $(now_ns) - t )))
    done
    o=$(printf '%s\n' "${ours[@]}" | median); e=$(printf '%s\n' "${engine[@]}" | median)
    r=$(printf '%s\n' "${ref[@]}" | median); z=$(printf '%s\n' "${start[@]}" | median)
    awk -v o="$o" -v e="$e" -v r="$r" -v z="$z" -v m="$mode" -v mb="$(( $(stat -c %s "$W/big.json") / 1048576 ))" 'BEGIN {
      printf "json %d MB pretty %s: ours %.0f ms (engine %.0f ms), jq . %.0f ms (less its start-up %.0f ms); ratio %.2f, engine %.2f (goal <= 1)\n",
             mb, m, o/1e6, e/1e6, r/1e6, (r-z)/1e6, o/r, e/(r-z) }'
  done
  "$DRIVER" json --repeat 5 "$W/big.json" > /dev/null 2> "$W/j.err" || true
  warm=$(grep -o 'warm_us [0-9]*' "$W/j.err" | awk '{print $2}' || true)
  [ -n "$warm" ] && warm="$(( warm / 1000 )) ms" || warm=n/a
  echo "json engine in one process: first $(( $(elapsed_of "$W/j.err") / 1000 )) ms, warm median $warm"
  jq . "$W/ours.json" | cmp -s - "$W/jq.json" && echo "json outputs agree (jq reads ours back to its own text)" || echo "json outputs DIFFER"
fi
