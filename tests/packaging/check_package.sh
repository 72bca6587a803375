#!/usr/bin/env bash
# Installs a build into a temporary prefix and packs it as a .deb, then checks
# what a user's system gets: the files, the manual page and the documentation,
# the desktop entry and AppStream data (by their validators), the udev rule,
# the package's dependencies and maintainer scripts, and lintian's verdict.
#   check_package.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
id=org.zandrel.ZandrelTool
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ---- cmake --install into a prefix -------------------------------------------
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
installed=(
  bin/Zandrel
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  lib/udev/rules.d/60-zandrel-reader.rules
  share/doc/zandrel-tool/copyright
  share/doc/zandrel-tool/changelog.gz
  share/doc/zandrel-tool/README.md
  share/man/man1/Zandrel.1.gz
)
for size in 16 24 32 48 64 128 256; do
  installed+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${installed[@]}"; do
  [ -f "$prefix/$f" ] || fail "cmake --install: $f missing"
done
[ -x "$prefix/bin/Zandrel" ] || fail "bin/Zandrel is not executable"

# The installed program answers without a display: its version, then its licence.
got="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/Zandrel" --version)" || fail "Zandrel --version failed"
[ "$(sed -n 1p <<<"$got")" = "Zandrel $version" ] || fail "Zandrel --version printed '$got'"
# In the language of the program's settings: the licence's name is the same in both.
[[ "$(sed -n 2p <<<"$got")" == *"GPL-3.0-or-later"* ]] || fail "Zandrel --version names no licence: '$got'"

# The manual page: it renders without a warning, and names what a user and an
# administrator look for.
man_page="$prefix/share/man/man1/Zandrel.1.gz"
if [ -f "$man_page" ]; then
  man_warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >"$work/man.txt")" || fail "man cannot render Zandrel.1"
  [ -z "$man_warnings" ] || fail "Zandrel.1 renders with warnings: $man_warnings"
  gzip -dc "$man_page" >"$work/man.roff"
  # Words as the page's source spells them (roff writes a hyphen as \-).
  for part in '/manufacturing' '/simulate' '/trace=' 'export\-config' 'import\-config' 'compare\-config' \
              '\-\-verify' '\-\-reader' '\-\-help' '\-\-version' '60\-zandrel\-reader.rules' 'ZandrelTool.ini' \
              '.SH OPTIONS' '.SH EXIT STATUS' '.SH FILES'; do
    grep -qF -- "$part" "$work/man.roff" || fail "Zandrel.1 does not mention $part"
  done
  # Every exit code of the configuration commands is explained.
  for code in 0 1 2 3 4; do
    awk '/^\.SH EXIT STATUS/{on=1; next} /^\.SH/{on=0} on' "$work/man.roff" | grep -qx ".B $code" ||
      fail "Zandrel.1 does not explain exit code $code"
  done
fi
# The changelog's latest entry is this version, so the package and its history agree.
changelog="$prefix/share/doc/zandrel-tool/changelog.gz"
if [ -f "$changelog" ]; then
  top="$(gzip -dc "$changelog" | head -1)"
  [[ "$top" == "zandrel-tool ($version) "* ]] || fail "the changelog starts with '$top', not version $version"
fi
grep -q "^Copyright: [0-9]\{4\}" "$prefix/share/doc/zandrel-tool/copyright" ||
  fail "the copyright file has no copyright notice with a year"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the desktop entry names another icon"
grep -qx "Exec=Zandrel" "$prefix/share/applications/$id.desktop" || fail "the desktop entry runs another program"
categories="$(sed -n 's/^Categories=//p' "$prefix/share/applications/$id.desktop")"
for c in Utility Electronics Engineering; do
  [[ ";$categories" == *";$c;"* ]] || fail "the desktop entry's Categories ($categories) lack $c"
done

rule="$prefix/lib/udev/rules.d/60-zandrel-reader.rules"
if [ -f "$rule" ]; then
  line="$(grep -v '^#' "$rule" | grep -v '^$')"
  for part in 'SUBSYSTEM=="hidraw"' 'ATTRS{idVendor}=="0483"' 'ATTRS{idProduct}=="d0d0"' 'TAG+="uaccess"' 'GROUP="plugdev"' 'MODE="0660"'; do
    [[ "$line" == *"$part"* ]] || fail "udev rule lacks $part"
  done
fi

# ---- cpack -G DEB --------------------------------------------------------------
# gzip instead of xz: the same package, packed in a fraction of the time.
if ! (cd "$build" && cpack -G DEB -B "$work/deb" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip) >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
  exit 1
fi
deb="$(ls "$work"/deb/*.deb)"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' | grep -v '/$' | sort >"$work/files"
for f in "${installed[@]}"; do
  grep -qx "/usr/$f" "$work/files" || fail "package: /usr/$f missing"
done
outside="$(grep -v '^/usr/' "$work/files" || true)"
[ -z "$outside" ] || fail "package installs outside /usr: $outside"

[ "$(dpkg-deb -f "$deb" Package)" = zandrel-tool ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends="$(dpkg-deb -f "$deb" Depends)"
has_dependency() {
  local item
  IFS=',' read -ra items <<<"$depends"
  for item in "${items[@]}"; do
    item="${item# }"
    [ "${item%% *}" = "$1" ] && return 0
  done
  return 1
}
for p in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libqcustomplot2.1-qt6 libhidapi-hidraw0 libudev1 zlib1g udev libqt6sql6 libqt6sql6-sqlite; do
  has_dependency "$p" || fail "package does not depend on $p (Depends: $depends)"
done
# Every library the program loads comes from a package it depends on.
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
for soname in $(readelf -d "$work/unpacked/usr/bin/Zandrel" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  owner="$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -1 | cut -d: -f1)"
  if [ -z "$owner" ]; then
    fail "no installed package provides $soname"
  elif ! has_dependency "$owner"; then
    fail "Zandrel needs $soname from $owner, which the package does not depend on"
  fi
done
# Every package is named once.
duplicates="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort | uniq -d)"
[ -z "$duplicates" ] || fail "Depends names $duplicates more than once: $depends"
# Development packages are for building, never for running.
! grep -Eq -- '-dev( |,|$)' <<<"$depends" || fail "package depends on a development package: $depends"

mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] || fail "no executable postinst"
grep -q 'udevadm control --reload-rules' "$work/control/postinst" || fail "postinst does not reload the udev rules"
sh -n "$work/control/postinst" || fail "postinst is not valid sh"

# lintian: no error and no warning (informational tags are shown, not failed on;
# this build's compiler flags are the test build's, not the package's).
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
else
  fail "lintian is not installed (scripts/setup installs it)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures packaging check(s) failed" >&2
  exit 1
fi
echo "packaging: install tree, manual page, documentation, desktop entry, AppStream data, udev rule and .deb are as expected; lintian is clean"
