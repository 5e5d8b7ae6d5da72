#!/usr/bin/env bash
# The layer check on a small tree of its own: clean, then with an upward include, an upward link
# and a folder missing from the table; each fault must fail the check and name its line.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/src/core" "$tree/src/data" "$tree/src/app"
cat > "$tree/README.md" <<'TABLE'
| folder | what |
|---|---|
| src/core | bottom |
| src/data | middle |
| src/app | top |
TABLE
printf '#include "core/A.h"\n' > "$tree/src/data/B.h"
printf '#include <vector>\n#include "data/B.h"\n' > "$tree/src/app/C.cpp"
printf 'corvane_library(data)\ntarget_link_libraries(data PUBLIC core)\n' > "$tree/src/data/CMakeLists.txt"

fail=0
expect() {  # expect CODE TEXT: the check exits with CODE and its output holds TEXT
  local out code
  out=$("$check" "$tree" 2>&1); code=$?
  if [ "$code" -ne "$1" ] || ! grep -qF "$2" <<<"$out"; then
    echo "FAILED: wanted exit $1 and '$2', got exit $code:"; echo "$out"; fail=1
  fi
}

expect 0 "every include and link points down"

printf '#include "app/C.h"\n' >> "$tree/src/core/A.h"
expect 1 "src/core/A.h:1 includes app/, a layer above core/"
rm "$tree/src/core/A.h"

printf 'target_link_libraries(data\n    PUBLIC core\n    app)\n' >> "$tree/src/data/CMakeLists.txt"
expect 1 "src/data/CMakeLists.txt:5 links app, a layer above data/"
printf 'corvane_library(data)\ntarget_link_libraries(data PUBLIC core)\n' > "$tree/src/data/CMakeLists.txt"

mkdir -p "$tree/src/extra" && printf '\n' > "$tree/src/extra/D.h"
expect 1 "src/extra/D.h: folder 'extra' is not in the README's layer table"

exit $fail
