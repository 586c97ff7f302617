# Sourced by the benchmarks on the full workspace (bench/full_workspace.sh,
# bench/startup.sh): the data roots bin/full_workspace_fixture writes, one
# per scale, kept in $FIXTURES (written once, reused while it exists).
#   full_root SCALE         prints the root of SCALE, writing it first when
#                           missing (with a copy of its settings beside it)
#   restore_settings ROOT   puts the root's settings files back as written:
#                           a run that clicks stores the route or selection
full_root() {
  local root="$FIXTURES/root-$1"
  if [ ! -f "$root/.fixture-done" ]; then
    rm -rf "$root" "$root.settings"
    ./build/bin/full_workspace_fixture "$root" "$1" >&2
    cp -a "$root/settings" "$root.settings"
    touch "$root/.fixture-done"
  fi
  echo "$root"
}

restore_settings() {
  cp -a "$1.settings/." "$1/settings/"
}
