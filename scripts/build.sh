#!/usr/bin/env bash
# Configures and builds one preset: scripts/build.sh release|asan|fuzz
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset="${1:-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
