#!/usr/bin/env bash
# Starts the built game over a per-user folder of its own holding a player's profiles.xml, and
# checks that the player's progress comes through what players do to that folder:
#   early_end    settings.xml deleted (to reset the options), then a start with an unknown switch
#                (exit 2): the next start keeps the profiles.
#   failed_save  the folder cannot take a new file: the save at the end of the run fails, stderr
#                says so and names the folder, and profiles.xml stays as it was. The folder is
#                made read-only, and the game may write no file over 1 KiB (ulimit -f): root
#                writes to a read-only folder all the same, but no one escapes the limit.
# Usage: user_folder_check.sh path/to/corvane path/to/profiles.xml case
set -u
game="$1"
profiles="$2"
case="$3"
. "$(dirname "$0")/../support/user_folder.sh"
user_folder_start
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cp "$profiles" "$folder/profiles.xml"
cp "$profiles" "$work/before.xml"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the game with the given file-size limit (KiB) and arguments; its exit code lands in
# $work/code and its output in $work/log.txt. The output goes through a pipe, which the limit
# does not bind.
run_game() {
    local limit="$1"
    shift
    (
        ulimit -f "$limit"
        trap '' XFSZ  # a write over the limit fails instead of ending the game
        "$game" "$@" &
        echo $! >"$work/pid"
        wait $!
        echo $? >"$work/code"
    ) 2>&1 | cat >"$work/log.txt"
}

# Runs the game until its profiles are loaded, then ends it as the desktop does (SIGTERM).
play_until_loaded() {
    rm -f "$work/code" "$work/pid" "$work/log.txt"
    run_game "$1" &
    local runner=$!
    SECONDS=0
    until grep -q "^Resource Loading Time" "$work/log.txt" 2>/dev/null; do
        if [ -f "$work/code" ] || [ $SECONDS -ge 240 ]; then
            fail "the game did not load within 240 s"
            break
        fi
        sleep 0.1
    done
    [ -f "$work/pid" ] && kill -TERM "$(cat "$work/pid")" 2>/dev/null
    wait "$runner"
}

code_is() {
    local code
    code="$(cat "$work/code" 2>/dev/null)"
    [ "$code" = "$1" ] || fail "$2: exit code '$code', expected $1"
}

case "$case" in
early_end)
    run_game unlimited -x
    code_is 2 "unknown switch"
    play_until_loaded unlimited
    code_is 0 "the next start"
    grep -q 'name="Zo' "$folder/profiles.xml" || fail "the player's profile is gone from profiles.xml"
    ;;
failed_save)
    chmod a-w "$folder"
    play_until_loaded 1
    code_is 0 "the run"
    grep -q "cannot write '$folder/profiles.xml'" "$work/log.txt" || fail "stderr does not tell of the failed save"
    cmp -s "$folder/profiles.xml" "$work/before.xml" || fail "profiles.xml was changed"
    leftovers=$(find "$folder" -name 'profiles.xml.tmp*' | wc -l)
    [ "$leftovers" -eq 0 ] || fail "$leftovers temporary files left"
    ;;
*)
    echo "unknown case '$case'"
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "--- the game's output"
    tail -n 30 "$work/log.txt"
    exit 1
fi
echo "$case: the player's profiles came through"
