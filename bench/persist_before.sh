#!/usr/bin/env bash
# Builds bin/persist_driver as an older revision of the persist path had it,
# for bench/persist.sh's before/after comparison, without a second full
# build: in this work tree (clean, committed), the store's write and the
# module storages it calls are taken from REV for one build of the driver,
# the program and the driver are copied to OUTDIR, and the files are put
# back (and built again) at once.
#   bench/persist_before.sh REV OUTDIR
#   BEFORE_DRIVER=OUTDIR bench/persist.sh
set -euo pipefail
cd "$(dirname "$0")/.."
rev=$1
out=$(realpath -m "$2")
files=(src/workspace/workspace_store_io.cpp
       src/features/boards/infrastructure/boards_module_storage.cpp
       src/features/schedule/infrastructure/schedule_module_storage.cpp
       src/features/stickies/infrastructure/stickies_module_storage.cpp)
git diff --quiet HEAD -- "${files[@]}" || { echo "commit the changes to ${files[*]} first" >&2; exit 1; }
restore() { git checkout HEAD -- "${files[@]}"; cmake --build build --target persist_driver >/dev/null; }
trap restore EXIT
git checkout "$rev" -- "${files[@]}"
cmake --build build --target persist_driver >/dev/null
mkdir -p "$out/data"
cp build/bin/persist_driver "$out/"
cp build/bin/data/libapp.so "$out/data/"
echo "$out: persist_driver with the persist path of $(git rev-parse --short "$rev")"
