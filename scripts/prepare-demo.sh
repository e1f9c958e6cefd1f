#!/usr/bin/env bash
# Lays out the demo folder that ./run.sh starts the programs on, and prints
# the folder they start in.
#   scripts/prepare-demo.sh DEMO_FOLDER
# The engine keeps its profiles in VelmoraEngine, the drive folder receives
# the backups, the documents are there to be backed up. The engines'
# settings file, VelmoraEngine/engine.ini, keeps every line already in it
# (a person's own home= or campaign=); only the settings it lacks are added:
# the demo's documents as the person's home (the local disk they back up;
# without it, $HOME) and the simulated online service.
# The folder printed is the person's home (the engines' home= when it names
# a folder, the demo's documents otherwise): a desktop starts a program in
# the person's home, so its file dialogs open there, and nothing is written
# outside the demo folder unless the person pointed the home elsewhere.
set -euo pipefail

demo=${1:?usage: prepare-demo.sh DEMO_FOLDER}
[[ $demo == /* ]] || { echo "prepare-demo.sh: the demo folder must be an absolute path: $demo" >&2; exit 2; }

mkdir -p "$demo/drive" "$demo/documents/Documents" "$demo/documents/Letters" "$demo/documents/Photos" "$demo/VelmoraEngine"
sample() {
    [[ -e "$demo/documents/$1" ]] || printf '%s\n' "$2" > "$demo/documents/$1"
}
sample "Documents/plan.txt" "A plan that goes along wherever the drive goes."
sample "Letters/welcome.txt" "A first letter to back up."
sample "Letters/notes.txt" "Some notes that change now and then."
sample "Photos/album.txt" "Where the holiday pictures would be."

settings="$demo/VelmoraEngine/engine.ini"

# The value the engines read for a setting, as they read the file: "key=value"
# lines, "#" starts a comment, the last line of a key counts. Fails when the
# file has no line for it.
setting() {
    local line found=false value=
    [[ -f $settings ]] || return 1
    while IFS= read -r line || [[ -n $line ]]; do
        line=${line%$'\r'}
        [[ $line == "$1="* ]] || continue
        value=${line#"$1="}
        found=true
    done < "$settings"
    $found && printf '%s\n' "$value"
}

missing=()
setting home >/dev/null || missing+=("home=$demo/documents")
setting online >/dev/null || missing+=("online=true")

if ((${#missing[@]} > 0)); then
    # Written beside the settings file and renamed into place: an interrupted
    # start never leaves a half-written file.
    partial=$(mktemp "$settings.XXXXXX")
    trap 'rm -f "$partial"' EXIT
    if [[ -f $settings ]]; then
        cat "$settings" > "$partial"
        chmod --reference="$settings" "$partial"
        # A last line without its end of line stays a line of its own.
        [[ -z $(tail -c 1 "$settings") ]] || printf '\n' >> "$partial"
    else
        chmod 644 "$partial"
    fi
    printf '%s\n' "${missing[@]}" >> "$partial"
    mv -f "$partial" "$settings"
    trap - EXIT
fi

home=$(setting home)
[[ $home == /* && -d $home ]] || home="$demo/documents"
printf '%s\n' "$home"
