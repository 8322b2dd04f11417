#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
# Usage: ./test.sh            (as root on a fresh Debian 12 machine, or with the packages installed)
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)

scripts/install-deps.sh

# The sanitizer tree: the updater's unit tests under ASan and UBSan.
cmake -S . -B build/sanitized -DFERNWISE_SANITIZE=ON >/dev/null
cmake --build build/sanitized -j"$jobs"

trees=("$root/build/sanitized")

# The fuzz targets, built with clang: each runs over its corpus and briefly beyond.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DFERNWISE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$jobs"
trees+=("$root/build/fuzz")

# The driver, cross-built for 64-bit and 32-bit Windows.
if [ -f KsAsioDriver/CMakeLists.txt ]; then
    for arch in x86_64 i686; do
        cmake -S . -B "build/win-$arch" --toolchain "$root/cmake/mingw-$arch.cmake" >/dev/null
        cmake --build "build/win-$arch" -j"$jobs"
        trees+=("$root/build/win-$arch")
    done
fi

# The native tree; its ctest run takes in the other trees' tests.
other=$(IFS=';'; echo "${trees[*]}")
cmake -S . -B build/native "-DFERNWISE_OTHER_TEST_TREES=$other" >/dev/null
cmake --build build/native -j"$jobs"

ctest --test-dir build/native --output-on-failure -j"$jobs" --timeout 600
