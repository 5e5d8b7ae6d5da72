#!/usr/bin/env bash
# The thread check on a small tree of its own: each row plants one line in a source file; a line
# that starts a thread must fail the check and name its file and line, one that does not must pass.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/src/platform" "$tree/src/world"
# The helper's own files make threads and are the one place allowed to.
printf 'std::thread StartThread(std::string name, std::function<void()> body);\n' > "$tree/src/platform/Threads.h"
printf 'return std::thread([name, body] { body(); });\n' > "$tree/src/platform/Threads.cpp"

# expected exit | planted line (line 2 of src/world/Loader.cpp)
rows=(
  "0|std::thread m_loader;"
  "0|std::vector<std::thread> m_threads;"
  "0|for (std::thread& t : m_threads) t.join();"
  "0|std::thread::id m_primaryThread = std::this_thread::get_id();"
  "0|const unsigned cores = std::thread::hardware_concurrency();"
  "0|m_loader = std::thread();"
  "0|std::thread none{};"
  "0|m_loader = platform::StartThread(\"customer loader\", [this] { Load(); });"
  "0|// not std::thread([this] { Load(); }) but StartThread"
  "1|m_loader = std::thread([this] { Load(); });"
  "1|m_loader = std::thread("
  "1|std::thread loader([this] { Load(); });"
  "1|std::thread loader{[this] { Load(); }};"
  "1|std::jthread loader([this] { Load(); });"
  "1|auto done = std::async(std::launch::async, [this] { Load(); });"
  "1|pthread_create(&id, nullptr, &Load, this);"
)

fail=0
for row in "${rows[@]}"; do
  want=${row%%|*}
  line=${row#*|}
  printf '#include "world/Loader.h"\n%s\n' "$line" > "$tree/src/world/Loader.cpp"
  out=$("$check" "$tree" 2>&1); code=$?
  text="every thread in src/ starts through platform::StartThread"
  [ "$want" -eq 0 ] || text="src/world/Loader.cpp:2 starts a thread with"
  if [ "$code" -ne "$want" ] || ! grep -qF "$text" <<<"$out"; then
    echo "FAILED on '$line': wanted exit $want and '$text', got exit $code:"; echo "$out"; fail=1
  fi
done

exit $fail
