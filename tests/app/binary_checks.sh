#!/usr/bin/env bash
# Runs the built game headless and checks its life cycle from the outside: start, loop, clean end
# on SIGTERM and SIGINT, a second start waking the first, a start over a damaged settings file,
# and the refusal of an unknown switch.
# Usage: binary_checks.sh path/to/corvane
set -u
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy CORVANE_DEBUG_OUTPUT=1
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$HOME"
settings="$XDG_DATA_HOME/Kelvro/Corvane Brindell/settings.xml"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The settings file as text (it is UTF-16 with a signature).
settings_text() { iconv -f UTF-16 -t UTF-8 "$settings" 2>/dev/null; }

# Running: the settings say so and the single-instance socket listens. A sanitizer build on a busy
# machine can take many seconds to get there.
wait_for_run() {
    for _ in $(seq 1 1200); do
        if settings_text | grep -q 'in-progress="1"' && [ -S "$XDG_RUNTIME_DIR/Corvane BrindellNotify" ]; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

start_game() {  # $1: log file
    # With job control on, a background program keeps SIGINT as the desktop would deliver it
    # (otherwise the shell starts it with SIGINT ignored).
    set -m
    "$game" >"$1" 2>&1 &
    pid=$!
    set +m
}

# The loop runs: the game says so once its first frame is on the screen. Settings and socket come
# before the loop, and a loaded machine can take long from there to the first update, so the ten
# seconds of running count from this sign, not from the start.
wait_for_frame() {  # $1: log
    for _ in $(seq 1 2400); do
        grep -q "^First frame presented" "$1" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

stop_and_check() {  # $1: signal, $2: log
    wait_for_frame "$2" || fail "$1: no first frame within 240 s"
    # Ten seconds: a sanitizer build on a machine loaded many times over its cores made only 43
    # updates in three, where an idle one makes about 300.
    sleep 10
    kill "-$1" "$pid"
    wait "$pid"
    local code=$?
    [ "$code" -eq 0 ] || fail "$1: exit code $code, expected 0"
    settings_text | grep -q 'in-progress="0"' || fail "$1: settings.xml does not say in-progress 0"
    local updates
    updates=$(sed -n 's/^Update Count *= *\([0-9]*\).*/\1/p' "$2" | tr -d '\r')
    [ "${updates:-0}" -gt 50 ] || fail "$1: the loop did not run (Update Count '${updates:-none}')"
}

# 1. Start, run, end on SIGTERM; meanwhile a second start exits 0 and wakes the first.
start_game "$work/first.log"
wait_for_run || fail "the game did not start its run (no settings.xml with in-progress 1)"
timeout 120 "$game" >"$work/second.log" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "second instance: exit code $code, expected 0"
woken=0
for _ in $(seq 1 600); do
    grep -q "Brought to front by a second start" "$work/first.log" && { woken=1; break; }
    sleep 0.1
done
[ "$woken" -eq 1 ] || fail "the first instance was not woken"
stop_and_check TERM "$work/first.log"

# 2. The same with SIGINT (the desktop's close request reaches the program the same way). A shell
# started in the background passes SIGINT on as ignored, and no program can take it back; then
# there is nothing to check.
start_game "$work/third.log"
wait_for_run || fail "the game did not start again"
ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
if [ -n "$ignored" ] && [ $(( 0x$ignored & 2 )) -ne 0 ]; then
    echo "SIGINT is ignored in this environment: that case is not checked"
    stop_and_check TERM "$work/third.log"
else
    stop_and_check INT "$work/third.log"
fi

# 3. A settings.xml cut short (a crash mid-write) beside the player's profiles: the game starts on
# the defaults, ends cleanly, and the profiles are kept (the game writes them again at exit, in its
# own layout, so their content is what is compared).
folder=$(dirname "$settings")
printf '<profiles><profile name="Ada"/></profiles>\n' >"$folder/profiles.xml"
head -c $(( $(stat -c %s "$settings") / 2 )) "$settings" >"$work/cut.xml" && mv "$work/cut.xml" "$settings"
start_game "$work/fourth.log"
wait_for_run || fail "the game did not start over a cut-off settings.xml"
stop_and_check TERM "$work/fourth.log"
grep -q '<profiles selected="0">' "$folder/profiles.xml" && grep -q '<profile name="Ada"' "$folder/profiles.xml" ||
    fail "the profile Ada was lost after a cut-off settings.xml"

# 4. An unknown switch is refused with the program's text and exit code 2.
timeout 120 "$game" -bogus >"$work/bogus.out" 2>"$work/bogus.err"
code=$?
[ "$code" -eq 2 ] || fail "unknown switch: exit code $code, expected 2"
grep -q "Invalid command line parameter: -bogus" "$work/bogus.err" || fail "unknown switch: message missing on stderr"

if [ "$failures" -ne 0 ]; then
    for f in "$work"/*.log "$work"/bogus.*; do echo "--- $f"; cat "$f"; done
    exit 1
fi
echo "all binary checks passed"
