#!/usr/bin/env bash
# A long fuzzing campaign over the updater's parsers and image locations.
#
# Usage: scripts/fuzz-campaign.sh [--minutes N | --runs N] [--jobs N] [target...]
#   --minutes N   how long each target runs (default 10)
#   --runs N      how many inputs each target runs instead, in total over its jobs
#   --jobs N      how many cores each target runs on (default 1)
#   target        catalogue, sysex_reply, image_programming, image_location (default: all four)
#
# Installs what it needs (scripts/install-deps.sh), builds the fuzz tree
# (build/fuzz, clang), runs the targets one after another,
# and adds the inputs that reach new code to tests/fuzz/corpus/<target>/, ready
# to be committed. Crashes are kept in build/fuzz/campaign/<target>/crashes/:
# each one becomes a fixture in the ordinary tests and is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

minutes=10
runs=""
jobs=1
targets=()

while [ $# -gt 0 ]; do
    case "$1" in
        --minutes) minutes=$2; shift 2 ;;
        --runs)    runs=$2; shift 2 ;;
        --jobs)    jobs=$2; shift 2 ;;
        -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
        -*)        echo "fuzz-campaign: unknown option $1" >&2; exit 2 ;;
        *)         targets+=("$1"); shift ;;
    esac
done

if [ ${#targets[@]} -eq 0 ]; then
    targets=(catalogue sysex_reply image_programming image_location)
fi

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DFERNWISE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}"

if [ -n "$runs" ]; then
    limit=(-runs=$(( (runs + jobs - 1) / jobs )))
else
    limit=(-max_total_time=$(( minutes * 60 )))
fi

summary=()

for target in "${targets[@]}"; do
    fuzzer="$root/build/fuzz/tests/fuzz/fuzz_$target"
    corpus="$root/tests/fuzz/corpus/$target"
    work="$root/build/fuzz/campaign/$target"
    rm -rf "$work"
    mkdir -p "$work/queue" "$work/crashes" "$work/logs"

    # The jobs share one queue and pick up each other's finds; each writes its
    # own log (fuzz-N.log) in the directory it starts in.
    (cd "$work/logs" && "$fuzzer" "${limit[@]}" -jobs="$jobs" -workers="$jobs" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/queue" "$corpus" >"$work/logs/campaign.log" 2>&1) || true

    # Only inputs that reach new code, not merely run it more often: the
    # committed corpus stays small enough to run in every test run.
    before=$(ls "$corpus" | wc -l)
    "$fuzzer" -merge=1 -use_counters=0 "$corpus" "$work/queue" >"$work/logs/merge.log" 2>&1
    added=$(( $(ls "$corpus" | wc -l) - before ))

    executions=$(cat "$work"/logs/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ { n += $2 } END { print n + 0 }')
    crashes=$(ls "$work/crashes" | wc -l)
    summary+=("$target: $executions executions on $jobs core(s), $crashes crash(es), $added new corpus entries")
done

printf '%s\n' "${summary[@]}"
status=0
for target in "${targets[@]}"; do
    if [ -n "$(ls "$root/build/fuzz/campaign/$target/crashes")" ]; then
        echo "crashes of $target: build/fuzz/campaign/$target/crashes/ (logs in ../logs)" >&2
        status=1
    fi
done
exit $status
