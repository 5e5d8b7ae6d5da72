#!/usr/bin/env bash
# Runs the built game with "-crash" headless, in throw-away folders: the fault handler writes
# crash.txt to the per-user folder, the report process starts without a window and says where the
# report is, and the game ends by the fault itself. Then the probe, built without sanitizers, faults
# the hard ways: a heap the C library finds broken inside free(), and a second thread's stack
# overflow; each must end by its signal within 10 s with its report written.
# Usage: crash_check.sh path/to/corvane path/to/crash_probe
set -u
game="$1"
probe="$2"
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
    # The main thread faulted: both ids are the kernel's, and they match.
    faulted=$(head -n 1 "$report" | sed -n 's/.* in thread \([0-9A-F]*\).*/\1/p')
    primary=$(tr -d '\r' <"$report" | sed -n 's/^Primary ThreadId: //p')
    [ -n "$faulted" ] && [ "$faulted" = "$primary" ] ||
        fail "the faulting thread '$faulted' is not the primary thread '$primary'"
else
    fail "no crash.txt in the per-user folder"
fi
[ -e "$work/cwd/crash.txt" ] && fail "crash.txt was written to the working folder"
grep -q "The crash report was written to $report" "$work/err.log" || fail "the report process did not say where the report is"

# probe_case MODE EXIT_STATUS FIRST_LINE_PATTERN
probe_case() {
    local mode=$1 status=$2 pattern=$3 out="$work/probe-$1.txt"
    local start end code
    start=$(date +%s%N)
    timeout 60 "$probe" "$mode" "$out" >"$work/probe-$mode.log" 2>&1
    code=$?
    end=$(date +%s%N)
    [ "$code" -eq "$status" ] || fail "probe $mode: exit status $code, expected $status"
    [ $(((end - start) / 1000000)) -le 10000 ] || fail "probe $mode: took $(((end - start) / 1000000)) ms"
    if [ -f "$out" ]; then
        first=$(head -n 1 "$out" | tr -d '\r')
        [[ "$first" =~ $pattern ]] || fail "probe $mode: first line of the report: '$first'"
    else
        fail "probe $mode: no report written"
    fi
}
probe_case heap 134 "^Unknown exception: \(code 0x6\) at address [0-9A-F]{16} in thread [0-9A-F]+ \(crash_probe\)$"
probe_case thread 139 "^Exception: Stack Overflow \(code 0xc00000fd\) at address [0-9A-F]{16} in thread [0-9A-F]+ \(overflow\)$"

if [ "$failures" -ne 0 ]; then
    for f in "$work"/*.log "$report" "$work"/probe-*.txt; do echo "--- $f"; cat "$f" 2>/dev/null; done
    exit 1
fi
echo "crash check passed"
