#!/usr/bin/env bash
# Side by side: our open and open+save of a 500-entry vault (bench_kdbx)
# and `keepassxc-cli ls -R` on the same file, same KDF settings (Argon2d,
# 1 MiB, 2 passes). keepassxc-cli's figure includes its process start, so it
# is also timed on an empty vault with the same settings.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin}
RUNS=${RUNS:-10}
PW="bench master password"
# The benchmark program is bin/bench_kdbx, or bin/bench_kdbx_bench where the
# bench CMake keeps the whole file name.
EXE="$BIN/bench_kdbx"
[ -x "$EXE" ] || EXE="$BIN/bench_kdbx_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$EXE" --write-vault="$work/vault.kdbx"
"$EXE" --write-vault="$work/empty.kdbx" --entries=0
"$EXE" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true > "$work/ours.json"

# Mean wall time in nanoseconds of RUNS runs of `keepassxc-cli ls -R FILE`.
time_ls() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$RUNS"); do
    echo "$PW" | keepassxc-cli ls -q -R "$1" > "$work/ls.txt"
  done
  end=$(date +%s%N)
  echo $(( (end - start) / RUNS ))
}
empty_ns=$(time_ls "$work/empty.kdbx")
full_ns=$(time_ls "$work/vault.kdbx")
entries=$(grep -v '/$' "$work/ls.txt" | grep -vc '\[empty\]' || true)

python3 - "$work/ours.json" "$full_ns" "$empty_ns" "$entries" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
ms = {b["run_name"]: b["real_time"] for b in data["benchmarks"] if b.get("aggregate_name") == "median"}
kx = int(sys.argv[2]) / 1e6
kx_empty = int(sys.argv[3]) / 1e6
print(f"entries listed by keepassxc-cli: {sys.argv[4]}")
print(f"ours   open                    {ms['BM_KdbxOpen500']:8.2f} ms")
print(f"ours   save                    {ms['BM_KdbxSave500']:8.2f} ms")
print(f"ours   open + save             {ms['BM_KdbxOpenAndSave500']:8.2f} ms")
print(f"keepassxc-cli ls -R            {kx:8.2f} ms (process start included)")
print(f"keepassxc-cli ls -R, empty     {kx_empty:8.2f} ms (process start and KDF only)")
print(f"ratio open / keepassxc-cli ls:              {ms['BM_KdbxOpen500'] / kx:.2f}")
print(f"ratio open+save / keepassxc-cli ls:         {ms['BM_KdbxOpenAndSave500'] / kx:.2f}")
if kx > kx_empty:
    print(f"ratio open / (keepassxc-cli ls - empty):    {ms['BM_KdbxOpen500'] / (kx - kx_empty):.2f}")
PY
