// -lh5- compression: our encoder's output size side by side with the third-party jlha (Debian
// jlha-utils) on the same files, and our encoding speed. jlha runs through the shell; its
// compressed size is read from the level-0 archive header it writes. Extra corpora can be
// named in LH5_BENCH_FILES (separated by ':').
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builder/lh5_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Corpus {
    std::string name;
    Bytes data;
};

Bytes ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixed paths come first, then the items from LH5_BENCH_FILES with empty items skipped.
// Unreadable or empty files are dropped, and a 1 MiB random corpus is always added last.
std::vector<Corpus> LoadCorpora() {
    std::vector<std::string> paths = {
        "/usr/bin/bash",
        "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
        "/usr/bin/cmake",
        "/usr/share/common-licenses/GPL-3",
        "/usr/share/vim/vim90/doc/version7.txt",
        "/usr/share/doc/nodejs/api/all.html",
        "/usr/share/perl/5.36.0/Unicode/Collate/allkeys.txt",
    };
    if (const char* extra = std::getenv("LH5_BENCH_FILES")) {
        std::stringstream list(extra);
        for (std::string p; std::getline(list, p, ':');) {
            if (!p.empty()) {
                paths.push_back(p);
            }
        }
    }
    std::vector<Corpus> corpora;
    for (const std::string& p : paths) {
        Bytes d = ReadWhole(p);
        if (!d.empty()) {
            corpora.push_back({p, std::move(d)});
        }
    }
    // The random corpus is 1 << 20, that is 1048576 bytes, from a fixed seed so it is the same on
    // every run.
    Bytes random(1 << 20);
    std::mt19937 rng(7);
    for (auto& b : random) {
        b = static_cast<std::uint8_t>(rng());
    }
    corpora.push_back({"random 1 MiB", std::move(random)});
    return corpora;
}

const std::vector<Corpus>& Corpora() {
    static const std::vector<Corpus> corpora = LoadCorpora();
    return corpora;
}

// jlha's -lh5- size of data, or -1 when jlha is missing or fails; seconds gets its run time
// (a whole jlha run, Java start-up included).
long JlhaSize(const Bytes& data, double& seconds) {
    // Each call gets a fresh folder, which is removed at the end whatever jlha did.
    char dir[] = "/tmp/lh5benchXXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return -1;
    }
    const std::string d = dir;
    {
        std::ofstream out(d + "/data", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    const std::string cmd = "cd " + d + " && jlha a0o5q out.lzh data >/dev/null 2>&1";
    long size = -1;
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(cmd.c_str());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (status == 0) {
        const Bytes archive = ReadWhole(d + "/out.lzh");
        // In the level-0 header, bytes 2 to 6 hold the method and bytes 7 to 10 the compressed
        // size, little-endian. Bytes 10 27 00 00 give 10000; any other method leaves size at -1.
        if (archive.size() > 22 &&
            std::string(archive.begin() + 2, archive.begin() + 7) == "-lh5-") {
            size = static_cast<long>(archive[7] | archive[8] << 8 | archive[9] << 16 |
                                     static_cast<unsigned long>(archive[10]) << 24);
        }
    }
    std::system(("rm -rf " + d).c_str());
    return size;
}

void BM_Lh5Encode(benchmark::State& state, const Corpus* corpus) {
    std::size_t size = 0;
    for (auto _ : state) {
        const Bytes out = upd::Lh5Encode(corpus->data);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput is counted in input bytes. The "packed" counter holds the size of the last
    // output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus->data.size()));
    state.counters["packed"] = static_cast<double>(size);
}

void PrintComparison() {
    std::printf("%-52s %10s %10s %10s %9s %8s %8s\n", "corpus", "size", "ours", "jlha", "ours/jlha",
                "ours s", "jlha s");
    std::uint64_t totalOurs = 0;
    std::uint64_t totalJlha = 0;
    // The totals add up only corpora that jlha packed, so the total ratio compares the same data
    // on both sides.
    for (const Corpus& c : Corpora()) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::size_t ours = upd::Lh5Encode(c.data).size();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double jlhaSeconds = 0;
        const long jlha = JlhaSize(c.data, jlhaSeconds);
        if (jlha > 0) {
            totalOurs += ours;
            totalJlha += static_cast<std::uint64_t>(jlha);
            std::printf(
                "%-52s %10zu %10zu %10ld %9.4f %8.2f %8.2f\n", c.name.c_str(), c.data.size(), ours,
                jlha, static_cast<double>(ours) / static_cast<double>(jlha), seconds, jlhaSeconds);
        } else {
            // jlha stores such data unpacked (-lh0-), so there is no -lh5- size to compare.
            std::printf("%-52s %10zu %10zu %10s %9s %8.2f %8.2f\n", c.name.c_str(), c.data.size(),
                        ours, "stored", "", seconds, jlhaSeconds);
        }
    }
    if (totalJlha > 0) {
        std::printf("%-52s %10s %10llu %10llu %9.4f\n", "total", "",
                    static_cast<unsigned long long>(totalOurs),
                    static_cast<unsigned long long>(totalJlha),
                    static_cast<double>(totalOurs) / static_cast<double>(totalJlha));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Each benchmark gets a pointer into the static corpora vector, which stays unchanged while
    // the benchmarks run.
    for (const Corpus& c : Corpora()) {
        benchmark::RegisterBenchmark(("Lh5Encode/" + c.name).c_str(), BM_Lh5Encode, &c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintComparison();
    return 0;
}
