#!/usr/bin/env bash
# Sets up the machine, builds the program into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build --parallel "$(nproc)" --target tessaline-studio
exec build/tessaline-studio
