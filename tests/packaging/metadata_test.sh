#!/usr/bin/env bash
# The desktop entry, the AppStream entry and the Debian changelog agree with one another and
# with the program's version, and the validators of desktops and software centres accept them.
#   metadata_test.sh SOURCE_DIR VERSION
set -euo pipefail
src=$1
version=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

metainfo=$(ls "$src"/data/*.metainfo.xml)
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
# Software centres find the program's entry by the ID, so every name must be that ID.
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$metainfo is not named $id.metainfo.xml"
desktop=$src/data/$id.desktop
[ -f "$desktop" ] || fail "no desktop entry $id.desktop beside the AppStream entry"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream entry does not launch $id.desktop"
grep -q "setDesktopFileName(QStringLiteral(\"$id\"))" "$src/src/app/window_app.cpp" ||
  fail "the window does not name its desktop entry $id"

# "Open with" hands the chosen files over as arguments.
grep -qx 'Exec=pictorix %F' "$desktop" || fail "the desktop entry does not take files (%F)"
grep -q '^MimeType=.*image/tiff;' "$desktop" || fail "the desktop entry does not open TIFF files"
grep -q '<mediatype>image/tiff</mediatype>' "$metainfo" || fail "the AppStream entry lacks TIFF"

release=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo" | head -1)
[ "$release" = "$version" ] || fail "newest AppStream release is $release, the program is $version"
changelog=$(sed -n '1s/^pictorix (\([^)]*\)).*/\1/p' "$src/packaging/changelog")
[ "$changelog" = "$version" ] || fail "newest changelog entry is $changelog, the program is $version"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
# Offline: the home page and the published screenshot cannot be fetched from here.
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

[ "$failures" -eq 0 ]
