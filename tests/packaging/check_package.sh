#!/usr/bin/env bash
# Installs a build into a temporary prefix and packs it as a .deb, then checks
# what a user's system gets: the files, the desktop entry and AppStream data
# (by their validators), the udev rule, and the package's dependencies and
# maintainer scripts.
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
)
for size in 16 24 32 48 64 128 256; do
  installed+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${installed[@]}"; do
  [ -f "$prefix/$f" ] || fail "cmake --install: $f missing"
done
[ -x "$prefix/bin/Zandrel" ] || fail "bin/Zandrel is not executable"

# The installed program answers without a display.
got="$(env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/Zandrel" --version)" || fail "Zandrel --version failed"
[ "$got" = "Zandrel $version" ] || fail "Zandrel --version printed '$got'"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the desktop entry names another icon"
grep -qx "Exec=Zandrel" "$prefix/share/applications/$id.desktop" || fail "the desktop entry runs another program"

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
# Development packages are for building, never for running.
! grep -Eq -- '-dev( |,|$)' <<<"$depends" || fail "package depends on a development package: $depends"

mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] || fail "no executable postinst"
grep -q 'udevadm control --reload-rules' "$work/control/postinst" || fail "postinst does not reload the udev rules"
sh -n "$work/control/postinst" || fail "postinst is not valid sh"

if [ "$failures" -ne 0 ]; then
  echo "$failures packaging check(s) failed" >&2
  exit 1
fi
echo "packaging: install tree, desktop entry, AppStream data, udev rule and .deb are as expected"
