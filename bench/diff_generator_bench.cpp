// Patch size and speed of the difference generator side by side with bsdiff and xdelta3 -e
// (Debian packages, run through the shell on the same pairs). Ours is given raw and as it
// travels in an update file (the record's data packed by our -lh5- encoder); bsdiff and
// xdelta3 compress their own output. Pairs of real files can be named in
// UPDATE_DIFF_PAIRS as "old=new" items separated by ':'; without them a pair is made from a
// system binary by insertions, deletions and scattered changes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builder/diff_generator.h"
#include "builder/lh5_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One compared pair. OldPath and NewPath are the files handed to bsdiff and xdelta3, and Old and
// New are their bytes handed to our generator, so both sides must hold the same content.
struct TPair {
    std::string Name;
    std::string OldPath;
    std::string NewPath;
    Bytes Old;
    Bytes New;
};

// An unreadable or missing path gives an empty vector, and LoadPairs relies on that to skip files
// that are not there.
Bytes ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The folder is made on the first call and kept for the program's life. Every later call returns
// the same folder, and main removes it at the end.
std::string ScratchDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/diffbenchXXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return dir;
}

// A new version of a binary: a few insertions and deletions that shift what follows, and
// scattered small changes such as moved addresses.
Bytes Edited(const Bytes& base) {
    // A fixed seed makes every run produce the same edited file, so sizes and times stay
    // comparable between runs.
    std::mt19937 rng(11);
    Bytes out;
    std::size_t pos = 0;
    while (pos < base.size()) {
        // Each run copies 20000 to 219999 bytes of the base, and the last run is cut to what is
        // left.
        const std::size_t run = std::min<std::size_t>(base.size() - pos, 20000 + rng() % 200000);
        out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(pos),
                   base.begin() + static_cast<std::ptrdiff_t>(pos + run));
        for (int i = 0; i < 20; ++i) {
            // This flips 20 bytes within the run just copied. The XOR value is 1 to 255, so each
            // hit byte changes, though one byte may be hit twice.
            out[out.size() - 1 - rng() % run] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        }
        pos += run;
        // After each run, the edit is an insertion of up to 2999 random bytes, a skip of up to
        // 2999 base bytes, or nothing. A skip may carry pos past the end, which ends the loop.
        switch (rng() % 3) {
            case 0:  // insertion
                for (std::size_t n = rng() % 3000; n > 0; --n) {
                    out.push_back(static_cast<std::uint8_t>(rng()));
                }
                break;
            case 1:  // deletion
                pos += rng() % 3000;
                break;
            default:
                break;
        }
    }
    return out;
}

std::vector<TPair> LoadPairs() {
    std::vector<TPair> pairs;
    if (const char* list = std::getenv("UPDATE_DIFF_PAIRS")) {
        std::stringstream items(list);
        // Items without '=' are dropped. The whole "old=new" text becomes the name, and a pair is
        // kept when at least one side could be read.
        for (std::string item; std::getline(items, item, ':');) {
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            TPair p{item, item.substr(0, eq), item.substr(eq + 1), {}, {}};
            p.Old = ReadWhole(p.OldPath);
            p.New = ReadWhole(p.NewPath);
            if (!p.Old.empty() || !p.New.empty()) {
                pairs.push_back(std::move(p));
            }
        }
    }
    // Each system binary that exists yields one edited pair. Its files are numbered by the count
    // of pairs so far, so names never collide.
    for (const char* base : {"/usr/bin/cmake", "/usr/bin/bash"}) {
        Bytes old = ReadWhole(base);
        if (old.empty()) {
            continue;
        }
        TPair p{std::string(base) + " edited",
                ScratchDir() + "/old" + std::to_string(pairs.size()),
                ScratchDir() + "/new" + std::to_string(pairs.size()),
                std::move(old),
                {}};
        p.New = Edited(p.Old);
        // Both files are written to disk so the shell tools read exactly the bytes our generator
        // gets.
        WriteWhole(p.OldPath, p.Old);
        WriteWhole(p.NewPath, p.New);
        pairs.push_back(std::move(p));
    }
    return pairs;
}

// The pairs are loaded once. main registers benchmarks with pointers into this vector, which is
// never changed afterward.
const std::vector<TPair>& Pairs() {
    static const std::vector<TPair> pairs = LoadPairs();
    return pairs;
}

// A Size of -1 marks a tool that failed or wrote no patch. PrintComparison then prints -1 and a
// ratio of 0.
struct TPeerResult {
    long Size = -1;
    double Seconds = 0;
};

TPeerResult RunPeer(const std::string& command, const std::string& patch) {
    // The patch from the previous pair is removed first, so a stale file is not measured when the
    // tool fails. The timing covers the whole shell command, process start-up included.
    std::filesystem::remove(patch);
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::error_code ec;
    const auto size = std::filesystem::file_size(patch, ec);
    if (rc != 0 || ec) {
        return {};
    }
    return {static_cast<long>(size), seconds};
}

void BM_GenerateDifferences(benchmark::State& state, const TPair* pair) {
    std::size_t size = 0;
    for (auto _ : state) {
        const Bytes diff = upd::GenerateDifferences(pair->Old, pair->New);
        size = diff.size();
        benchmark::DoNotOptimize(diff.data());
    }
    // Throughput is counted in bytes of the new file. The "diff" counter holds the size of the
    // last stream made.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pair->New.size()));
    state.counters["diff"] = static_cast<double>(size);
}

void PrintComparison() {
    std::printf("\n%-40s %9s %9s %9s %9s %9s %7s %7s %8s %8s %8s\n", "pair", "new", "ours raw",
                "ours lh5", "bsdiff", "xdelta3", "/bsdiff", "/xdelta", "ours s/MB", "bsdiff",
                "xdelta3");
    for (const TPair& p : Pairs()) {
        const auto t0 = std::chrono::steady_clock::now();
        const Bytes diff = upd::GenerateDifferences(p.Old, p.New);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // As in an update file: DiffSize, the stream and DiffCrc, packed with the payload.
        Bytes record(8 + diff.size());
        std::copy(diff.begin(), diff.end(), record.begin() + 4);
        // The packed size, not the raw one, feeds the /bsdiff and /xdelta ratios, since bsdiff and
        // xdelta3 compress their own output.
        const std::size_t packed = upd::Lh5Encode(record).size();
        const std::string dir = ScratchDir();
        const TPeerResult bsdiff =
            RunPeer("bsdiff '" + p.OldPath + "' '" + p.NewPath + "' " + dir + "/p.bsdiff",
                    dir + "/p.bsdiff");
        const TPeerResult xdelta = RunPeer(
            "xdelta3 -e -9 -f -s '" + p.OldPath + "' '" + p.NewPath + "' " + dir + "/p.xdelta",
            dir + "/p.xdelta");
        // This is in decimal megabytes, so each s/MB column is seconds divided by new-file size;
        // for example, 0.5 s on 2000000 bytes gives 0.25.
        const double mb = static_cast<double>(p.New.size()) / 1e6;
        // Long names keep their last 37 characters behind "...", so the column stays 40 wide.
        std::string name = p.Name.size() > 40 ? "..." + p.Name.substr(p.Name.size() - 37) : p.Name;
        std::printf(
            "%-40s %9zu %9zu %9zu %9ld %9ld %7.3f %7.3f %8.3f %8.3f %8.3f\n", name.c_str(),
            p.New.size(), diff.size(), packed, bsdiff.Size, xdelta.Size,
            bsdiff.Size > 0 ? static_cast<double>(packed) / static_cast<double>(bsdiff.Size) : 0.0,
            xdelta.Size > 0 ? static_cast<double>(packed) / static_cast<double>(xdelta.Size) : 0.0,
            seconds / mb, bsdiff.Seconds / mb, xdelta.Seconds / mb);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const TPair& p : Pairs()) {
        benchmark::RegisterBenchmark(("GenerateDifferences/" + p.Name).c_str(),
                                     BM_GenerateDifferences, &p)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The comparison table is printed after the benchmark library has shut down, with one timed
    // run per pair.
    PrintComparison();
    std::filesystem::remove_all(ScratchDir());
    return 0;
}
