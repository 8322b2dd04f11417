#!/usr/bin/env bash
# Runs the driver's Windows test programs under wine, in a wine prefix that
# belongs to one build tree.
#   wine-test.sh prepare PREFIX ARCH PROBE [display]
#                                             builds the prefix afresh and notes whether ARCH programs run in it;
#                                             "display" readies it for run-display
#   wine-test.sh run PREFIX PROGRAM [ARGS]    runs one test program; exits 77 (skipped), saying why, where this
#                                             machine cannot execute ARCH programs
#   wine-test.sh run-display PREFIX PROGRAM [ARGS]
#                                             the same on a private X server of its own, for programs that
#                                             show windows; the prefix must be one that no other program uses
#   wine-test.sh finish PREFIX                ends the prefix's wine server
set -euo pipefail

mode=$1
prefix=$2
shift 2

# The loaders themselves, never the `wine` wrapper: once a 32-bit loader is
# installed the wrapper picks it for every program, and some kernels cannot
# execute 32-bit programs at all. The prefix is always booted 64-bit; 32-bit
# programs run in it through the 32-bit loader.
wine64=${SISKIN_WINE64:-/usr/lib/wine/wine64}
wine32=${SISKIN_WINE32:-/usr/lib/wine/wine}
wineserver=${SISKIN_WINESERVER:-wineserver}
state_file=$prefix/siskin-test-state
reason_file=$prefix/siskin-skip-reason

# The loader for programs of one word size.
loader_for() {
    case $1 in
    i686) echo "$wine32" ;;
    *) echo "$wine64" ;;
    esac
}

# Empty when this machine can start the 32-bit loader; else one line saying why not.
why_no_32bit() {
    local output
    if [ ! -e "$wine32" ]; then
        echo "32-bit wine ($wine32) is not installed"
    elif ! output=$("$wine32" --version 2>&1); then
        echo "this machine cannot execute 32-bit programs ($wine32: ${output##*: })"
    fi
}

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Without a display, a message box returns at once instead of waiting for a click.
# Programs that need windows get a private server (run-display), never the user's.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY

# Runs wine with a private Xvfb as its display. The prefix's desktop process
# takes the display of whichever program starts it, so nothing of the prefix
# may run before (it would have no display) or after (the server is gone):
# the prefix's wine server is ended on both sides.
run_with_private_display() {
    local display_number="" status=0 waited
    scratch=$(mktemp -d)
    xvfb_pid=""
    # Also when ctest gives up on the program: no server is left behind.
    trap 'end_private_display' EXIT
    trap 'exit 143' TERM INT
    "$wineserver" -k >/dev/null 2>&1 || true
    # Xvfb picks a free display number itself and writes it once it accepts clients.
    : >"$scratch/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for ((waited = 0; waited < 200; ++waited)); do
        if read -r display_number <"$scratch/display" 2>/dev/null && [ -n "$display_number" ]; then
            break
        fi
        display_number=""
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ -z "$display_number" ]; then
        echo "Xvfb did not come up (is the xvfb package installed?)" >&2
        cat "$scratch/xvfb.log" >&2
        exit 1
    fi

    DISPLAY=":$display_number" "$loader" "$@" || status=$?
    exit "$status"
}

end_private_display() {
    "$wineserver" -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}

case $mode in
prepare)
    arch=$1
    probe=$2
    purpose=${3:-}
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
    mkdir -p "$prefix"
    echo "$arch" >"$prefix/siskin-arch"
    if [ "$arch" = i686 ]; then
        reason=$(why_no_32bit)
        if [ -n "$reason" ]; then
            echo "skipped: $reason; the $arch driver copy is built but its tests do not run here" | tee "$reason_file"
            echo unavailable >"$state_file"
            exit 0
        fi
    fi
    if ! "$wine64" wineboot -i >"$prefix.wineboot.log" 2>&1; then
        echo "wineboot failed for $prefix:" >&2
        cat "$prefix.wineboot.log" >&2
        exit 1
    fi
    if [ "$purpose" = display ]; then
        # Xvfb has no window manager: wine draws the frames itself and does
        # not wait, seconds each time, for a manager to take windows down.
        "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$prefix.wineboot.log" 2>&1 || true
    fi
    if ! "$(loader_for "$arch")" "$probe"; then
        echo "$arch programs do not run under wine in $prefix" >&2
        exit 1
    fi
    echo ready >"$state_file"
    ;;
run | run-display)
    state=$(cat "$state_file" 2>/dev/null || echo missing)
    case $state in
    ready) ;;
    unavailable)
        cat "$reason_file"
        exit 77
        ;;
    *)
        echo "the wine prefix $prefix was not prepared" >&2
        exit 1
        ;;
    esac
    loader=$(loader_for "$(cat "$prefix/siskin-arch")")
    if [ "$mode" = run ]; then
        exec "$loader" "$@"
    fi
    run_with_private_display "$@"
    ;;
finish)
    "$wineserver" -k >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 prepare|run|run-display|finish PREFIX ..." >&2
    exit 2
    ;;
esac
