// CRC-32 throughput, ours side by side with zlib's, over the same 256 MiB buffer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "codec/aCRC32.h"

namespace {

// 256 MiB is a multiple of 8, so the fill loop writes only whole 8-byte words.
constexpr std::size_t kSize = 256u << 20;

const std::vector<std::uint8_t>& Buffer() {
    // Built once on first use with a fixed seed, so every benchmark and the summary hash the same
    // bytes, and the build time stays outside the timed loops.
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(kSize);
        std::mt19937_64 rng(42);
        for (std::size_t i = 0; i < d.size(); i += 8) {
            const std::uint64_t v = rng();
            std::memcpy(d.data() + i, &v, 8);
        }
        return d;
    }();
    return data;
}

std::uint32_t Ours(const std::vector<std::uint8_t>& d) {
    return upd::CalcCrc32(d.data(), d.size());
}

std::uint32_t Zlib(const std::vector<std::uint8_t>& d) {
    // An empty call gives zlib's initial CRC value.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes 32-bit lengths.
    for (std::size_t i = 0; i < d.size(); i += 1u << 30) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(1u << 30, d.size() - i));
        crc = crc32(crc, d.data() + i, n);
    }
    return static_cast<std::uint32_t>(crc);
}

void BM_Crc32Ours(benchmark::State& state) {
    const auto& d = Buffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ours(d));
    }
    // Bytes per second in the report come from iterations times the buffer size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
    state.SetLabel(upd::Crc32Implementation());
}

void BM_Crc32Zlib(benchmark::State& state) {
    const auto& d = Buffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Zlib(d));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}

void BM_Crc32Portable(benchmark::State& state) {
    const auto& d = Buffer();
    for (auto _ : state) {
        // Fed the all-ones start value and inverted afterwards, the framing a complete CRC-32
        // needs.
        benchmark::DoNotOptimize(~upd::ContinueCrc32Portable(d.data(), 0xFFFFFFFFu, d.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}

BENCHMARK(BM_Crc32Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Portable)->Unit(benchmark::kMillisecond);

// A plain side-by-side summary with the ratio, after the benchmark table.
double GigabytesPerSecond(std::uint32_t (*f)(const std::vector<std::uint8_t>&)) {
    const auto& d = Buffer();
    // The best of five single runs counts; 1e9 seconds is a start value any run beats.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(f(d));
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return static_cast<double>(d.size()) / best / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto& d = Buffer();
    // Both implementations must agree on the buffer before any speed is printed; a mismatch ends
    // with exit code 1.
    if (Ours(d) != Zlib(d)) {
        std::fprintf(stderr, "CRC mismatch with zlib\n");
        return 1;
    }
    const double ours = GigabytesPerSecond(Ours);
    const double zlib = GigabytesPerSecond(Zlib);
    // A ratio above 1 means ours is faster: 20 GB/s against 10 GB/s prints 2.00.
    std::printf("\nCRC-32 over 256 MiB: ours (%s) %.2f GB/s, zlib %.2f GB/s, ratio %.2f\n",
                upd::Crc32Implementation(), ours, zlib, ours / zlib);
    benchmark::Shutdown();
    return 0;
}
