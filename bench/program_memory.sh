# Sourced by the benchmarks that measure the real program's memory from
# outside (bench/notes_memory.sh, bench/routes_memory.sh). Sourcing makes
# WORK (a scratch folder, removed on exit with the program still running)
# and PROFILE (a user profile inside it: home, configuration, data, runtime
# folder).
#   in_profile CMD...           runs CMD with that profile
#   kib PID KEY                 a /proc/PID/status value in KiB (VmRSS, VmHWM)
#   settle PID KIB              waits until the resident size has moved by
#                               less than KIB over 2 s
#   start_program VAR FILE TEST APP
#                               starts APP with VAR=FILE and waits until
#                               `test TEST FILE` holds (-f: the file exists,
#                               -s: it has content); sets APP_PID and WID to
#                               the process showing the workspace window
#   end_program                 ends that process and its group
#   median                      the median of the numbers on standard input

WORK=$(mktemp -d)
PGID=
cleanup() {
  [ -n "$PGID" ] && kill -TERM -- "-$PGID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
PROFILE="$WORK/profile"
mkdir -p "$PROFILE/run" "$PROFILE/.config/Ombrix" "$PROFILE/.local/share" && chmod 700 "$PROFILE/run"
in_profile() {
  env -u APPDATA HOME="$PROFILE" XDG_CONFIG_HOME="$PROFILE/.config" XDG_DATA_HOME="$PROFILE/.local/share" \
    XDG_RUNTIME_DIR="$PROFILE/run" "$@"
}

kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

settle() {
  local pid=$1 threshold=$2 last now steady=0
  last=$(kib "$pid" VmRSS)
  for _ in $(seq 1 120); do
    sleep 0.5
    now=$(kib "$pid" VmRSS)
    if [ $(( now > last ? now - last : last - now )) -lt "$threshold" ]; then
      steady=$((steady + 1)); [ "$steady" -ge 4 ] && return 0
    else
      steady=0
    fi
    last=$now
  done
}

LAUNCH_PID=
start_program() {
  local var=$1 file=$2 check=$3 app=$4
  rm -f "$file"
  in_profile "$var=$file" setsid "$app" >"$WORK/app.log" 2>&1 &
  LAUNCH_PID=$!; PGID=$LAUNCH_PID
  for _ in $(seq 1 600); do
    test "$check" "$file" && break
    kill -0 "$LAUNCH_PID" 2>/dev/null || { echo "the program ended:" >&2; cat "$WORK/app.log" >&2; exit 1; }
    sleep 0.1
  done
  test "$check" "$file" || { echo "no marker in $file" >&2; exit 1; }
  # The workspace window and the process that shows it.
  APP_PID= WID=
  for w in $(timeout 20 xdotool search --sync --name '^Orvelle$'); do
    APP_PID=$(xdotool getwindowpid "$w" 2>/dev/null) && { WID=$w; break; }
  done
  [ -n "$APP_PID" ] || { echo "no window" >&2; exit 1; }
}

end_program() {
  # The window belongs to a process of its own group: end it, then the group.
  kill -TERM "$APP_PID" 2>/dev/null || true
  kill -TERM -- "-$LAUNCH_PID" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$APP_PID" 2>/dev/null || true
  kill -KILL -- "-$LAUNCH_PID" 2>/dev/null || true
  wait "$LAUNCH_PID" 2>/dev/null || true
  PGID=
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
