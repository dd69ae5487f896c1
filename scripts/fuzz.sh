#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UBSan) into build-fuzz/ and runs
# each of them for SECONDS (default 60), one after the other, at the lowest priority.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 1200 convert_file
#
# Targets: convert_file ini_file list_file options name_mask update_answer (default: all).
# Each starts from its seeds (gathered afresh into build-fuzz/seeds/) and from what earlier runs
# found (build-fuzz/corpus/TARGET/, kept between runs). A crash, leak, timeout or broken
# promise of the code is written to build-fuzz/finds/ and makes the script end with status 1.
#
# Environment: FUZZ_BUILD_DIR (build-fuzz/), FUZZ_SKIP_BUILD=1 (use the build as it is),
# FUZZ_TIFF_CORPUS (real TIFF files to seed from; ../shared/corpus/tiff/ beside the project).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(convert_file ini_file list_file options name_mask update_answer)
fi
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  "$root/scripts/deps.sh" fuzz
  BUILD_DIR=$build "$root/scripts/build.sh" -DPICTORIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    >/dev/null
fi

# Seeds: the committed ones, those the program writes itself, and for the file target every
# small TIFF at hand (samples, the shared corpus), behind the two bytes that choose the settings.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/convert_file"
cp -r "$root/fuzz/seeds/." "$seeds/"
"$build/fuzz/seed_writer" "$seeds"
corpus_tiffs=${FUZZ_TIFF_CORPUS:-$root/../shared/corpus/tiff}
i=0
for file in "$seeds"/tiff/*.tif "$root"/samples/*.tif "$corpus_tiffs"/*.tif "$corpus_tiffs"/*.tiff; do
  [ -f "$file" ] && [ "$(stat -c %s "$file")" -le 131072 ] || continue
  seed=$seeds/convert_file/$(printf '%03d' $i)-$(basename "$file")
  # shellcheck disable=SC2059  # the format is the two bytes themselves
  printf "$(printf '\\%03o\\%03o' $((i % 256)) $(((i * 5) % 32)))" >"$seed"
  cat "$file" >>"$seed"
  i=$((i + 1))
done

mkdir -p "$build/corpus" "$build/finds" "$build/fuzz-logs"
# Slow inputs are kept too (slow-unit-*), for a look; only these count as finds.
finds_of() {
  find "$build/finds" \( -name "$1-crash-*" -o -name "$1-leak-*" -o -name "$1-timeout-*" \
    -o -name "$1-oom-*" \) | wc -l
}
status=0
for target in "${targets[@]}"; do
  program=$build/fuzz/${target}_fuzzer
  if [ ! -x "$program" ]; then
    echo "$target: no such fuzz target" >&2
    status=1
    continue
  fi
  # A page may declare millions of pixels in a few bytes and then takes its time, by nature
  # rather than by fault; the run's per-file timeout bounds that, here a minute does.
  extra=(-timeout=25)
  if [ "$target" = convert_file ]; then
    extra=(-timeout=60 -dict="$root/fuzz/tiff.dict" -max_len=131072)
  fi
  mkdir -p "$build/corpus/$target" "$seeds/$target"
  log=$build/fuzz-logs/$target.log
  finds_before=$(finds_of "$target")
  # Per input at most 2 GB; the whole run ends after SECONDS (the outer timeout only catches a
  # target that stops answering altogether).
  if ! nice -n 19 timeout --kill-after=10 $((seconds + 300)) "$program" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/finds/$target-" "${extra[@]}" \
    "$build/corpus/$target" "$seeds/$target" >"$log" 2>&1; then
    status=1
  fi
  stats=$({ grep -E '^#[0-9]+' "$log" || true; } | tail -1 |
    sed -E 's/^#([0-9]+)[[:space:]]+[A-Z]+[[:space:]]+/\1 runs, /')
  echo "$target: ${stats:-no statistics (see $log)}"
  if [ "$(finds_of "$target")" -gt "$finds_before" ] ||
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    echo "$target: FOUND something, see $log and $build/finds/" >&2
    status=1
  fi
done
exit $status
