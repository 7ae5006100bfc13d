// The registry-value store against the simplest durable peer, one small file per value: a
// counter read (open key, query, close) and a counter write (one durable transaction) beside
// reading a file, and writing a temporary file, fsync, rename and fsync of the folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry_store.h"

namespace {

std::string ScratchDir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/registry-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    ::setenv("UPDATE_REGISTRY_DIR", dir.c_str(), 1);
    return dir;
}

void StoreRead(benchmark::State& state) {
    ScratchDir();
    upd::TRegKey::OpenOrCreate(upd::HKEY_LOCAL_MACHINE, "Software\\Example")
        ->SetValue("Level", {upd::TRegDataType::rdString, {'0', '0', '3', 0}});
    for (auto _ : state) {
        auto key = upd::TRegKey::OpenOrCreate(upd::HKEY_LOCAL_MACHINE, "Software\\Example\\");
        benchmark::DoNotOptimize(key->QueryValue("Level"));
    }
}

void FileRead(benchmark::State& state) {
    const std::string file = ScratchDir() + "/Level";
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(::write(out, "003", 3));
    ::close(out);
    char buffer[16];
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
        ::close(fd);
    }
}

void StoreWrite(benchmark::State& state) {
    ScratchDir();
    std::uint8_t digit = 0;
    for (auto _ : state) {
        // A new value each time, as a batch run writes one.
        digit = static_cast<std::uint8_t>((digit + 1) % 10);
        auto key = upd::TRegKey::OpenOrCreate(upd::HKEY_LOCAL_MACHINE, "Software\\Example\\");
        benchmark::DoNotOptimize(key->SetValue(
            "Level", {upd::TRegDataType::rdString, {'0', '0', std::uint8_t('0' + digit), 0}}));
    }
}

void FileWrite(benchmark::State& state) {
    const std::string dir = ScratchDir();
    const std::string file = dir + "/Level";
    const std::string temp = dir + "/Level.tmp";
    char text[] = "000";
    for (auto _ : state) {
        text[2] = static_cast<char>('0' + (text[2] - '0' + 1) % 10);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, text, 3));
        ::fsync(fd);
        ::close(fd);
        std::rename(temp.c_str(), file.c_str());
        const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(d);
        ::close(d);
    }
}

BENCHMARK(StoreRead);
BENCHMARK(FileRead);
BENCHMARK(StoreWrite);
BENCHMARK(FileWrite);

}  // namespace

BENCHMARK_MAIN();
