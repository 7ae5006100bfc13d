// Rebuilding a 256 MiB new file from a 256 MiB old one, file to file, side by side with
//   - a plain read, one CRC pass and write of the same new bytes (the practical limit),
//   - xdelta3 -d and bspatch applying the same change (benchmark-only peers).
// The change is a few bytes every 16 KiB plus a replaced block now and then. Our difference
// stream and the bsdiff patch are made here directly from the known change; the xdelta3 patch
// by its own encoder. Each side runs several times, interleaved, and the best time counts.
//     diff_apply_bench [MiB] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/aCRC32.h"
#include "codec/aDiff.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::size_t kBlock = 1u << 20;        // old bytes per block of our stream
constexpr std::size_t kChangeEvery = 16 << 10;  // one small change per 16 KiB
constexpr std::size_t kChangeLength = 8;
constexpr std::size_t kLiteralEvery = 64;  // every 64th block is replaced whole

// Writes the low width bytes of v, least significant first.
void PutLe(Bytes& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Fills whole 8-byte words only; for a size that is not a multiple of 8 the last bytes stay zero.
// MiB sizes always are multiples of 8.
Bytes RandomBytes(std::size_t size, std::uint64_t seed) {
    Bytes d(size);
    std::mt19937_64 rng(seed);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(d.data() + i, &v, 8);
    }
    return d;
}

// Applies the change to old and gives the new file and our difference stream for it.
void MakeChange(const Bytes& old, Bytes& newFile, Bytes& diff) {
    // The fixed seed makes the change the same on every run.
    newFile = old;
    std::mt19937_64 rng(7);
    for (std::size_t start = 0; start < old.size(); start += kBlock) {
        const std::size_t length = std::min(kBlock, old.size() - start);
        // Each block record starts with the block's length in 4 bytes.
        PutLe(diff, length, 4);
        // Blocks 63, 127, ... get random bytes and are written with marker 0, their length, the
        // CRC of the new bytes and the bytes themselves.
        if ((start / kBlock) % kLiteralEvery == kLiteralEvery - 1) {
            for (std::size_t i = 0; i < length; ++i) {
                newFile[start + i] = static_cast<std::uint8_t>(rng());
            }
            diff.push_back(0);
            PutLe(diff, length, 4);
            PutLe(diff, upd::CalcCrc32(newFile.data() + start, length), 4);
            diff.insert(diff.end(), newFile.begin() + static_cast<std::ptrdiff_t>(start),
                        newFile.begin() + static_cast<std::ptrdiff_t>(start + length));
            continue;
        }
        Bytes pool;
        Bytes list;
        std::size_t out = 0;  // bytes of the block rebuilt so far
        // Covers the unchanged run up to end with entries of at most 65535 bytes, each a 2-byte
        // count and out + 1 twice. The first run of a block gives 8192, 1, 1; the next, after 8
        // changed bytes, gives 16376, 8201, 8201.
        auto copyUpTo = [&](std::size_t end) {
            while (out < end) {
                const std::size_t n = std::min<std::size_t>(65535, end - out);
                PutLe(list, n, 2);
                PutLe(list, out + 1, 4);
                PutLe(list, out + 1, 4);
                out += n;
            }
        };
        // Changes start 8 KiB into the block and repeat every 16 KiB, so a 1 MiB block gets 64 of
        // them. Their 8 random bytes go to the pool, and out skips them without a copy entry.
        for (std::size_t at = kChangeEvery / 2; at + kChangeLength <= length; at += kChangeEvery) {
            copyUpTo(at);
            for (std::size_t i = 0; i < kChangeLength; ++i) {
                newFile[start + at + i] = static_cast<std::uint8_t>(rng());
                pool.push_back(newFile[start + at + i]);
            }
            out += kChangeLength;
        }
        copyUpTo(length);
        // Marker 1 records carry the CRCs of both the new and the old block ahead of the pool and
        // list sizes.
        diff.push_back(1);
        PutLe(diff, upd::CalcCrc32(newFile.data() + start, length), 4);
        PutLe(diff, upd::CalcCrc32(old.data() + start, length), 4);
        PutLe(diff, pool.size(), 4);
        PutLe(diff, list.size(), 4);
        diff.insert(diff.end(), pool.begin(), pool.end());
        diff.insert(diff.end(), list.begin(), list.end());
    }
    // A zero length, marker 0 and a zero length follow the last block and close the stream.
    PutLe(diff, 0, 4);
    diff.push_back(0);
    PutLe(diff, 0, 4);
}

void Save(const fs::path& path, const Bytes& bytes) {
    auto stream = upd::TFileStream::Create(path.string());
    stream->Write(bytes.data(), bytes.size());
}

// Any nonzero shell status ends the benchmark with exit code 1 and leaves the temporary folder in
// place.
int Run(const std::string& command) {
    const int rc = std::system(command.c_str());
    if (rc != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
        std::exit(1);
    }
    return rc;
}

// bsdiff's 8-byte signed-magnitude integer.
void PutOfft(Bytes& out, std::int64_t v) {
    // Sign in the top bit, magnitude in the rest, little-endian: -5 becomes 05 00 00 00 00 00 00
    // 80.
    std::uint64_t magnitude =
        v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
    if (v < 0) {
        magnitude |= std::uint64_t{1} << 63;
    }
    PutLe(out, magnitude, 8);
}

// The bzip2 flags: -k keeps the input, -f replaces an old .bz2 and -9 selects the largest block
// size. Both files are removed afterwards.
Bytes Bzip2(const fs::path& dir, const Bytes& data) {
    const fs::path in = dir / "bz.in";
    Save(in, data);
    Run("bzip2 -kf9 " + in.string());
    std::FILE* f = std::fopen((in.string() + ".bz2").c_str(), "rb");
    Bytes out(fs::file_size(in.string() + ".bz2"));
    if (std::fread(out.data(), 1, out.size(), f) != out.size()) {
        std::exit(1);
    }
    std::fclose(f);
    fs::remove(in);
    fs::remove(in.string() + ".bz2");
    return out;
}

// A bsdiff patch of the same change: one control triple that adds the byte-wise difference to
// the whole old file (zero except where bytes changed), no extra bytes.
Bytes MakeBsdiffPatch(const fs::path& dir, const Bytes& old, const Bytes& newFile) {
    Bytes control;
    PutOfft(control, static_cast<std::int64_t>(newFile.size()));
    PutOfft(control, 0);
    PutOfft(control, 0);
    Bytes difference(newFile.size());
    for (std::size_t i = 0; i < newFile.size(); ++i) {
        // Subtraction wraps modulo 256, so adding the byte back restores the new byte; unchanged
        // bytes give 0. Relies on old and new being the same size.
        difference[i] = static_cast<std::uint8_t>(newFile[i] - old[i]);
    }
    const Bytes c = Bzip2(dir, control);
    const Bytes d = Bzip2(dir, difference);
    const Bytes e = Bzip2(dir, {});
    // The header carries the compressed control and difference lengths and the new size; the extra
    // block is compressed empty data.
    Bytes patch = {'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};
    PutOfft(patch, static_cast<std::int64_t>(c.size()));
    PutOfft(patch, static_cast<std::int64_t>(d.size()));
    PutOfft(patch, static_cast<std::int64_t>(newFile.size()));
    patch.insert(patch.end(), c.begin(), c.end());
    patch.insert(patch.end(), d.begin(), d.end());
    patch.insert(patch.end(), e.begin(), e.end());
    return patch;
}

// Wall time of one call, on the steady clock.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool SameFile(const fs::path& a, const Bytes& expected) {
    auto stream = upd::TFileStream::OpenRead(a.string());
    // A size difference fails before anything is read.
    if (stream->Size() != static_cast<std::int64_t>(expected.size())) {
        return false;
    }
    Bytes got(expected.size());
    stream->ReadBuffer(got.data(), got.size());
    return got == expected;
}

// The progress callback does nothing, so reporting adds no cost to the timing.
void NoProgress(std::int32_t, std::int32_t) {}

}  // namespace

int main(int argc, char** argv) {
    // Defaults: 256 MiB and 3 rounds.
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // A folder named after the process id keeps concurrent runs apart.
    const fs::path dir =
        fs::temp_directory_path() / ("diff_apply_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path oldPath = dir / "old.bin", newPath = dir / "new.bin", outPath = dir / "out.bin";
    const fs::path xdPath = dir / "patch.xd3", bsPath = dir / "patch.bsdiff";

    std::printf("preparing %zu MiB old and new files in %s ...\n", mib, dir.c_str());
    const Bytes old = RandomBytes(mib << 20, 1);
    Bytes newFile, diff;
    MakeChange(old, newFile, diff);
    Save(oldPath, old);
    Save(newPath, newFile);
    Save(bsPath, MakeBsdiffPatch(dir, old, newFile));
    // xdelta3 builds its own patch from the old and new files: -e encodes, -s names the source and
    // -f overwrites.
    Run("xdelta3 -e -f -s " + oldPath.string() + " " + newPath.string() + " " + xdPath.string());
    std::printf("difference stream %zu bytes, xdelta3 patch %ju bytes, bsdiff patch %ju bytes\n",
                diff.size(), static_cast<std::uintmax_t>(fs::file_size(xdPath)),
                static_cast<std::uintmax_t>(fs::file_size(bsPath)));

    struct TSide {
        const char* Name;
        std::function<void()> Work;
        double Best = 1e300;
    };
    // The summary refers to the first three sides by index, so their order matters.
    std::vector<TSide> sides = {
        {"ApplyDifferences",
         [&] {
             upd::TMemoryStream diffStream(diff);
             auto oldStream = upd::TFileStream::OpenRead(oldPath.string());
             auto newStream = upd::TFileStream::Create(outPath.string());
             upd::ApplyDifferences(diffStream, *oldStream, *newStream, NoProgress);
         }},
        {"read + CRC + write",
         [&] {
             auto in = upd::TFileStream::OpenRead(newPath.string());
             auto out = upd::TFileStream::Create(outPath.string());
             // The uninitialized 1 MiB buffer is the size of one block of our stream, so both
             // sides move data in equal pieces.
             auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
             std::uint32_t crc = 0xFFFFFFFFu;
             // Read returns 0 at end of file, which ends the loop. The inverted running CRC must
             // equal the expected bytes' CRC, or the benchmark exits.
             while (const std::size_t n = in->Read(buffer.get(), kBlock)) {
                 crc = upd::ContinueCrc32(buffer.get(), crc, n);
                 out->Write(buffer.get(), n);
             }
             if (~crc != upd::CalcCrc32(newFile.data(), newFile.size())) {
                 std::exit(1);
             }
         }},
        {"xdelta3 -d",
         [&] {
             Run("xdelta3 -d -f -s " + oldPath.string() + " " + xdPath.string() + " " +
                 outPath.string());
         }},
        {"bspatch",
         [&] {
             Run("bspatch " + oldPath.string() + " " + outPath.string() + " " + bsPath.string());
         }},
    };
    // Sides run interleaved, one of each per round, and each keeps its fastest time. The output is
    // removed before every run and then compared byte for byte.
    for (int round = 0; round < rounds; ++round) {
        for (TSide& side : sides) {
            fs::remove(outPath);
            side.Best = std::min(side.Best, Seconds(side.Work));
            if (!SameFile(outPath, newFile)) {
                std::fprintf(stderr, "%s produced a wrong file\n", side.Name);
                return 1;
            }
        }
    }
    // Throughput is counted in decimal megabytes of the new file.
    const double megabytes = static_cast<double>(newFile.size()) / 1e6;
    std::printf(
        "\nCRC-32: %s; the plain side moves the new bytes in %zu KiB chunks, the size of "
        "our stream's blocks\n",
        upd::Crc32Implementation(), kBlock >> 10);
    std::printf("\n%-20s %10s %10s %14s\n", "side", "seconds", "MB/s", "ours is x faster");
    for (const TSide& side : sides) {
        // The last column divides the side's best time by ApplyDifferences', so 3.00 means that
        // side took three times as long.
        std::printf("%-20s %10.3f %10.0f %14.2f\n", side.Name, side.Best, megabytes / side.Best,
                    side.Best / sides[0].Best);
    }
    // Our apply time over the plain copy: 0.6 s against 0.5 s prints 1.20.
    std::printf("\nApplyDifferences takes %.2f times the plain read + CRC + write (goal <= 1.5)\n",
                sides[0].Best / sides[1].Best);
    std::printf("xdelta3 -d takes %.2f times ApplyDifferences (goal >= 3)\n",
                sides[2].Best / sides[0].Best);
    // Reached only after every side produced the right file; the early return keeps the folder.
    fs::remove_all(dir);
    return 0;
}
