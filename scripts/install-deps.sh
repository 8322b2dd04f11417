#!/usr/bin/env bash
# Installs every package the build and the tests need, on Debian 12 as root.
# Skips apt entirely when everything is already there, so a second run is fast.
set -euo pipefail

native_packages=(
    cmake make g++ pkg-config
    juce-modules-source libcurl4-gnutls-dev
    libgtest-dev libgmock-dev googletest
    xvfb xauth x11-utils xdotool imagemagick libx11-dev fonts-dejavu-core
    python3
    # The fuzz targets: clang, and libFuzzer with the sanitizers' runtimes.
    clang libclang-rt-14-dev
)
driver_packages=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    wine wine64
)
# 32-bit wine runs the 32-bit driver copy's tests; without it that copy is only built.
optional_packages=(wine32:i386)

missing() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || echo "$pkg"
    done
}

need=$(missing "${native_packages[@]}" "${driver_packages[@]}" "${optional_packages[@]}")
if [ -z "$need" ]; then
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "install-deps: these packages are missing and installing them needs root: $need" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${native_packages[@]}" "${driver_packages[@]}"
if ! apt-get install -y -q --no-install-recommends "${optional_packages[@]}"; then
    echo "install-deps: 32-bit wine is not installable here; the 32-bit driver copy will be built but not run" >&2
fi
