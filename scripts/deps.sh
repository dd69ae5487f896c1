#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Pictorix needs.
# Idempotent: packages already present are left alone, and apt is not touched at all
# when nothing is missing. `scripts/deps.sh fuzz` installs in addition what the fuzz targets
# need (clang with libFuzzer and the sanitizer runtimes); the program and its tests never do.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config clang-format
  # image engine and the libraries behind it
  libfreeimage-dev libtiff-dev libpng-dev libjpeg-dev libjpeg62-turbo-dev
  libarchive-dev
  # colour management of CMYK and Lab pages
  liblcms2-dev
  # drawing, fonts and the window front end
  qt6-base-dev qt6-svg-dev libfontconfig-dev fontconfig
  # fonts: DejaVu as the default face, and metric-compatible stand-ins for the families users
  # name most (Arial, Times New Roman, Courier New, Calibri, Cambria)
  fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  # tests, screenshots and benchmarks
  googletest libgtest-dev libgmock-dev xvfb xauth openbox libbenchmark-dev hyperfine
  libjpeg-turbo-progs
  # the Debian package: dependencies from the linked libraries (dpkg-shlibdeps), its checks
  # (lintian, the AppStream and desktop-entry validators); the completion tests run the
  # generated scripts in the shells themselves
  dpkg-dev lintian appstream desktop-file-utils bash-completion zsh
  # handy for looking at TIFF files by hand and in tests; ICC profiles (a press CMYK one among
  # them) for the colour-management tests
  libtiff-tools libgs-common
  # the sharded-batch test starts a one-node Slurm cluster on this machine, with accounting
  # (slurmdbd on a MariaDB server of the test's own) so that sacct shows the array
  slurm-wlm munge slurmdbd mariadb-server
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
