# Sourced by the checks that run the built game in a real window: a fresh per-user folder whose
# settings ask for a window, and a virtual X display of the checks' own.
# game_window_need TOOL...: skips the check (exit 77) when a tool is missing; scripts/setup installs
# them all.
game_window_need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is not installed (scripts/setup installs it)"
            exit 77
        fi
    done
}

# game_window_start CURSORS: CURSORS is the settings' custom-cursors (1 or 0). Sets $work (a
# temporary folder), $folder (the per-user folder) and $DISPLAY; on exit the game named by
# $game_pid (when set), the display and $work go.
game_window_start() {
    work="$(mktemp -d)"
    export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
    unset SDL_VIDEODRIVER
    export SDL_AUDIODRIVER=dummy
    # The X libraries keep a few allocations to the end of the process; that is not ours to report.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    folder="$XDG_DATA_HOME/Kelvro/Corvane Brindell"
    mkdir -p "$folder" "$XDG_RUNTIME_DIR" "$HOME"
    # Windowed, so the window has the game's own size on a larger screen.
    { printf '\xff\xfe'; printf '<settings windowed="1" sfx="85" custom-cursors="%s" preferred-x="-1" preferred-y="-1"/>\n' "$1" | iconv -f UTF-8 -t UTF-16LE; } >"$folder/settings.xml"

    # The server picks a free display itself and names it (-displayfd): choosing a number first
    # races with other virtual displays started at the same time. A black root window: a game
    # window that was never painted shows black through.
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -br -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    trap game_window_end EXIT
    for _ in $(seq 1 300); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "FAIL: the virtual display did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n 1 "$work/display")"
}

game_window_end() {
    if [ -n "${game_pid:-}" ]; then
        kill -TERM "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
