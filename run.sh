#!/usr/bin/env bash
# Installs what is needed, builds the Fernwise updater and starts it.
# Fernwise is a desktop program: it needs an X display to show its window.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)" --target Fernwise

if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: Fernwise is built (build/native/Linux/Fernwise), but there is no X display" >&2
    echo "run.sh: (DISPLAY is not set), so it has nowhere to show its window." >&2
    echo "run.sh: run it from a desktop session, or over ssh with X forwarding (ssh -X)." >&2
    exit 1
fi

exec build/native/Linux/Fernwise
