#!/usr/bin/env bash
# Starts the built game over a profiles.xml cut in half: the reader names the file and its line,
# the game ends with its own exit code, and the file is left as it was.
# Usage: corrupt_profiles_check.sh path/to/corvane path/to/profiles.xml
set -u
game="$1"
whole="$2"
. "$(dirname "$0")/../support/user_folder.sh"
user_folder_start
trap 'rm -rf "$work"' EXIT
lines=$(wc -l <"$whole")
head -n $((lines / 2)) "$whole" >"$folder/profiles.xml"
cp "$folder/profiles.xml" "$work/before.xml"

timeout 300 "$game" >"$work/out.txt" 2>"$work/err.txt"
code=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$code" -eq 3 ] || fail "exit code $code, expected 3"
grep -q "profiles.xml" "$work/err.txt" || fail "stderr does not name profiles.xml"
grep -qi "line $((lines / 2 + 1))\|line $((lines / 2))" "$work/err.txt" || fail "stderr does not give the line"
cmp -s "$folder/profiles.xml" "$work/before.xml" || fail "profiles.xml was changed"
if [ "$failures" -ne 0 ]; then
    echo "--- stderr"; tail -n 20 "$work/err.txt"
    exit 1
fi
echo "damaged profiles: exit code 3, the file and its line named, the file unchanged"
