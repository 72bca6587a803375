#!/bin/sh
# Folder arrows point one way: app -> assembly -> pages -> device -> nfc ->
# protocol -> platform; the history store sits beside nfc, above protocol and
# platform, so pages, assembly and app may read it. A file may include its own folder and any folder of a
# lower layer, never one above; the device window frame knows no page folder.
# Pages share a layer: where one subsystem works through another (the log
# read through the bootloader, the calibration through the MIPEX console)
# a page folder may include another.
# Usage: check_includes.sh SRC_DIR
set -eu
src=${1:?usage: check_includes.sh SRC_DIR}

# The layer of a folder; pages share one layer.
layer() {
    case $1 in
    platform) echo 0 ;;
    protocol) echo 1 ;;
    nfc | history) echo 2 ;;
    device | sim) echo 3 ;;
    config | monitor | logs | production | calibration | bootloader | radio | mipex | historyview) echo 4 ;;
    assembly) echo 5 ;;
    app) echo 6 ;;
    *) echo unknown ;;
    esac
}

status=0
for dir in "$src"/*/; do
    from=$(basename "$dir")
    from_layer=$(layer "$from")
    if [ "$from_layer" = unknown ]; then
        echo "src/$from/: a folder without a layer; add it to $0"
        status=1
        continue
    fi
    # Every project include of the folder's files: file:line:folder
    grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z]+/' "$dir" |
        sed -E 's/#[[:space:]]*include[[:space:]]+"//; s|/$||' >"${TMPDIR:-/tmp}/zt-includes.$$" || true
    while IFS= read -r hit; do
        to=${hit##*:}
        where=${hit%:*}
        [ "$to" = "$from" ] && continue
        to_layer=$(layer "$to")
        [ "$to_layer" = 4 ] && [ "$from_layer" = 4 ] && continue
        if [ "$to_layer" = unknown ] || [ "$to_layer" -ge "$from_layer" ]; then
            echo "${where#"$src"/}: src/$from/ must not include from src/$to/"
            status=1
        fi
    done <"${TMPDIR:-/tmp}/zt-includes.$$"
    rm -f "${TMPDIR:-/tmp}/zt-includes.$$"
done
[ $status -eq 0 ] && echo "include layers hold"
exit $status
