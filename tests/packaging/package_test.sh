#!/usr/bin/env bash
# Builds the Debian package from a built tree, installs it with apt-get as a user would, uses
# the installed program (help, a conversion, the screenshot mode, shell completion), then purges
# it and checks that nothing of it is left. Needs root; skipped (77) otherwise.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get cpack lintian xvfb-run zsh; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps.sh installs it)"
done

# The package tests of this machine install and remove the same package: one at a time.
exec 9>/tmp/pictorix-package-test.lock
flock 9

# Left by a test that was killed before it could clean up: that install is ours to remove.
marker=/var/tmp/pictorix-package-test.installed
export DEBIAN_FRONTEND=noninteractive
apt_options=(-y -qq -o DPkg::Lock::Timeout=300)
installed() { dpkg-query -W -f='${Status}' pictorix 2>/dev/null | grep -q 'ok installed'; }
if installed; then
  [ -e "$marker" ] || skip "pictorix is installed on this machine; the test would replace it"
  apt-get remove --purge "${apt_options[@]}" pictorix >/dev/null
fi

work=$(mktemp -d)
cleanup() {
  if [ -e "$marker" ]; then
    apt-get remove --purge "${apt_options[@]}" pictorix >/dev/null 2>&1 || dpkg --purge pictorix
    rm -f "$marker"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() {
  echo "FAIL: $*"
  exit 1
}
step() { echo "== $*"; }

# The installed program's window settings and caches go to a home of its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

step "building the package from $build"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/pictorix_*_amd64.deb)
lintian --fail-on error,warning "$deb" 2>&1 | grep -v '^running with root' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian finds errors or warnings"

# Folders the package shares with the system, which must stay after the purge.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's:^\./:/:; s:/$::' | while read -r path; do
  [ -d "$path" ] && echo "$path"
done >"$work/folders-before" || true

step "installing $(basename "$deb")"
touch "$marker"
apt-get install "${apt_options[@]}" --no-install-recommends "$deb" >/dev/null
installed || fail "apt-get did not install the package"
dpkg -L pictorix >"$work/files"

step "pictorix -h"
/usr/bin/pictorix -h | grep -q '^Usage: pictorix -i <filename> \[options\]' || fail "no help"

step "converting a sample"
mkdir "$work/out"
(cd "$work" && /usr/bin/pictorix -q -i "$root/samples/gradient.tif" -o out/)
[ "$(head -c 3 "$work/out/gradient.jpg" | od -An -tx1 | tr -d ' ')" = ffd8ff ] ||
  fail "the installed program wrote no JPEG file"

step "the data the installed program looks for beside /usr/bin"
for file in ../share/pictorix/gfx/handdrawn.zip ../share/pictorix/gfx/contrast.zip \
  ../share/pictorix/pictorix-manual.html; do
  [ -f "/usr/bin/$file" ] || fail "/usr/bin/$file is missing"
done

step "screenshot mode under Xvfb"
mkdir "$work/shots"
# The time limit inside, so that xvfb-run still ends its X server.
xvfb-run -a -s "-screen 0 1024x768x24" timeout 120 /usr/bin/pictorix -t "$work/shots" ||
  fail "the screenshot mode failed"
for shot in rastelin1.jpg rastelin1x.jpg; do
  [ -s "$work/shots/$shot" ] || fail "the screenshot mode wrote no $shot"
done

step "shell completion of --jpg-quality"
offers=$(bash -c '
  source /usr/share/bash-completion/bash_completion
  _completion_loader pictorix   # finds the script by the command name, as on the first Tab
  COMP_LINE="pictorix --jpg-q" COMP_POINT=16 COMP_WORDS=(pictorix --jpg-q) COMP_CWORD=1
  $(complete -p pictorix | sed -n "s/.*-F \([^ ]*\).*/\1/p") pictorix --jpg-q pictorix 2>/dev/null
  printf "%s\n" "${COMPREPLY[@]}"')
[ "$offers" = "--jpg-quality=" ] || fail "bash completion offers \"$offers\" for --jpg-q"
mkdir "$work/empty"  # the default $fpath alone must find it
(cd "$work" && zsh -f "$root/tests/cli/complete_zsh.zsh" "$work/empty" 'pictorix --jpg-q') |
  grep -qx -- 'pictorix --jpg-quality=' || fail "zsh completion does not offer --jpg-quality"

step "purging the package"
apt-get remove --purge "${apt_options[@]}" pictorix >/dev/null
rm -f "$marker"
! installed || fail "pictorix is still installed"
[ -z "$(dpkg-query -W -f='${Status}' pictorix 2>/dev/null | grep -v not-installed)" ] ||
  fail "dpkg still knows pictorix: $(dpkg-query -W -f='${Status}' pictorix)"
left=0
while read -r path; do
  [ "$path" = /. ] && continue
  grep -qxF "$path" "$work/folders-before" && continue
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done <"$work/files"
[ "$left" -eq 0 ] || fail "the purge left files behind"
echo "the package installs, works and purges cleanly"
