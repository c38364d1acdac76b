#!/usr/bin/env bash
# Set-up command 1: installs what Zorv needs, builds it in Release, lays out the program folder
# build/release/Zorv-<version>/ and starts Zorv there. Without a display it runs under Xvfb and
# saves a screenshot of the main window as build/release/Zorv-main-window.png.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$REPO/build/release"
SCREENSHOT="$BUILD/Zorv-main-window.png"

# Runs inside xvfb-run: starts Zorv, waits for its main window, takes the screenshot and stays
# until Zorv ends.
if [[ ${1:-} == --under-xvfb ]]; then
    program="$2"
    (cd "$program" && exec ./Zorv) &
    zorv=$!
    window=""
    for _ in $(seq 1 200); do
        if ! kill -0 "$zorv" 2>/dev/null; then
            status=0
            wait "$zorv" || status=$?
            echo "run.sh: Zorv ended before its main window appeared (exit status $status)." >&2
            exit 1
        fi
        for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Zorv"/ {print $1}'); do
            if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
                window="$id"
                break 2
            fi
        done
        sleep 0.1
    done
    sleep 1  # let the window finish painting
    if [[ -n $window ]]; then
        import -window "$window" "$SCREENSHOT"
    else
        echo "run.sh: no window titled Zorv appeared within 20 seconds; the screenshot shows the whole virtual screen." >&2
        import -window root "$SCREENSHOT"
    fi
    echo "run.sh: Zorv is running on a virtual display ($DISPLAY), which no one can see."
    echo "run.sh: screenshot of the main window: $SCREENSHOT"
    echo "run.sh: press Ctrl+C to end Zorv."
    status=0
    wait "$zorv" || status=$?
    exit "$status"
fi

bash "$REPO/tools/setup.sh"

VERSION="$(sed -n 's/^project(Zorv VERSION \([0-9.]*\).*/\1/p' "$REPO/CMakeLists.txt")"
PROGRAM="$BUILD/Zorv-$VERSION"

cmake -S "$REPO" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD"

# Install into a fresh staging folder, then lay it into the program folder. The clinic's data (the
# two databases, the chosen skin and the backups) is kept when the program folder is in use already.
STAGE="$BUILD/stage"
rm -rf "$STAGE"
cmake --install "$BUILD" --prefix "$STAGE"
mkdir -p "$PROGRAM/Back"
kept=()
while IFS= read -r -d '' file; do
    file="${file#./}"
    case "$file" in
        Zorv.lock | Zorv.lock.rmlock) continue ;;
        DBZorv.mdb | Theme.adz | skin/skin.txt | Back/*)
            if [[ -e "$PROGRAM/$file" ]]; then
                kept+=("$file")
                continue
            fi
            ;;
    esac
    mkdir -p "$(dirname "$PROGRAM/$file")"
    cp -a "$STAGE/$file" "$PROGRAM/$file"
done < <(cd "$STAGE" && find . -type f -print0)
rm -rf "$STAGE"
echo "run.sh: program folder: $PROGRAM"
if ((${#kept[@]})); then
    echo "run.sh: kept the folder's own ${kept[*]}"
fi

# A display is usable when Qt can reach it; a root shell from sudo may see DISPLAY without being
# allowed on that X server.
display_usable() {
    if [[ -n ${WAYLAND_DISPLAY:-} ]]; then
        return 0
    fi
    [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1
}

# Qt wants a private runtime folder; a root shell or a remote one often has none set.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    XDG_RUNTIME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/zorv-runtime.XXXXXX")"
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
fi

if display_usable; then
    echo "run.sh: starting Zorv on this machine's display."
    cd "$PROGRAM"
    exec ./Zorv
fi

if [[ -n ${DISPLAY:-} ]]; then
    echo "run.sh: the display $DISPLAY cannot be reached from this shell; starting Zorv under Xvfb instead."
else
    echo "run.sh: this machine has no display; starting Zorv under Xvfb (a virtual display)."
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --under-xvfb "$PROGRAM"
