# Sourced by the checks that run the built game headless over a per-user folder of their own.
# user_folder_start: sets $work (a temporary folder) and $folder (the per-user folder in it), points
# the game's data, runtime and home folders into $work and asks for no display and no sound device.
# The caller removes $work on exit.
user_folder_start() {
    work="$(mktemp -d)"
    export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy CORVANE_DEBUG_OUTPUT=1
    folder="$XDG_DATA_HOME/Kelvro/Corvane Brindell"
    mkdir -p "$folder" "$XDG_RUNTIME_DIR" "$HOME"
}
