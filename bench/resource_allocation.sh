#!/usr/bin/env bash
# Port allocation (bin/bench_resource_allocation: the controller's resource
# actions, each allocation chosen and stored in one step) beside a python3
# reference (a set of the taken numbers, one ascending scan of the plan,
# append) on the same resources.json. Each side times its allocation calls
# inside its own process (no start-up, no file reading). Runs alternate
# between the sides; medians of RUNS runs; ratio = ours / python.
#
#   one:  one allocation in a 1-65535 plan whose namespace holds 10,000
#         ports (1..10000 taken, so the sequential scan walks past them;
#         the random one walks the whole range)
#   fill: 10,000 successive sequential allocations in an empty 1-65535 plan
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/bench_resource_allocation}
RUNS=${RUNS:-5}
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
PY=/usr/bin/python3

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/full/resources" "$W/empty/resources"

"$PY" - "$W" <<'PY'
import json, sys
w = sys.argv[1]
def inventory(ports):
    hosts = [{"id": f"host-{i}", "namespace": "prod", "name": f"h{i:02d}", "aliases": [], "note": "",
              "createdAt": "", "updatedAt": ""} for i in range(20)]
    return {
        "schemaVersion": 6,
        "namespaces": [{"id": "ns-prod", "name": "prod", "createdAt": "", "updatedAt": ""}],
        "hosts": hosts, "resources": [],
        "ports": [{"id": f"resource-port-{n}", "hostId": f"host-{n % 20}", "protocol": "TCP", "port": n, "label": "",
                   "resourceId": "", "softwareName": "", "planId": "plan-all", "allocationStrategy": "sequential",
                   "allocatedAt": "2026-03-01 09:00", "credentialReference": "", "note": ""} for n in ports],
        "portPlans": [{"id": "plan-all", "namespace": "prod", "name": "all", "startPort": 1, "endPort": 65535,
                       "protocol": "TCP", "note": "", "createdAt": "", "updatedAt": ""}],
        "redisDatabasePlans": [], "redisDatabaseUsages": [], "topologyPositions": {}}
json.dump(inventory(range(1, 10001)), open(f"{w}/full/resources/resources.json", "w"), indent=2)
json.dump(inventory([]), open(f"{w}/empty/resources/resources.json", "w"), indent=2)
PY

cat > "$W/ref.py" <<'PY'
import json, random, sys, time
path, plan_id, host_id, strategy, count = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
data = json.load(open(path, encoding="utf-8"))
hosts, ports, plans = data["hosts"], data["ports"], data["portPlans"]
out, seq = [], 0
t = time.perf_counter_ns()
for _ in range(count):
    plan = next(p for p in plans if p["id"] == plan_id)
    host = next(h for h in hosts if h["id"] == host_id)
    members = {h["id"] for h in hosts if h["namespace"] == plan["namespace"]}
    taken = {p["port"] for p in ports if p["hostId"] in members}
    if strategy == "random":
        free = [n for n in range(plan["startPort"], plan["endPort"] + 1) if n not in taken]
        number = free[random.randrange(len(free))] if free else None
    else:
        number = next((n for n in range(plan["startPort"], plan["endPort"] + 1) if n not in taken), None)
    if number is None:
        break
    seq += 1
    ports = ports + [{"id": f"resource-port-x{seq}", "hostId": host_id, "protocol": "TCP", "port": number,
                      "label": "", "resourceId": "", "softwareName": "", "planId": plan_id,
                      "allocationStrategy": strategy, "allocatedAt": "2026-03-01 09:00",
                      "credentialReference": "", "note": ""}]
    out.append(number)
elapsed = (time.perf_counter_ns() - t) // 1000
sys.stdout.write("".join(f"{n}\n" for n in out))
print(f"elapsed_us {elapsed}", file=sys.stderr)
PY

elapsed() { grep -o 'elapsed_us [0-9]*' "$1" | awk '{print $2}'; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

run_case() {
  local name=$1 file=$2 strategy=$3 count=$4
  : > "$W/ours.t"; : > "$W/ref.t"
  for ((i = 0; i < RUNS; i++)); do
    "$DRIVER" "$file" plan-all host-3 --strategy "$strategy" --count "$count" > "$W/ours.out" 2> "$W/ours.err"
    elapsed "$W/ours.err" >> "$W/ours.t"
    "$PY" "$W/ref.py" "$file" plan-all host-3 "$strategy" "$count" > "$W/ref.out" 2> "$W/ref.err"
    elapsed "$W/ref.err" >> "$W/ref.t"
  done
  local agree=yes
  if [ "$strategy" = sequential ]; then
    cmp -s "$W/ours.out" "$W/ref.out" || agree=NO
  else
    [ "$(wc -l < "$W/ours.out")" = "$(wc -l < "$W/ref.out")" ] || agree=NO
  fi
  local ours ref
  ours=$(median < "$W/ours.t")
  ref=$(median < "$W/ref.t")
  printf '%-28s ours %10s us   python %10s us   ratio %6s   first %s last %s   agree %s\n' \
    "$name" "$ours" "$ref" "$(awk -v a="$ours" -v b="$ref" 'BEGIN {printf "%.3f", a / b}')" \
    "$(head -1 "$W/ours.out")" "$(tail -1 "$W/ours.out")" "$agree"
}

echo "medians of $RUNS alternating runs; ratio = ours / python"
run_case "one, 10000 taken, sequential" "$W/full/resources/resources.json" sequential 1
run_case "one, 10000 taken, random" "$W/full/resources/resources.json" random 1
run_case "fill 10000, sequential" "$W/empty/resources/resources.json" sequential 10000
