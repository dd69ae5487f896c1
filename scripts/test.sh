#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# SANITIZE=1 runs the same suite in a separate AddressSanitizer + UBSan build.
# Then every fuzz target runs for FUZZ_SECONDS (5) on its seeds and earlier finds, in build-fuzz/;
# FUZZ_SECONDS=0 leaves that out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
if [ "${SANITIZE:-0}" = 1 ]; then
  export BUILD_DIR=$root/build-sanitize
  "$root/scripts/build.sh" -DPICTORIX_SANITIZE=ON
else
  export BUILD_DIR=$root/build
  "$root/scripts/build.sh"
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"

if [ "${FUZZ_SECONDS:-5}" != 0 ]; then
  "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-5}"
fi
