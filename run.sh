#!/usr/bin/env bash
# Installs what is needed, builds the Fernwise updater and starts it.
# Fernwise is a desktop program: it needs an X display to show its window.
set -euo pipefail
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: there is no X display (DISPLAY is not set), so Fernwise has nowhere to show its window." >&2
    echo "run.sh: run it from a desktop session, or over ssh with X forwarding (ssh -X)." >&2
    exit 1
fi

scripts/install-deps.sh
cmake -S . -B build/native >/dev/null
cmake --build build/native -j"$(nproc)" --target Fernwise
exec build/native/Linux/Fernwise
