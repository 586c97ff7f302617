#!/usr/bin/env bash
# The include-rule checker passes on a tree that keeps the rule and fails,
# naming the include, on trees that break it.
set -euo pipefail
checker="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core" "$tree/features/boards/domain" "$tree/features/notes/presentation" "$tree/shell/api" "$tree/shell/frame"
printf '#pragma once\n' > "$tree/core/json.h"
printf '#pragma once\n' > "$tree/shell/frame/desktop_shell_state.h"
printf '#pragma once\n#include "core/json.h"\n' > "$tree/shell/api/shell_context.h"
printf '#include "core/json.h"\n' > "$tree/features/boards/domain/task.cpp"
printf '#include "shell/api/shell_context.h"\n' > "$tree/features/notes/presentation/page.cpp"
python3 "$checker" "$tree" || { echo "a tree that keeps the rule was refused"; exit 1; }

expect_refused() {
  local file="$1" line="$2" wanted="$3"
  printf '%s\n' "$line" > "$tree/$file"
  if out=$(python3 "$checker" "$tree"); then
    echo "not refused: $file with $line"; exit 1
  fi
  grep -q "$wanted" <<<"$out" || { echo "unexpected report: $out"; exit 1; }
  rm "$tree/$file"
}
expect_refused features/boards/domain/bad.cpp '#include "shell/api/shell_context.h"' "domain may not include shell/api/shell_context.h"
expect_refused features/notes/presentation/bad.cpp '#include "shell/frame/desktop_shell_state.h"' "presentation may not include shell/frame"
expect_refused core/bad.cpp '#include <QWidget>' "widget header <QWidget> in the core layer"
echo "include rule checker: ok"
