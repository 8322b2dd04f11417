#!/usr/bin/env bash
# Builds the driver's benchmarks in the 64-bit driver tree and runs them in
# full under wine, in a wine prefix of their own:
#   sample conversion against memcpy, 64 to 2048 frames, 24-bit and 16-bit;
#   the streaming thread's turnaround with the simulated device clocked at
#   the real packet period, for every buffer size.
# Usage: bench/driver/run.sh [SECONDS per buffer size, default 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
tree=$root/build/win-x86_64
seconds=${1:-3}

cmake -S . -B "$tree" --toolchain "$root/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tree" -j"$(nproc)" --target siskin_wine_probe siskin_conversion_bench siskin_turnaround_bench

prefix=$tree/wineprefix-bench
runner=$root/tests/driver/wine-test.sh
bash "$runner" prepare "$prefix" x86_64 "$tree/bin/siskin_wine_probe.exe" >/dev/null
trap 'bash "$runner" finish "$prefix"' EXIT

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$tree/CMakeCache.txt")
echo "driver tree $tree, build type ${build_type:-none}"
bash "$runner" run "$prefix" "$tree/bin/siskin_conversion_bench.exe"
echo
bash "$runner" run "$prefix" "$tree/bin/siskin_turnaround_bench.exe" --seconds "$seconds" 64 128 256 512 1024 2048
