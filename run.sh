#!/usr/bin/env bash
# Installs what is needed, builds the Fernwise updater and starts it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build/native >/dev/null
cmake --build build/native -j"$(nproc)" --target Fernwise 2>/dev/null || {
    echo "run.sh: the Fernwise program is not built yet" >&2
    exit 1
}
exec build/native/Linux/Fernwise
