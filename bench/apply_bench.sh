#!/usr/bin/env bash
# End-to-end apply benchmark: a 2,000-file tree of which 500 files (about 200 MB) change,
# mostly by scattered edits, applied with update-cli apply; side by side with the floor, which
# is copying the same new files into place with cp followed by sync.
#     bench/apply_bench.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin="${1:-build/release}/cli/update-cli"
[ -x "$bin" ] || { echo "build update-cli first (scripts/build.sh release)" >&2; exit 1; }
# BENCH_WORK=DIR keeps the trees in DIR and reuses them on the next run.
if [ -n "${BENCH_WORK:-}" ]; then
    work="$BENCH_WORK"
    mkdir -p "$work"
else
    work="$(mktemp -d)"
    trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fi
old="$work/old" new="$work/new"
rm -rf "$work/target-apply" "$work/target-cp"
if [ ! -f "$work/trees-made" ]; then
rm -rf "$old" "$new"
mkdir -p "$old" "$new"
echo "making the trees in $work ..."
for d in $(seq 0 19); do mkdir -p "$old/dir$d" "$new/dir$d"; done
# 1,500 small files that stay the same.
for i in $(seq 0 1499); do
    f="dir$((i % 20))/same$i.dat"
    head -c 8192 /dev/urandom >"$old/$f"
    cp "$old/$f" "$new/$f"
done
# 500 files of 400 KiB, each changed in 8 scattered places.
for i in $(seq 0 499); do
    f="dir$((i % 20))/changed$i.bin"
    head -c 409600 /dev/urandom >"$old/$f"
    cp "$old/$f" "$new/$f"
    for k in $(seq 1 8); do
        head -c 64 /dev/urandom | dd of="$new/$f" bs=1 seek=$((RANDOM * 12 % 409000)) conv=notrunc status=none
    done
done
touch "$work/trees-made"
fi
changed_mb=$(du -sm --apparent-size "$new" | cut -f1)

echo "building the update ..."
start=$(date +%s.%N)
"$bin" build "$old" "$new" "$work/bench.upd" --old-version 1 --new-version 2 >/dev/null
build_s=$(echo "$(date +%s.%N) - $start" | bc)
upd_mb=$(du -m --apparent-size "$work/bench.upd" | cut -f1)

run_timed() {  # label, command...: prints wall seconds and peak RSS
    local label="$1"
    shift
    sync
    echo 3 >/proc/sys/vm/drop_caches 2>/dev/null || true
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null
    read -r secs kb <"$work/time.txt"
    printf "%-28s %8.2f s  %8d KiB peak\n" "$label" "$secs" "$kb"
    echo "$secs"  >"$work/$label.secs"
}

cp -a "$old" "$work/target-apply"
cp -a "$old" "$work/target-cp"
(cd "$new" && find . -name 'changed*.bin') >"$work/list.txt"

echo
echo "tree: 2000 files, $changed_mb MB in all; update file: $upd_mb MB, built in ${build_s}s"
run_timed "update-cli apply" "$bin" apply --target "$work/target-apply" "$work/bench.upd"
run_timed "cp + sync (floor)" sh -c "cd '$new' && xargs -a '$work/list.txt' -I{} cp {} '$work/target-cp/{}' && sync"
ratio=$(echo "scale=2; $(cat "$work/update-cli apply.secs") / $(cat "$work/cp + sync (floor).secs")" | bc)
echo "ratio apply / floor: $ratio"
diff -r "$new" "$work/target-apply" >/dev/null && echo "applied tree matches the new tree"
