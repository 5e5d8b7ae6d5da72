#!/usr/bin/env bash
# Runs the built game with "-crash" headless, in throw-away folders: the fault handler writes
# crash.txt to the per-user folder, the report process starts without a window and says where the
# report is, and the game ends by the fault itself.
# Usage: crash_check.sh path/to/corvane
set -u
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$HOME" "$work/cwd"
report="$XDG_DATA_HOME/Kelvro/Corvane Brindell/crash.txt"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$work/cwd" && timeout 60 "$game" -crash >"$work/out.log" 2>"$work/err.log")
code=$?
# 128 + SIGSEGV: the shell's word for "ended by the fault".
[ "$code" -eq 139 ] || fail "exit status $code, expected 139 (ended by SIGSEGV)"

if [ -f "$report" ]; then
    first=$(head -n 1 "$report" | tr -d '\r')
    case "$first" in
        "Exception: Access Violation (code 0xc0000005) at address "*) ;;
        *) fail "first line of crash.txt: '$first'" ;;
    esac
    grep -q "^Module: corvane" "$report" || fail "crash.txt names no module 'corvane'"
    grep -q "^Linux Ver: " "$report" || fail "crash.txt has no system line"
    grep -q "^Product: Corvane Brindell" "$report" || fail "crash.txt lacks the application's crash information"
else
    fail "no crash.txt in the per-user folder"
fi
[ -e "$work/cwd/crash.txt" ] && fail "crash.txt was written to the working folder"
grep -q "The crash report was written to $report" "$work/err.log" || fail "the report process did not say where the report is"

if [ "$failures" -ne 0 ]; then
    for f in "$work"/*.log "$report"; do echo "--- $f"; cat "$f" 2>/dev/null; done
    exit 1
fi
echo "crash check passed"
