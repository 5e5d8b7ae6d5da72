#!/usr/bin/env bash
# Starts the built game over a profiles.xml of many megabytes and ends it with SIGTERM while it still
# reads that file: the game gives the reading up, ends within seconds with exit code 0, and leaves
# the file as it was.
# Usage: loading_sigterm_check.sh path/to/corvane
set -u
game="$1"
. "$(dirname "$0")/../support/user_folder.sh"
user_folder_start
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# One profile holding millions of elements the reader passes over: read whole, it keeps a sanitizer
# build busy for minutes, far beyond the bound below.
{
    printf '<profiles selected="0"><profile name="Ada">'
    yes '<x/>' | tr -d '\n' | head -c $((160 * 1024 * 1024))
} >"$folder/profiles.xml"
cp "$folder/profiles.xml" "$work/before.xml"

"$game" >"$work/log.txt" 2>&1 &
pid=$!
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The loading screen is up once the first frame is presented; the loading thread runs from before.
for _ in $(seq 1 2400); do
    grep -q "^First frame presented" "$work/log.txt" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "^First frame presented" "$work/log.txt" || fail "no first frame within 240 s"
grep -q "^Resource Loading Time" "$work/log.txt" && fail "the loading ended before SIGTERM came"

kill -TERM "$pid"
sent=$(date +%s%N)
# A second or two on a quiet machine; the bound leaves room for a busy one with two cores.
bound_ms=15000
while kill -0 "$pid" 2>/dev/null && [ $(( ($(date +%s%N) - sent) / 1000000 )) -lt "$bound_ms" ]; do sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then
    fail "still running $((bound_ms / 1000)) s after SIGTERM"
    kill -9 "$pid"
fi
wait "$pid"
code=$?
pid=
took_ms=$(( ($(date +%s%N) - sent) / 1000000 ))
[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
cmp -s "$folder/profiles.xml" "$work/before.xml" || fail "profiles.xml was changed"
if [ "$failures" -ne 0 ]; then
    echo "--- log"; tail -n 20 "$work/log.txt" | cut -c1-300
    exit 1
fi
echo "ended ${took_ms} ms after SIGTERM while loading, exit code 0, profiles.xml unchanged"
