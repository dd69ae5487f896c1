#!/usr/bin/env bash
# Takes the software-centre screenshot with the program's own screenshot mode ("-t") in a
# virtual X server with a window manager, so that the picture shows the frame and title bar,
# and stores it as data/screenshots/main-window.jpg. The AppStream entry points at the copy
# published on the maker's site: upload it there after remaking it.
#   scripts/make_screenshot.sh [PROGRAM]     (default: build/pictorix)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/pictorix}")
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# A fresh home: the picture shows the factory look, not this machine's settings.
mkdir -m 700 "$shots/runtime"
HOME=$shots XDG_CONFIG_HOME=$shots/.config XDG_RUNTIME_DIR=$shots/runtime \
  xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    openbox & wm=$!
    sleep 1
    "$0" -t "$1"; status=$?
    kill $wm; wait $wm 2>/dev/null
    exit $status' "$program" "$shots"
cp "$shots/rastelin1.jpg" "$root/data/screenshots/main-window.jpg"
echo "data/screenshots/main-window.jpg: the main window as software centres show it"
