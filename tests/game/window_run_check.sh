#!/usr/bin/env bash
# Plays the start of the built game in its real window on a virtual X display, in real time, as a
# player would: a click skips the logo; the loading screen's button; a name typed, then Enter; Play;
# the introduction runs out; the map. The main menu and the map must each come to equal, pixel for
# pixel, the picture the game rig drew of the same screen with the pointer at the same spot. A screen
# that does not within 60 s fails, and its last picture is kept. Skipped (exit 77) when Xvfb, xwd or
# xdotool is missing.
# Usage: window_run_check.sh path/to/corvane path/to/xwd_compare pictures-folder output-folder
set -u
game="$1"
compare="$2"
pictures="$3"
out="$4"
. "$(dirname "$0")/../support/game_window.sh"
game_window_need Xvfb xwd xdotool iconv

# The playthrough these pictures come from (tests/fixtures/game/playthrough.events): the name it
# types, its buttons, and where it parks the pointer before the main menu and the map, in the
# window's own pixels.
name="Ada"
loading_button="512 744"
play_button="512 298"
parked="1020 384"
main_menu_picture="$pictures/playthrough_main_menu.png"
map_picture="$pictures/playthrough_map.png"
loading_picture="$pictures/playthrough_loading_button.png"

mkdir -p "$out"
game_pid=""
# With the system's cursor: a drawn cursor would be in the pictures.
game_window_start 0

fail() {
    echo "FAIL: $*"
    echo "--- the game's log (kept as $out/window_run.log)"
    cat "$work/game.log"
    cp "$work/game.log" "$out/window_run.log"
    exit 1
}

# The game says on its debug output when its first frame is on the screen.
export CORVANE_DEBUG_OUTPUT=1
"$game" >"$work/game.log" 2>&1 &
game_pid=$!
# A sanitizer build on a loaded machine may take long to its first frame: the wait is for the
# game's own sign, or its end.
SECONDS=0
until grep -q "^First frame presented" "$work/game.log"; do
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its first frame"
    [ $SECONDS -lt 240 ] || fail "the game showed no first frame within 240 s"
    sleep 0.1
done
window=$(xdotool search --name '^Corvane Brindell$' | head -n 1)
[ -n "$window" ] || fail "no window named Corvane Brindell"

point() { xdotool mousemove --window "$window" $1; }
click() { point "$1"; xdotool click 1; }

# Takes pictures until one equals the given one (exit 0), for at most 60 s; the last one is kept
# as <out>/window_run_<label>.png.
await() {
    local label="$1" picture="$2" result=""
    SECONDS=0
    while [ $SECONDS -lt 60 ]; do
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended waiting for the $label"
        if xwd -silent -id "$window" >"$work/shot.xwd" 2>/dev/null; then
            result=$("$compare" "$work/shot.xwd" "$picture" --keep "$out/window_run_$label.png")
            [ $? -eq 0 ] && { echo "$label: equal after ${SECONDS} s"; return 0; }
        fi
        sleep 0.25
    done
    fail "the $label never equalled $picture in 60 s ($result); the last picture is $out/window_run_$label.png"
}

# The logo skipped; the distributor pictures go by themselves.
click "512 384"
await loading_button "$loading_picture"
click "$loading_button"
# The name field takes the keys once its screen is up; the loading screen shows until then.
SECONDS=0
while "$compare" <(xwd -silent -id "$window") "$loading_picture" >/dev/null 2>&1; do
    [ $SECONDS -lt 60 ] || fail "the loading button led nowhere in 60 s"
    sleep 0.25
done
sleep 1
xdotool type --delay 100 "$name"
xdotool key Return
point "$parked"
await main_menu "$main_menu_picture"
click "$play_button"
point "$parked"
await map "$map_picture"

# SIGTERM ends the game cleanly, as closing its window does.
kill -TERM "$game_pid"
wait "$game_pid"
code=$?
game_pid=""
[ $code -eq 0 ] || fail "the game ended with $code"
echo "PASS: main menu and map as the rig drew them"
