#!/usr/bin/env bash
# Starts the game windowed on a virtual X display, waits for the game's own word that its first
# frame is on the screen, and takes a screenshot of its real window, which must be 1024 x 768 and
# show the logo screen. Skipped (exit 77) when Xvfb or xwd is missing.
# Usage: screenshot_check.sh path/to/corvane output.xwd
set -u
game="$1"
shot="$2"
. "$(dirname "$0")/../support/game_window.sh"
game_window_need Xvfb xwd xwininfo iconv
game_window_start 1

# On failure the game's log is printed and kept beside the picture, which is kept too.
export GAME="$game" SHOT="$shot" GAME_LOG="$work/game.log" KEPT_LOG="${shot%.*}.log"
# The game says on its debug output when its first frame is on the screen.
export CORVANE_DEBUG_OUTPUT=1
bash -c '
    # The xwd header is big-endian 32-bit words: the pixmap width at byte 16, the height at 20.
    word() { od -A n -t u1 -j "$1" -N 4 "$SHOT" | awk "{ print \$1*16777216+\$2*65536+\$3*256+\$4 }"; }
    # The picture inside must be the game'"'"'s first screen, the studio logo: white to its corners,
    # where an unpainted window shows the black root, and the settled K dark blue on it.
    pixel() {
        local offset=$(( $(word 0) + $(word 76) * 12 + $2 * $(word 48) + $1 * 4 ))
        od -A n -t x1 -j "$offset" -N 3 "$SHOT" | tr -d " \n"
    }
    logo_shown() {
        [ "$(pixel 5 5)" = ffffff ] && [ "$(pixel 1018 762)" = ffffff ] || return 1
        local k; k="$(pixel 262 470)"
        [ "$k" != ffffff ] && [ "$k" != 000000 ]
    }
    fail() {
        echo "FAIL: $*"
        echo "--- the game'"'"'s log (kept as $KEPT_LOG; the last picture as $SHOT)"
        cat "$GAME_LOG"
        cp "$GAME_LOG" "$KEPT_LOG"
        exit 1
    }
    rm -f "$SHOT" "$KEPT_LOG"
    "$GAME" >"$GAME_LOG" 2>&1 & pid=$!
    # A sanitizer build on a loaded two-core machine may take minutes to its first frame: the wait
    # is for the game'"'"'s own sign, or its end, not for a guess at the time it needs.
    SECONDS=0
    while [ $SECONDS -lt 240 ]; do
        grep -q "^First frame presented" "$GAME_LOG" && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    if ! grep -q "^First frame presented" "$GAME_LOG"; then
        kill -TERM $pid 2>/dev/null; wait $pid
        fail "the game showed no first frame within 240 s"
    fi
    ok=0
    # The letters drop in for a moment before the K settles.
    SECONDS=0
    while [ $SECONDS -lt 60 ]; do
        xwd -silent -name "Corvane Brindell" >"$SHOT" 2>/dev/null && logo_shown && { ok=1; break; }
        sleep 0.25
    done
    kill -TERM $pid; wait $pid; game_code=$?
    width=$(word 16); height=$(word 20)
    echo "screenshot $SHOT: ${width} x ${height}, corners $(pixel 5 5) $(pixel 1018 762), K $(pixel 262 470)"
    [ $ok -eq 1 ] || fail "the window never showed the logo screen"
    [ "$width" = 1024 ] && [ "$height" = 768 ] || fail "expected 1024 x 768"
    [ $game_code -eq 0 ] || fail "the game ended with $game_code"
    true
'
