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
    # The 32-bit C library: running its loader tells whether this machine
    # can execute 32-bit programs at all.
    libc6:i386
)
# The updater's Windows build: zlib for mingw, and the tools that fetch Debian's
# libpng and libjpeg sources (Debian packages neither for mingw).
windows_updater_packages=(libz-mingw-w64-dev dpkg-dev)
# 32-bit wine runs the 32-bit driver copy's tests. Where 32-bit programs cannot
# execute it must not stay installed: the `wine` wrapper would pick its loader
# for every program and fail.
wine32_package=wine32:i386
ia32_loader=/lib/ld-linux.so.2

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing() {
    local pkg
    for pkg in "$@"; do
        installed "$pkg" || echo "$pkg"
    done
}

need_root() {
    if [ "$(id -u)" != 0 ]; then
        echo "install-deps: $1, which needs root" >&2
        exit 1
    fi
}

# Another apt at work (a second set-up, the system's own updates) holds apt's
# locks: this one waits for them, for a while, instead of failing at once.
apt_lock_wait=${FERNWISE_APT_LOCK_WAIT:-600}
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$apt_lock_wait" "$@"
}

# apt-get update does not wait for the lock of the package lists at all.
apt_update() {
    local deadline=$((SECONDS + apt_lock_wait)) errors status
    errors=$(mktemp)
    while :; do
        status=0
        apt_get update -q 2>"$errors" || status=$?
        if [ "$status" = 0 ] || ! grep -q "Could not get lock" "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
            break
        fi
        echo "install-deps: another apt holds the package lists; waiting for it" >&2
        sleep 5
    done
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
}

apt_updated=no
apt_install() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
        apt_updated=no
    fi
    if [ "$apt_updated" = no ]; then
        apt_update
        apt_updated=yes
    fi
    apt_get install -y -q --no-install-recommends "$@"
}

all_packages=("${native_packages[@]}" "${driver_packages[@]}" "${windows_updater_packages[@]}")
need=$(missing "${all_packages[@]}")
if [ -n "$need" ]; then
    need_root "these packages are missing: $(echo $need)"
    apt_install "${all_packages[@]}"
fi

if "$ia32_loader" --version >/dev/null 2>&1; then
    if ! installed "$wine32_package"; then
        need_root "32-bit wine is missing"
        apt_install "$wine32_package" ||
            echo "install-deps: 32-bit wine is not installable here; the 32-bit driver copy will be built but not run" >&2
    fi
elif installed "$wine32_package"; then
    need_root "32-bit wine must go (this machine cannot execute 32-bit programs)"
    echo "install-deps: this machine cannot execute 32-bit programs: removing 32-bit wine, which would break the wine command" >&2
    apt_get remove -y -q "$wine32_package"
fi

# libpng and libjpeg for the Windows build of the updater, built once into a cache.
"$(dirname "$0")/install-mingw-image-libs.sh" >/dev/null
