#!/usr/bin/env bash
# Builds the Debian package from the build tree (building what is out of date first):
#   scripts/package.sh            -> build-package/pictorix_3.1_amd64.deb
# BUILD_DIR picks the build tree as for scripts/build.sh; PACKAGE_DIR where the package goes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${PACKAGE_DIR:-$root/build-package}

"$root/scripts/deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh"
mkdir -p "$out"
# CPack's own staging tree goes below the output folder; only the .deb stays.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/pictorix_*.deb
