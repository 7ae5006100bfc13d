#!/usr/bin/env bash
# Runs one fuzz target for a bounded time under AddressSanitizer and UndefinedBehaviorSanitizer:
#     fuzz/run.sh NAME SECONDS
# Seeds come from fuzz/corpus/NAME (kept in git); what the run learns goes to
# build/fuzz-corpus/NAME. A crashing input is saved under fuzz/regressions/NAME/, where the
# normal test run replays it, and the script fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
name="${1:?usage: fuzz/run.sh NAME SECONDS}"
seconds="${2:?usage: fuzz/run.sh NAME SECONDS}"
if [ ! -x "build/fuzz/fuzz/$name" ]; then
    scripts/build.sh fuzz >/dev/null
fi
work="build/fuzz-corpus/$name"
regressions="fuzz/regressions/$name"
mkdir -p "$work" "$regressions" "fuzz/corpus/$name"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if ! "build/fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$regressions/" -print_final_stats=1 \
        "$work" "fuzz/corpus/$name" 2>"build/fuzz-$name.log"; then
    tail -n 60 "build/fuzz-$name.log" >&2
    echo "fuzz target $name failed; the input is in $regressions/" >&2
    exit 1
fi
runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "build/fuzz-$name.log" | grep -Eo '[0-9]+$' || echo "?")
echo "fuzz $name: ${seconds}s, $runs inputs, no failure"
