#!/usr/bin/env bash
# Pictorix side by side with libvips (vipsthumbnail), ImageMagick (mogrify) and GraphicsMagick
# (gm mogrify) on a generated corpus of six sets, all writing JPEG at quality 95 without chroma
# subsampling. Prints per set the wall time, processor time and peak memory (all processes of
# a tool together) of each, and each one's wall time as a multiple of Pictorix's. Two more
# rows show the floor: FreeImage alone decoding and saving every page, no stages, as many
# processes as cores, with the allocator set up as Pictorix's helpers have it and as glibc
# leaves it (their outputs are compared byte for byte, with each other and with Pictorix's).
#
#   bench/compare.sh
#
# BENCH_DIR    where the corpus and the outputs go (default /tmp/pictorix-compare)
# BENCH_SCALE  multiplies the number of files of every set (default 1; 0.25 for a quick look)
# BENCH_SETS   a space-separated subset of the set folders to run
# BENCH_REPEAT runs of each tool on each set, of which the fastest counts (default 1)
# BENCH_HUGE   1 (default) adds the set of one 400-megapixel page (20000 x 20000 RGB,
#              uncompressed strips, 1.2 GB), generated on first use and run by Pictorix,
#              vipsthumbnail and the bare loop only; 0 leaves it out
#
# Every row also gives the tool's wall time as a multiple of the bare loop's on that set. On the
# huge page a row "pictorix-one-core" (taskset to one core) shows what encoding the page on
# several threads gains; its file must be the same bytes as on every core.
#
# BENCH_RESIZE 1 (default) adds three resize sets, Lanczos 3 at quality 95 without chroma
#              subsampling, against `vips resize` (one process per file, each on every core) and
#              ImageMagick's `mogrify -filter Lanczos -resize`: the 400-megapixel page to 10 %
#              (without ImageMagick), the 96-megapixel pages and the 12-megapixel ones to 25 %.
#              `resize` alone runs only these.
#
# Missing peers are installed with apt-get (through sudo when not root). Not run by the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=${BENCH_DIR:-/tmp/pictorix-compare}
scale=${BENCH_SCALE:-1}
repeat=${BENCH_REPEAT:-1}
huge=${BENCH_HUGE:-1}
resize=${BENCH_RESIZE:-1}
jobs=$(nproc)

peers=()
command -v vipsthumbnail >/dev/null || peers+=(libvips-tools)
command -v vips >/dev/null || peers+=(libvips-tools)
command -v mogrify >/dev/null || peers+=(imagemagick)
command -v gm >/dev/null || peers+=(graphicsmagick)
if [ ${#peers[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${peers[@]}" >/dev/null
fi

"$root/scripts/build.sh" >/dev/null
cmake --build "$build" --target bench_make_corpus bench_bare_loop bench_measure >/dev/null
tools=$build/bench

corpus=$work/corpus-$scale
if [ ! -f "$corpus/complete" ]; then
  rm -rf "$corpus"
  "$tools/bench_make_corpus" "$corpus" "$scale" >/dev/null
  touch "$corpus/complete"
fi
huge_set=7_rgb_400mp_none
huge_folder=$work/huge
sets=${BENCH_SETS:-$(cd "$corpus" && ls -d */ | tr -d / | tr '\n' ' ')}
if [ "$huge" = 1 ] && [ -z "${BENCH_SETS:-}" ]; then sets="$sets $huge_set"; fi
if [ "$resize" = resize ]; then sets=""; fi
resize_sets=()
if [ "$resize" != 0 ]; then
  resize_sets=("2_rgb_12mp_none_deflate 25" "3_rgb_96mp_none 25")
  [ "$huge" = 1 ] && resize_sets+=("$huge_set 10")
fi
needs_huge=" $sets ${resize_sets[*]} "
if [[ "$needs_huge" == *" $huge_set "* ]] && [ ! -f "$huge_folder/complete" ]; then
  rm -rf "$huge_folder"
  mkdir -p "$huge_folder/$huge_set"
  "$tools/bench_make_corpus" --huge "$huge_folder/$huge_set/rgb_400mp_000.tif" 20000 20000
  touch "$huge_folder/complete"
fi

# ImageMagick's Debian policy caps a picture at 128 megapixels and its pixel cache at 256 MiB
# of memory and 1 GiB of disk; the limits are raised so that the 96-megapixel set is converted
# at all, in memory as the other tools do.
export MAGICK_AREA_LIMIT=4GP MAGICK_MEMORY_LIMIT=8GiB MAGICK_MAP_LIMIT=8GiB
export MAGICK_DISK_LIMIT=16GiB MAGICK_WIDTH_LIMIT=64KP MAGICK_HEIGHT_LIMIT=64KP

# Runs one tool on one set into a fresh output folder; prints "wall cpu peak status".
measure() {
  local out=$1
  shift
  rm -rf "$out"
  mkdir -p "$out"
  "$tools/bench_measure" "$@" 2>&1 >/dev/null | tail -n 1
}

set_folder() {
  if [ "$1" = "$huge_set" ]; then echo "$huge_folder/$1"; else echo "$corpus/$1"; fi
}

# True when every JPEG below folder $1 decodes (djpeg) to the same picture as its namesake in $2.
same_pictures() {
  local a=$1 b=$2 file
  while IFS= read -r file; do
    [ -f "$b/$file" ] || return 1
    cmp -s <(djpeg -ppm "$a/$file") <(djpeg -ppm "$b/$file") || return 1
  done < <(cd "$a" && find . -type f -name '*.jpg')
}

run_tool() {
  local tool=$1 set=$2 out=$3
  local folder
  folder=$(set_folder "$set")
  local files=("$folder"/*.tif)
  case $tool in
    pictorix)
      measure "$out" "$build/pictorix" -q -i "$folder/" -o "$out" --jpg-quality=95 \
        --jpg-chroma=none ;;
    pictorix-one-core)
      # The same, held to one core: one helper encoding the page on one thread. Against the
      # row above, the scaling of encoding a large page on several threads.
      measure "$out" taskset -c 0 "$build/pictorix" -q -i "$folder/" -o "$out" --jpg-quality=95 \
        --jpg-chroma=none ;;
    vipsthumbnail)
      # A size no picture reaches, and ">" so that nothing is enlarged: converted as it is.
      measure "$out" vipsthumbnail --size='1000000x1000000>' \
        -o "$out/%s.jpg[Q=95,subsample_mode=off]" "${files[@]}" ;;
    mogrify)
      measure "$out" mogrify -path "$out" -format jpg -quality 95 -sampling-factor 1x1 \
        "${files[@]}" ;;
    gm)
      # gm puts each file below the output folder under its whole input path.
      measure "$out" gm mogrify -output-directory "$out" -create-directories -format jpg \
        -quality 95 -sampling-factor 1x1 "${files[@]}" ;;
    bare)
      # As Pictorix starts its helpers: heap kept for reuse and backed by huge pages.
      measure "$out" env GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$tools/bench_bare_loop" \
        --jobs="$jobs" "$out" "${files[@]}" ;;
    bare-default-alloc)
      measure "$out" "$tools/bench_bare_loop" --jobs="$jobs" --allocator=default "$out" \
        "${files[@]}" ;;
  esac
}

all_tools=(pictorix pictorix-one-core vipsthumbnail mogrify gm bare bare-default-alloc)
declare -A total_wall total_cpu
for tool in "${all_tools[@]}"; do total_wall[$tool]=0; total_cpu[$tool]=0; done

echo "Corpus: $corpus (scale $scale), $(nproc) cores, Pictorix with default settings"
printf '%-26s %-20s %9s %9s %9s %8s %8s %s\n' set tool wall_s cpu_s peak_MB vs_pict vs_bare note
for set in $sets; do
  declare -A wall_of=() cpu_of=() peak_of=() note_of=()
  ran=()
  for tool in "${all_tools[@]}"; do
    # The peers that hold a picture several times over in memory are left out of the huge page.
    if [ "$set" = "$huge_set" ] &&
      [[ " pictorix pictorix-one-core vipsthumbnail bare " != *" $tool "* ]]; then
      continue
    fi
    [ "$tool" = pictorix-one-core ] && [ "$set" != "$huge_set" ] && continue
    wall=
    for ((run = 0; run < repeat; ++run)); do
      read -r w c p s < <(run_tool "$tool" "$set" "$work/out-$tool")
      if [ -z "$wall" ] || awk -v a="$w" -v b="$wall" 'BEGIN { exit !(a < b) }'; then
        wall=$w cpu=$c peak=$p status=$s
      fi
    done
    note=""
    [ "$status" != 0 ] && note="exit status $status"
    files=$(find "$work/out-$tool" -type f | wc -l)
    note="$note $files files"
    # The floor is only a floor when it writes what Pictorix writes.
    if [ "$tool" = pictorix-one-core ]; then
      if diff -r -q "$work/out-pictorix" "$work/out-$tool" >/dev/null; then
        note="$note, same bytes as pictorix"
      else
        note="$note, OUTPUT DIFFERS from pictorix"
      fi
    fi
    # A page of 16 megapixels or more is encoded in stretches and carries restart markers that
    # FreeImage's one pass has not: other bytes, which must still decode to the same picture.
    if [ "$tool" = bare ]; then
      if diff -r -q "$work/out-pictorix" "$work/out-$tool" >/dev/null; then
        note="$note, same bytes as pictorix"
      elif same_pictures "$work/out-pictorix" "$work/out-$tool"; then
        note="$note, same picture as pictorix (restart markers in pictorix's)"
      else
        note="$note, OUTPUT DIFFERS from pictorix"
      fi
    fi
    if [ "$tool" = bare-default-alloc ]; then
      if diff -r -q "$work/out-bare" "$work/out-$tool" >/dev/null; then
        note="$note, same bytes as bare"
      else
        note="$note, OUTPUT DIFFERS from bare"
      fi
    fi
    wall_of[$tool]=$wall cpu_of[$tool]=$cpu peak_of[$tool]=$peak note_of[$tool]=$note
    ran+=("$tool")
    # The huge page is not run by every tool, so it stays out of the totals.
    [ "$set" = "$huge_set" ] && continue
    [ "$tool" = pictorix-one-core ] && continue
    total_wall[$tool]=$(awk -v a="${total_wall[$tool]}" -v b="$wall" 'BEGIN { print a + b }')
    total_cpu[$tool]=$(awk -v a="${total_cpu[$tool]}" -v b="$cpu" 'BEGIN { print a + b }')
  done
  for tool in "${ran[@]}"; do
    vs_pictorix=$(awk -v a="${wall_of[$tool]}" -v b="${wall_of[pictorix]}" \
      'BEGIN { printf "%.2f", a / b }')
    vs_bare=$(awk -v a="${wall_of[$tool]}" -v b="${wall_of[bare]}" 'BEGIN { printf "%.2f", a / b }')
    printf '%-26s %-20s %9.2f %9.2f %9.0f %8s %8s %s\n' "$set" "$tool" "${wall_of[$tool]}" \
      "${cpu_of[$tool]}" "${peak_of[$tool]}" "$vs_pictorix" "$vs_bare" "${note_of[$tool]}"
  done
  unset wall_of cpu_of peak_of note_of
done

# The resize sets: each tool brings every file of a set to a percentage of its size.
run_resize() {
  local tool=$1 set=$2 percent=$3 out=$4
  local folder
  folder=$(set_folder "$set")
  local files=("$folder"/*.tif)
  case $tool in
    pictorix)
      measure "$out" "$build/pictorix" -q -i "$folder/" -o "$out" --jpg-quality=95 \
        --jpg-chroma=none --resize-algorithm=lanczos --width="$percent" --height="$percent" \
        --width-unit=percent --height-unit=percent ;;
    vips)
      local scale
      scale=$(awk -v p="$percent" 'BEGIN { print p / 100 }')
      measure "$out" sh -c 'scale=$1 out=$2; shift 2; for f; do b=${f##*/};
        vips resize "$f" "$out/${b%.tif}.jpg[Q=95,subsample_mode=off]" "$scale" \
          --kernel lanczos3 || exit 1; done' sh "$scale" "$out" "${files[@]}" ;;
    mogrify)
      measure "$out" mogrify -path "$out" -format jpg -quality 95 -sampling-factor 1x1 \
        -filter Lanczos -resize "$percent%" "${files[@]}" ;;
  esac
}

if [ ${#resize_sets[@]} -gt 0 ]; then
  echo
  printf '%-26s %-20s %9s %9s %9s %8s %s\n' "resize set" tool wall_s cpu_s peak_MB vs_pict note
fi
for entry in "${resize_sets[@]}"; do
  read -r set percent <<<"$entry"
  declare -A wall_of=() cpu_of=() peak_of=() note_of=()
  ran=()
  for tool in pictorix vips mogrify; do
    [ "$set" = "$huge_set" ] && [ "$tool" = mogrify ] && continue
    wall=
    for ((run = 0; run < repeat; ++run)); do
      read -r w c p s < <(run_resize "$tool" "$set" "$percent" "$work/out-resize-$tool")
      if [ -z "$wall" ] || awk -v a="$w" -v b="$wall" 'BEGIN { exit !(a < b) }'; then
        wall=$w cpu=$c peak=$p status=$s
      fi
    done
    note=""
    [ "$status" != 0 ] && note="exit status $status"
    note="$note $(find "$work/out-resize-$tool" -type f | wc -l) files"
    wall_of[$tool]=$wall cpu_of[$tool]=$cpu peak_of[$tool]=$peak note_of[$tool]=$note
    ran+=("$tool")
  done
  for tool in "${ran[@]}"; do
    vs_pictorix=$(awk -v a="${wall_of[$tool]}" -v b="${wall_of[pictorix]}" \
      'BEGIN { printf "%.2f", a / b }')
    printf '%-26s %-20s %9.2f %9.2f %9.0f %8s %s\n' "$set to $percent %" "$tool" \
      "${wall_of[$tool]}" "${cpu_of[$tool]}" "${peak_of[$tool]}" "$vs_pictorix" "${note_of[$tool]}"
  done
  unset wall_of cpu_of peak_of note_of
done
[ -z "$sets" ] && exit 0

echo
printf '%-26s %-20s %9s %9s %18s\n' "all sets but the huge" tool wall_s cpu_s vs_pictorix
for tool in "${all_tools[@]}"; do
  [ "$tool" = pictorix-one-core ] && continue
  ratio=$(awk -v a="${total_wall[$tool]}" -v b="${total_wall[pictorix]}" \
    'BEGIN { printf "%.2f", a / b }')
  printf '%-26s %-20s %9.2f %9.2f %18s\n' "" "$tool" "${total_wall[$tool]}" \
    "${total_cpu[$tool]}" "$ratio"
done
echo
awk -v p="${total_wall[pictorix]}" -v b="${total_wall[bare]}" \
  'BEGIN { printf "Pictorix takes %.2f times the time of FreeImage alone over all sets.\n", p / b }'
