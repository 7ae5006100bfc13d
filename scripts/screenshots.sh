#!/usr/bin/env bash
# Starts each window of the desktop program under a virtual X server (Xvfb) and saves a PNG of
# it in docs/screenshots/. Needs a release build: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="$(cd "${1:-build/release}" && pwd)"
gallery="$build/app/update-gallery"
out="$PWD/docs/screenshots"

if [ -z "${SCREENSHOTS_INNER:-}" ]; then
    [ -x "$gallery" ] || { echo "no $gallery: build the release preset first" >&2; exit 1; }
    export SCREENSHOTS_INNER=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" "$build"
fi

mkdir -p "$out"
# A small folder tree for the main window to show.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/demo/old/bin" "$scratch/demo/old/docs" "$scratch/demo/new"

# shot NAME: shows one window and saves it as NAME.png. The gallery prints the window's id
# once the window is on screen.
shot() {
    local name="$1" id=""
    (cd "$scratch/demo" && QT_QPA_PLATFORM=xcb exec "$gallery" "$name" 15) >"$scratch/id" &
    local pid=$!
    for _ in $(seq 50); do
        sleep 0.2
        id="$(head -n1 "$scratch/id")"
        [ -n "$id" ] && break
    done
    [ -n "$id" ] || { kill "$pid" 2>/dev/null; echo "the $name window did not come up" >&2; return 1; }
    sleep 0.5
    timeout 20 import -window "$id" "$out/$name.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$out/$name.png"
}

shot main
shot about
shot progress
shot log
