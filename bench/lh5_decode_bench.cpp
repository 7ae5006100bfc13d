// -lh5- decoding throughput, ours side by side with liblhasa's, on the same streams: program
// binaries, text and random bytes, compressed by our encoder. MB/s are of output.
#include <benchmark/benchmark.h>
#include <lha_decoder.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "builder/lh5_encoder.h"
#include "codec/Lh5Unit.h"
#include "platform/memory_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The corpus size is 8 MiB, that is 8388608 bytes.
constexpr std::size_t kCorpusSize = 8u << 20;

// Whole files below the folders, in name order, until the corpus is full; files that are
// compressed already are left out.
Bytes FilesUnder(const std::vector<std::string>& folders) {
    std::vector<std::filesystem::path> paths;
    for (const auto& folder : folders) {
        std::error_code ec;
        // An error from the iterator ends the walk of that folder quietly.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if (it->is_regular_file(ec) && !it->is_symlink(ec) && ext != ".gz" && ext != ".xz" &&
                ext != ".bz2" && ext != ".zip" && ext != ".png") {
                paths.push_back(it->path());
            }
        }
    }
    // Sorting fixes the corpus contents whatever order the directories list in.
    std::sort(paths.begin(), paths.end());
    Bytes data;
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        data.insert(data.end(), std::istreambuf_iterator<char>(in), {});
        if (data.size() >= kCorpusSize) {
            break;
        }
    }
    // Whole files are appended before the size check, so the last one may overshoot; this trims it
    // back to exactly kCorpusSize, or less when the folders hold less.
    data.resize(std::min(data.size(), kCorpusSize));
    return data;
}

// Payload is Plain's size as 4 little-endian bytes followed by our encoded stream. Our decoder
// reads the size field itself, while lhasa starts reading past it.
struct TCorpus {
    const char* Name;
    Bytes Plain;
    Bytes Payload;  // size field and stream
};

std::vector<TCorpus>& Corpora() {
    // The corpora are built once. Indexes 0, 1 and 2 follow the push order (binaries, text,
    // random), which DenseRange(0, 2) relies on.
    static std::vector<TCorpus> corpora = [] {
        std::vector<TCorpus> c;
        c.push_back({"binaries", FilesUnder({"/usr/bin", "/usr/lib/x86_64-linux-gnu"}), {}});
        c.push_back({"text", FilesUnder({"/usr/share/common-licenses", "/usr/share/doc"}), {}});
        Bytes random(kCorpusSize);
        std::mt19937 rng(5);
        std::generate(random.begin(), random.end(),
                      [&] { return static_cast<std::uint8_t>(rng()); });
        c.push_back({"random", std::move(random), {}});
        for (TCorpus& corpus : c) {
            const auto size = static_cast<std::uint32_t>(corpus.Plain.size());
            corpus.Payload = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                              static_cast<std::uint8_t>(size >> 16),
                              static_cast<std::uint8_t>(size >> 24)};
            const Bytes stream = upd::Lh5Encode(corpus.Plain);
            corpus.Payload.insert(corpus.Payload.end(), stream.begin(), stream.end());
        }
        return c;
    }();
    return corpora;
}

void DecodeOurs(const TCorpus& c, upd::TMemoryStream& dest) {
    // Lh5Decode gets the whole payload, size field included. dest is cleared so it holds only this
    // run's output while being reused across iterations.
    upd::TMemoryStream source(c.Payload);
    dest.Clear();
    upd::Lh5Decode(source, dest);
}

struct TLhasaSource {
    const Bytes* Data;
    std::size_t Pos;
};

// This is lhasa's read callback. It hands over up to len bytes from Pos and returns 0 once the
// payload is used up.
std::size_t ReadSource(void* buf, std::size_t len, void* userData) {
    auto* s = static_cast<TLhasaSource*>(userData);
    const std::size_t n = std::min(len, s->Data->size() - s->Pos);
    std::copy_n(s->Data->data() + s->Pos, n, static_cast<std::uint8_t*>(buf));
    s->Pos += n;
    return n;
}

void DecodeLhasa(const TCorpus& c, Bytes& out) {
    // Pos starts at 4 to skip the size field.
    TLhasaSource src{&c.Payload, 4};
    char method[] = "-lh5-";
    LHADecoder* d = lha_decoder_new(lha_decoder_for_name(method), ReadSource, &src, c.Plain.size());
    out.resize(c.Plain.size());
    std::size_t done = 0;
    // Reading stops when the output is full or lhasa returns nothing more. out keeps only what was
    // decoded, so a short decode fails the comparison in main.
    while (done < out.size()) {
        const std::size_t n = lha_decoder_read(d, out.data() + done, out.size() - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    out.resize(done);
    lha_decoder_free(d);
}

void BM_Lh5Ours(benchmark::State& state) {
    const TCorpus& c = Corpora()[static_cast<std::size_t>(state.range(0))];
    upd::TMemoryStream dest;
    for (auto _ : state) {
        DecodeOurs(c, dest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.Plain.size()));
    state.SetLabel(c.Name);
}

void BM_Lh5Lhasa(benchmark::State& state) {
    const TCorpus& c = Corpora()[static_cast<std::size_t>(state.range(0))];
    Bytes out;
    for (auto _ : state) {
        DecodeLhasa(c, out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.Plain.size()));
    state.SetLabel(c.Name);
}

// Each benchmark runs over corpus indexes 0, 1 and 2. MB/s counts output bytes.
BENCHMARK(BM_Lh5Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lh5Lhasa)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

template <typename F>
double MegabytesPerSecond(std::size_t bytes, F&& decode) {
    // The best of five timed runs is kept, in decimal MB; for example, 8388608 bytes at best 0.05
    // s gives 167.8 MB/s.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        decode();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return static_cast<double>(bytes) / best / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-10s %10s %10s %12s %12s %7s\n", "corpus", "size", "packed", "ours MB/s",
                "lhasa MB/s", "ratio");
    for (const TCorpus& c : Corpora()) {
        upd::TMemoryStream dest;
        Bytes out;
        DecodeOurs(c, dest);
        DecodeLhasa(c, out);
        // Both decoders must give the input back before any speed is reported. Otherwise the
        // program exits with 1.
        if (dest.Bytes() != c.Plain || out != c.Plain) {
            std::fprintf(stderr, "%s: a decoder does not give the input back\n", c.Name);
            return 1;
        }
        const double ours = MegabytesPerSecond(c.Plain.size(), [&] { DecodeOurs(c, dest); });
        const double lhasa = MegabytesPerSecond(c.Plain.size(), [&] { DecodeLhasa(c, out); });
        // The packed column leaves out the 4-byte size field, so it counts the stream alone.
        std::printf("%-10s %10zu %10zu %12.1f %12.1f %7.2f\n", c.Name, c.Plain.size(),
                    c.Payload.size() - 4, ours, lhasa, ours / lhasa);
    }
    benchmark::Shutdown();
    return 0;
}
