#!/usr/bin/env bash
# The layer check on a small tree of its own: clean, then with an upward include, an upward link
# and a folder missing from the table, and inside a folder with sub-folders an include up the
# sub-folders, one from a sub-folder into the folder's own files and an unlisted sub-folder; each
# fault must fail the check and name its line. Given the project's root too, the real tree with an
# include planted from the grid engine up into the shop must fail as well.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/src/core" "$tree/src/data" "$tree/src/app/low" "$tree/src/app/high"
cat > "$tree/README.md" <<'TABLE'
| folder | what |
|---|---|
| src/core | bottom |
| src/data | middle |
| src/app/low | top, its lower part |
| src/app/high | top, above that |
| src/app | top, its own files |
TABLE
printf '#include "core/A.h"\n' > "$tree/src/data/B.h"
printf '#include "data/B.h"\n' > "$tree/src/app/low/L.h"
printf '#include "app/low/L.h"\n' > "$tree/src/app/high/H.h"
printf '#include <vector>\n#include "data/B.h"\n#include "app/high/H.h"\n' > "$tree/src/app/C.cpp"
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
rm -r "$tree/src/extra"

printf '#include "app/high/H.h"\n' >> "$tree/src/app/low/L.h"
expect 1 "src/app/low/L.h:2 includes app/high/, a layer above app/low/"
printf '#include "data/B.h"\n' > "$tree/src/app/low/L.h"

printf '#include "app/C.h"\n' >> "$tree/src/app/high/H.h"
expect 1 "src/app/high/H.h:2 includes app/, a layer above app/high/"
printf '#include "app/low/L.h"\n' > "$tree/src/app/high/H.h"

printf '#include "app/low/L.h"\n' >> "$tree/src/data/B.h"
expect 1 "src/data/B.h:2 includes app/low/, a layer above data/"
printf '#include "core/A.h"\n' > "$tree/src/data/B.h"

mkdir -p "$tree/src/app/side" && printf '\n' > "$tree/src/app/side/S.h"
expect 1 "src/app/side/S.h: sub-folder 'app/side' is not in the README's layer table"
rm -r "$tree/src/app/side"

expect 0 "every include and link points down"

if [ $# -ge 2 ]; then
  rm -rf "$tree" && mkdir -p "$tree"
  cp -r "$2/README.md" "$2/src" "$tree/"
  expect 0 "world/grid world/shop world game: every include and link points down"
  printf '#include "world/shop/Shelf.h"\n' >> "$tree/src/world/grid/Grid.h"
  expect 1 "src/world/grid/Grid.h:$(wc -l < "$tree/src/world/grid/Grid.h") includes world/shop/, a layer above world/grid/"
fi

exit $fail
