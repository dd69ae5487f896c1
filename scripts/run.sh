#!/usr/bin/env bash
# Installs what is missing, builds if needed, and runs the converter with the given arguments.
# Without arguments it converts the bundled samples/ into ./out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" >/dev/null
if [ $# -eq 0 ]; then
  mkdir -p out
  exec "$root/build/pictorix" -i "$root/samples/" -o out/
fi
exec "$root/build/pictorix" "$@"
