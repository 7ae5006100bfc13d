#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps.sh
jobs="$(nproc)"

echo "== release build and tests"
scripts/build.sh release
ctest --preset release -j "$jobs"

echo "== sanitizer build and tests"
scripts/build.sh asan
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" ctest --preset asan -j "$jobs"

echo "== fuzz targets, a short run each"
scripts/build.sh fuzz
for target in build/fuzz/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    fuzz/run.sh "$(basename "$target")" "${FUZZ_SECONDS:-30}"
done
echo "== all tests passed"
