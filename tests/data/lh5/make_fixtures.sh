#!/usr/bin/env bash
# Makes the -lh5- fixtures of the decoder tests with an independent LHA compressor (jlha, from
# Debian's jlha-utils) and prints the table of expected sizes and CRC-32 values that
# tests/codec/lh5_fixture_test.cpp holds. The inputs are made from fixed seeds, so running it
# again gives the same inputs; the archives are committed as they were made.
#     tests/data/lh5/make_fixtures.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys
out = sys.argv[1]
rng = random.Random(1999)
words = ("update file record patch delete add replace window chunk match length "
         "position code table block literal distance header version label").split()

# Text of a few KiB: short lines of common words.
lines = []
while sum(len(l) for l in lines) < 4000:
    lines.append(" ".join(rng.choice(words) for _ in range(rng.randint(3, 11))) + "\r\n")
open(f"{out}/text.txt", "w", newline="").write("".join(lines))

# Over 8192 bytes, with long repeats placed across the 8192 and 16384 boundaries, so that
# matches start in one output chunk and end in the next.
para = bytes(rng.choice(b"abcdefghijklmnop ") for _ in range(600))
data = bytearray()
while len(data) < 24000:
    data += para if rng.random() < 0.5 else bytes(rng.choice(b"qrstuvwxyz") for _ in range(300))
for edge in (8192, 16384):
    data[edge - 100:edge + 200] = data[1000:1300]
open(f"{out}/chunks.bin", "wb").write(bytes(data))

# A long run of one byte, then a short tail.
open(f"{out}/run.bin", "wb").write(b"Z" * 30000 + b"tail")

# Random bytes: the compressor stores a file that does not shrink, so zeros follow the
# random part; the random part still travels as literals of the full byte alphabet.
open(f"{out}/random.bin", "wb").write(bytes(rng.randrange(256) for _ in range(3000)) + bytes(5000))
PY

make() {  # make ARCHIVE LEVEL FILE
    rm -f "$1"
    (cd "$work" && jlha "a$2o5q" "$1" "$3" >/dev/null)
    mv "$work/$1" .
}
make text_h0.lzh 0 text.txt
make chunks_h1.lzh 1 chunks.bin
make run_h2.lzh 2 run.bin
make random_h2.lzh 2 random.bin

for f in text.txt chunks.bin run.bin random.bin; do
    python3 -c 'import sys, zlib; d = open(sys.argv[1], "rb").read(); print(f"{len(d)} {zlib.crc32(d):08X} {sys.argv[2]}")' \
        "$work/$f" "$f"
done
