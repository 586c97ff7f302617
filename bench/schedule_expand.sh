#!/usr/bin/env bash
# The schedule's recurrence engine (bin/schedule_expand) beside python3 with
# dateutil's rrule on the same repeating events: whether the generated
# occurrences (id, date, reminder) agree in two time zones whose clocks
# change during the year (Europe/Berlin at 02:00, America/Santiago at
# midnight), and the engine time of each side (measured inside each process
# around the expansion only). Runs alternate between the two sides; medians
# of RUNS runs. Ratio = ours / dateutil.
#
# The reference keeps a reminder's wall-clock time and its distance in
# calendar days from the event, and resolves a wall time that a spring
# change skips the way the zone does (forward by the gap).
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/schedule_expand}
RUNS=${RUNS:-5}
RANGE_START=${RANGE_START:-2025-01-01}
RANGE_END=${RANGE_END:-2025-12-31}
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
PY=/usr/bin/python3
"$PY" -c 'import dateutil.rrule' 2>/dev/null || { echo "python3-dateutil is missing (scripts/install-deps)"; exit 1; }

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

# --- inputs: 120 masters, daily and weekly, with reminders around the
# changes (the same instant, 15 minutes before, the evening before, a time
# that a change skips) and some with an end -------------------------------
"$PY" - "$W" <<'PY'
import json, random, sys, datetime as dt
w = sys.argv[1]
random.seed(11)
events = []
times = ['00:00', '00:30', '02:30', '09:00', '23:30', '12:15']
for i in range(120):
    date = dt.date(2025, 1, 1) + dt.timedelta(days=random.randint(0, 300))
    time = random.choice(times)
    start = dt.datetime.combine(date, dt.time.fromisoformat(time))
    kind = i % 4
    if kind == 0:
        reminder = start
    elif kind == 1:
        reminder = start - dt.timedelta(minutes=15)
    elif kind == 2:
        reminder = dt.datetime.combine(date - dt.timedelta(days=1), dt.time(20, 0))
    else:
        reminder = dt.datetime.combine(date, dt.time(2, 30))
    until = ''
    if i % 5 == 0:
        until = (date + dt.timedelta(days=random.randint(3, 120))).isoformat()
    eid = f'event-{1735689600000000 + i}'
    events.append({
        'id': eid, 'seriesId': eid, 'linkedTaskId': '', 'reminderAt': reminder.strftime('%Y-%m-%dT%H:%M:%S.000'),
        'reminderNotifiedAt': '', 'date': date.isoformat(), 'time': time, 'endDate': date.isoformat(), 'endTime': '',
        'repeat': 'daily' if i % 2 == 0 else 'weekly', 'repeatUntil': until, 'generated': False, 'cancelled': False,
        'recurrenceException': False, 'title': f'例会 {i}', 'type': '待办', 'owner': '', 'done': False,
        'autoCompleteWhenPastEnd': False, 'description': '', 'allDay': False,
        'createdAt': date.isoformat() + ' 08:00', 'updatedAt': date.isoformat() + ' 08:00'})
open(f'{w}/events.json', 'w').write(json.dumps(events, ensure_ascii=False, indent=2))
PY

cat > "$W/reference.py" <<'PY'
import json, sys, time, datetime as dt
from zoneinfo import ZoneInfo
from dateutil import rrule

events_file, start_text, end_text, zone_name, out_file = sys.argv[1:6]
zone = ZoneInfo(zone_name)
events = json.load(open(events_file))
range_start = dt.date.fromisoformat(start_text)
range_end = dt.date.fromisoformat(end_text)

def wall(text):
    return dt.datetime.strptime(text[:19], '%Y-%m-%dT%H:%M:%S')

began = time.perf_counter()
rows = []
for e in events:
    if e['generated'] or e['repeat'] not in ('daily', 'weekly'):
        continue
    freq = rrule.DAILY if e['repeat'] == 'daily' else rrule.WEEKLY
    first = dt.date.fromisoformat(e['date'])
    last = range_end
    if e['repeatUntil']:
        last = min(last, dt.date.fromisoformat(e['repeatUntil']))
    if last < first:
        continue
    days = rrule.rrule(freq, dtstart=dt.datetime.combine(first, dt.time()), until=dt.datetime.combine(last, dt.time()))
    reminder = wall(e['reminderAt']).replace(tzinfo=zone)
    reminders = rrule.rrule(freq, dtstart=reminder)
    key = e['seriesId'] or e['id']
    for n, (day, at) in enumerate(zip(days, reminders)):
        if n == 0 or day.date() < range_start:
            continue
        # A wall time the zone skips moves forward by the gap.
        resolved = at.astimezone(dt.timezone.utc).astimezone(zone)
        rows.append((f'{key}-r{n}', day.date().isoformat(), resolved.strftime('%Y-%m-%dT%H:%M:%S.000')))
rows.sort()
elapsed = int((time.perf_counter() - began) * 1e6)
with open(out_file, 'w') as out:
    for row in rows:
        out.write('\t'.join(row) + '\n')
print(f'elapsed_us {elapsed}', file=sys.stderr)
PY

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }

printf '%-18s %9s %12s %12s %7s  %s\n' zone occurrences ours_us dateutil_us ratio agree
for zone in Europe/Berlin America/Santiago; do
  : > "$W/ours.times"
  : > "$W/ref.times"
  for ((i = 0; i < RUNS; i++)); do
    TZ=$zone "$DRIVER" "$RANGE_START" "$RANGE_END" "$W/events.json" > "$W/ours.out" 2> "$W/ours.err"
    grep -o 'elapsed_us [0-9]*' "$W/ours.err" | awk '{print $2}' >> "$W/ours.times"
    "$PY" "$W/reference.py" "$W/events.json" "$RANGE_START" "$RANGE_END" "$zone" "$W/ref.out" 2> "$W/ref.err"
    grep -o 'elapsed_us [0-9]*' "$W/ref.err" | awk '{print $2}' >> "$W/ref.times"
  done
  LC_ALL=C sort "$W/ours.out" > "$W/ours.sorted"
  LC_ALL=C sort "$W/ref.out" > "$W/ref.sorted"
  if cmp -s "$W/ours.sorted" "$W/ref.sorted"; then agree=yes; else agree=NO; fi
  ours=$(median < "$W/ours.times")
  ref=$(median < "$W/ref.times")
  ratio=$(awk -v a="$ours" -v b="$ref" 'BEGIN {printf "%.2f", a / b}')
  printf '%-18s %9s %12s %12s %7s  %s\n' "$zone" "$(wc -l < "$W/ours.sorted")" "$ours" "$ref" "$ratio" "$agree"
  if [ "$agree" = NO ]; then
    diff "$W/ours.sorted" "$W/ref.sorted" | head -20 || true
  fi
done
