#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
# Usage: ./test.sh            (as root on a fresh Debian 12 machine, or with the packages installed)
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)

scripts/install-deps.sh

# The sanitizer tree: the updater's unit tests under ASan and UBSan.
cmake -S . -B build/sanitized -DFERNWISE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/sanitized -j"$jobs"

trees=("$root/build/sanitized")

# The fuzz targets, built with clang: each runs over its corpus and briefly beyond.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DFERNWISE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$jobs"
trees+=("$root/build/fuzz")

# What ships is tested as it ships: optimised, with debug information.
release=-DCMAKE_BUILD_TYPE=RelWithDebInfo

# The driver, cross-built for 64-bit and 32-bit Windows. The 32-bit copy is
# always built; its tests are skipped, saying why, where 32-bit programs cannot run.
if [ -f KsAsioDriver/CMakeLists.txt ]; then
    for arch in x86_64 i686; do
        cmake -S . -B "build/win-$arch" --toolchain "$root/cmake/mingw-$arch.cmake" "$release" >/dev/null
        cmake --build "build/win-$arch" -j"$jobs"
        trees+=("$root/build/win-$arch")
    done
fi

# The updater for 64-bit Windows; its tests run under wine.
cmake -S . -B build/win-updater --toolchain "$root/cmake/mingw-x86_64.cmake" \
    -DFERNWISE_WINDOWS_UPDATER=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win-updater -j"$jobs"
trees+=("$root/build/win-updater")

# The native tree; its ctest run takes in the other trees' tests.
other=$(IFS=';'; echo "${trees[*]}")
cmake -S . -B build/native "$release" "-DFERNWISE_OTHER_TEST_TREES=$other" >/dev/null
cmake --build build/native -j"$jobs"

status=0
ctest --test-dir build/native --output-on-failure -j"$jobs" --timeout 600 || status=$?

# ctest lists skipped tests without their reason: say it once per tree.
for reason in build/win-*/wineprefix/siskin-skip-reason; do
    [ -f "$reason" ] && echo "$(dirname "$(dirname "$reason")"): $(cat "$reason")"
done
exit "$status"
