#!/usr/bin/env bash
# Builds static libpng and libjpeg for 64-bit mingw-w64, which Debian does not
# package, from Debian's own source packages. Debian's JUCE leaves out JUCE's
# bundled copies, and the Windows build of the updater needs them to read images.
#   install-mingw-image-libs.sh        prints the folder the libraries are in
# The result is kept in a cache folder shared by every clone on this machine;
# a second run finds it and does nothing, and one started while another builds
# waits for that build. Needs root the first time (apt-get).
# FERNWISE_MINGW_LIBS_CACHE names another cache folder.
# The machine's own apt sources are left as they are: the sources are fetched
# through a private apt configuration that knows only a deb-src entry.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# Versions served by Debian 12's main suite; a newer revision is taken when a
# point release has replaced the pinned one.
png_version=1.6.39-2+deb12u5
jpeg_version=1:2.1.5-2
triple=x86_64-w64-mingw32
cache_root=${FERNWISE_MINGW_LIBS_CACHE:-/var/cache/fernwise-mingw}
stamp_name="libpng-${png_version}_libjpeg-${jpeg_version//:/_}_${triple}"
prefix=$cache_root/$stamp_name

# Prints the folder and ends when the libraries are already there.
exit_if_built() {
    if [ -f "$prefix/complete" ]; then
        echo "$prefix"
        exit 0
    fi
}
exit_if_built

# One build at a time: a second run, from another clone or a configure of the
# Windows tree, waits here for the first and then finds its result.
mkdir -p "$cache_root"
exec {lock}>"$cache_root/lock"
if ! flock -n "$lock"; then
    echo "install-mingw-image-libs: waiting for another build into $cache_root to end" >&2
    if ! flock -w "${FERNWISE_MINGW_LIBS_WAIT:-900}" "$lock"; then
        echo "install-mingw-image-libs: the other build into $cache_root has not ended in time" >&2
        exit 1
    fi
fi
exit_if_built

work=$cache_root/work
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
# The source entry names the same archive that the machine's own apt
# configuration installs Debian 12's packages from.
archive=$(apt-cache policy | awk '$3 == "bookworm/main" && $5 == "Packages" { print $2; exit }')
if [ -z "$archive" ]; then
    echo "install-mingw-image-libs: no apt source of Debian 12's main suite is configured" >&2
    exit 1
fi
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive bookworm main" >"$work/apt/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache"
    -o "APT::Sandbox::User=root"
)
# Runs one step with its output added to a log. A failed step is named, with
# the end of its log; the log stays in the work folder until the next run.
step() {
    local what=$1 log=$2
    shift 2
    if ! "$@" >>"$log" 2>&1; then
        echo "install-mingw-image-libs: $what failed; the end of $log:" >&2
        tail -40 "$log" >&2
        exit 1
    fi
}

step "fetching the source package lists" "$work/apt-update.log" apt-get "${apt_options[@]}" update -q

# apt-get source unpacks with Debian's patches applied.
fetch_source() {
    local package=$1 version=$2
    if ! (cd "$work/src" && apt-get "${apt_options[@]}" source -q "$package=$version") >>"$work/fetch.log" 2>&1; then
        echo "install-mingw-image-libs: $package $version is no longer served; taking the current one" >&2
        step "fetching the source of $package" "$work/fetch.log" \
            env -C "$work/src" apt-get "${apt_options[@]}" source -q "$package"
    fi
}
fetch_source libpng1.6 "$png_version"
fetch_source libjpeg-turbo "$jpeg_version"

toolchain=$repo/cmake/mingw-x86_64.cmake
build_static() {
    local name=$1 source=$2 build=$3
    shift 3
    step "configuring $name" "$build.log" cmake -S "$source" -B "$build" --toolchain "$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    step "building $name" "$build.log" cmake --build "$build" -j"${FERNWISE_JOBS:-3}"
    step "installing $name" "$build.log" cmake --install "$build"
}

png_source=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
build_static libpng "$png_source" "$work/build-png" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include

# No SIMD: nasm is not needed, and images here are small.
jpeg_source=$(find "$work/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
build_static libjpeg "$jpeg_source" "$work/build-jpeg" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# JUCE's image code reads libjpeg's internal header too.
cp "$jpeg_source/jpegint.h" "$prefix/include/"

rm -rf "$work"
touch "$prefix/complete"
echo "$prefix"
