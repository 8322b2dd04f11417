#!/usr/bin/env bash
# Runs the driver's Windows test programs under wine, in a wine prefix that
# belongs to one build tree.
#   wine-test.sh prepare PREFIX ARCH PROBE    builds the prefix afresh and notes whether ARCH programs run in it
#   wine-test.sh run PREFIX PROGRAM [ARGS]    runs one test program; exits 77 (skipped) where ARCH cannot run
#   wine-test.sh finish PREFIX                ends the prefix's wine server
set -euo pipefail

mode=$1
prefix=$2
shift 2

wine=${SISKIN_WINE:-wine}
wineserver=${SISKIN_WINESERVER:-wineserver}
state_file=$prefix/siskin-test-state

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Without a display, a message box returns at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY

case $mode in
prepare)
    arch=$1
    probe=$2
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
    if ! "$wine" wineboot -i >"$prefix.wineboot.log" 2>&1; then
        echo "wineboot failed for $prefix:" >&2
        cat "$prefix.wineboot.log" >&2
        exit 1
    fi
    if "$wine" "$probe"; then
        echo ready >"$state_file"
    elif [ "$arch" = i686 ]; then
        echo "32-bit programs do not run under this wine (no wine32?): the $arch driver tests are skipped"
        echo unavailable >"$state_file"
    else
        echo "$arch programs do not run under wine in $prefix" >&2
        exit 1
    fi
    ;;
run)
    state=$(cat "$state_file" 2>/dev/null || echo missing)
    case $state in
    ready) exec "$wine" "$@" ;;
    unavailable)
        echo "skipped: this wine cannot run these programs"
        exit 77
        ;;
    *)
        echo "the wine prefix $prefix was not prepared" >&2
        exit 1
        ;;
    esac
    ;;
finish)
    "$wineserver" -k >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 prepare|run|finish PREFIX ..." >&2
    exit 2
    ;;
esac
