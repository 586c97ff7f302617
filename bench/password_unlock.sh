#!/usr/bin/env bash
# Unlock of a 5,000-entry vault through the product's path (bin/bench_password_unlock:
# the unlock gate operation with its bcrypt check, the vault read and the
# reload, then the entries page's listing with health labels) beside
# `keepassxc-cli ls -R` and `keepassxc-cli export -f xml` of the same file
# (same KDF settings: Argon2d, 1 MiB, 2 passes). Every run is a new process
# on each side (cold with cold), the three alternate, medians of RUNS runs.
# Then a persist after a route change while unlocked as a ratio to one while
# locked (both write the index only; about 1 expected).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin}
RUNS=${RUNS:-7}
ENTRIES=${ENTRIES:-5000}
PW="bench master password"
DRIVER="$BIN/bench_password_unlock"
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" APPDATA=
mkdir -p "$HOME"

vault=$("$DRIVER" --make-root "$work/root" --entries "$ENTRIES")
now() { date +%s%N; }
: > "$work/ours.txt"; : > "$work/wall.txt"; : > "$work/ls.txt"; : > "$work/xml.txt"
for _ in $(seq "$RUNS"); do
  t0=$(now); "$DRIVER" "$work/root" >> "$work/ours.txt"; t1=$(now)
  echo $(( t1 - t0 )) >> "$work/wall.txt"
  t0=$(now); echo "$PW" | keepassxc-cli ls -q -R "$vault" > "$work/listing"; t1=$(now)
  echo $(( t1 - t0 )) >> "$work/ls.txt"
  t0=$(now); echo "$PW" | keepassxc-cli export -q -f xml "$vault" > "$work/export.xml"; t1=$(now)
  echo $(( t1 - t0 )) >> "$work/xml.txt"
done
listed=$(grep -v '/$' "$work/listing" | grep -vc '\[empty\]' || true)
persist=$("$DRIVER" --persist "$work/root" --runs "$RUNS")

python3 - "$work" "$listed" "$persist" <<'PY'
import statistics, sys
w, listed, persist = sys.argv[1], sys.argv[2], sys.argv[3]
def med(name): return statistics.median(int(x) for x in open(f"{w}/{name}")) / 1e6
ours = [dict(zip(l.split()[::2], map(float, l.split()[1::2]))) for l in open(f"{w}/ours.txt")]
unlock = statistics.median(o["unlock_ms"] for o in ours)
listing = statistics.median(o["listing_ms"] for o in ours)
total = statistics.median(o["total_ms"] for o in ours)
wall, ls, xml = med("wall.txt"), med("ls.txt"), med("xml.txt")
print(f"entries listed: ours {int(ours[0]['entries'])}, keepassxc-cli {listed}")
print(f"ours   unlock (bcrypt, read, reload)   {unlock:8.1f} ms")
print(f"ours   listing with health labels      {listing:8.1f} ms")
print(f"ours   unlock + listing                {total:8.1f} ms")
print(f"ours   process wall time               {wall:8.1f} ms")
print(f"keepassxc-cli ls -R (process)          {ls:8.1f} ms")
print(f"keepassxc-cli export -f xml (process)  {xml:8.1f} ms")
print(f"ratio ours process / ls -R:            {wall / ls:.2f}")
print(f"ratio ours process / export xml:       {wall / xml:.2f}")
print(persist)
PY
