#!/usr/bin/env bash
# Configures and builds Pictorix into build/ (Release with debug info). Extra arguments go to
# CMake's configure step, e.g. scripts/build.sh -DPICTORIX_SANITIZE=ON.
# BUILD_DIR picks another build folder (the sanitizer build uses build-sanitize/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# ccache keeps hitting when the checkout moves (CI clones elsewhere).
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -- -j"$(nproc)"
