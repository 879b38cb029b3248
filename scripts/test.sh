#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash scripts/test-sanitizers.sh
bash scripts/fuzz.sh 10
if [ "${SENTOR_WINDOWS:-1}" = "1" ]; then bash scripts/test-windows.sh; fi
