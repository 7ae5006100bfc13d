// -lh5- streams made by an independent compressor (jlha): the committed fixtures, and a larger
// set compressed during the test, decoded by our decoder and by liblhasa.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "codec/Lh5Unit.h"
#include "codec/aCRC32.h"
#include "tests/support/lh5_test_support.h"

namespace upd {
namespace {

using test::Bytes;

// Made by tests/data/lh5/make_fixtures.sh.
struct TFixture {
    const char* File;
    int Level;
    std::uint32_t Size;
    std::uint32_t Crc;
};
const TFixture kFixtures[] = {
    {"text_h0.lzh", 0, 4000, 0x5D13D989},     // short text lines
    {"chunks_h1.lzh", 1, 24300, 0xBB13801C},  // repeats across the 8192 and 16384 boundaries
    {"run_h2.lzh", 2, 30004, 0x2352BEF4},     // one long run
    {"random_h2.lzh", 2, 8000, 0xF65C859B},   // random bytes, then zeros
};

test::TLzhEntry FixtureStream(const TFixture& f) {
    const auto entries =
        test::ReadLzhArchive(test::ReadFile(test::DataPath(std::string("lh5/") + f.File)));
    EXPECT_EQ(entries.size(), 1u);
    return entries.at(0);
}

TEST(Lh5Fixtures, DecodeToTheRecordedCrc) {
    for (const TFixture& f : kFixtures) {
        SCOPED_TRACE(f.File);
        const test::TLzhEntry entry = FixtureStream(f);
        EXPECT_EQ(entry.Method, "-lh5-");
        EXPECT_EQ(entry.Level, f.Level);
        ASSERT_EQ(entry.OriginalSize, f.Size);
        const Bytes payload = test::Payload(static_cast<std::int32_t>(f.Size), entry.Data);
        const Bytes out = test::DecodeOurs(payload);
        ASSERT_EQ(out.size(), f.Size);
        EXPECT_EQ(CalcCrc32(out.data(), out.size()), f.Crc);
        EXPECT_EQ(out, test::DecodeLhasa(entry.Data, f.Size));
        EXPECT_EQ(test::DecodeOurs(payload), out) << "a second call differs";

        // Bytes behind the compressed data are never needed.
        Bytes trailing = payload;
        const Bytes noise = test::RandomBytes(20000, 9);
        trailing.insert(trailing.end(), noise.begin(), noise.end());
        EXPECT_EQ(test::DecodeOurs(trailing), out);

        // Cut short: still exactly the unpacked size, the same up to near the cut.
        for (std::size_t cut : {1u, 16u}) {
            const Bytes shorter(payload.begin(), payload.end() - static_cast<std::ptrdiff_t>(cut));
            const Bytes partial = test::DecodeOurs(shorter);
            ASSERT_EQ(partial.size(), f.Size);
            const std::size_t same =
                std::mismatch(partial.begin(), partial.end(), out.begin()).first - partial.begin();
            EXPECT_GT(same, f.Size / 2);
        }
    }
}

// Inputs of many shapes, compressed in one run of jlha, decoded by both decoders.
TEST(Lh5Differential, JlhaStreamsDecodeLikeLiblhasa) {
    if (test::RunCommand("command -v jlha >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    }
    test::TempDir dir;
    std::vector<std::pair<std::string, Bytes>> inputs;
    auto add = [&](std::string name, Bytes data) {
        inputs.emplace_back(std::move(name), std::move(data));
    };

    const Bytes random = test::RandomBytes(200000, 11);
    Bytes words;
    const char* vocabulary[] = {"alpha ", "beta ", "gamma ", "delta\r\n", "epsilon ", "zeta "};
    for (std::size_t i = 0; words.size() < 300000; ++i) {
        const char* w = vocabulary[random[i % random.size()] % 6];
        words.insert(words.end(), w, w + std::strlen(w));
    }
    add("words", words);
    for (std::size_t size : {8191u, 8192u, 8193u, 16385u}) {
        add("words" + std::to_string(size),
            Bytes(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    Bytes smallAlphabet;  // many blocks of literals
    for (std::size_t i = 0; i < 150000; ++i) {
        smallAlphabet.push_back(static_cast<std::uint8_t>('a' + random[i] % 20));
    }
    add("small-alphabet", smallAlphabet);
    Bytes runs;  // runs and random stretches in turn
    for (std::size_t i = 0; runs.size() < 120000; ++i) {
        runs.insert(runs.end(), 1 + random[i] * 3u, random[i + 1]);
        runs.insert(
            runs.end(), random.begin() + static_cast<std::ptrdiff_t>(i * 7 % 1000),
            random.begin() + static_cast<std::ptrdiff_t>(i * 7 % 1000 + random[i + 2] % 64));
    }
    add("runs", runs);
    Bytes halfRandom(random.begin(), random.begin() + 60000);
    halfRandom.resize(120000, 0);
    add("half-random", halfRandom);
    // Program code and text of the machine, where present.
    for (const char* path : {"/usr/bin/cmake", "/usr/bin/bash", "/usr/share/common-licenses/GPL-3",
                             "/usr/share/common-licenses/Apache-2.0"}) {
        std::ifstream in(path, std::ios::binary);
        Bytes data(400000);
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(in.gcount()));
        if (!data.empty()) {
            add(std::string("sys") + std::to_string(inputs.size()), data);
        }
    }

    std::string command = "cd '" + dir.Path() + "' && jlha a2o5q all.lzh";
    for (const auto& [name, data] : inputs) {
        test::WriteFile(dir / name, data);
        command += " '" + name + "'";
    }
    ASSERT_EQ(test::RunCommand(command + " >/dev/null 2>&1"), 0);
    const auto entries = test::ReadLzhArchive(test::ReadFile(dir / "all.lzh"));
    ASSERT_EQ(entries.size(), inputs.size());
    int compared = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(inputs[i].first);
        const test::TLzhEntry& entry = entries[i];
        ASSERT_EQ(entry.OriginalSize, inputs[i].second.size());
        if (entry.Method != "-lh5-") {
            continue;  // stored: it did not shrink
        }
        const Bytes ours = test::DecodeOurs(
            test::Payload(static_cast<std::int32_t>(entry.OriginalSize), entry.Data));
        EXPECT_TRUE(ours == inputs[i].second);
        EXPECT_TRUE(ours == test::DecodeLhasa(entry.Data, entry.OriginalSize));
        ++compared;
    }
    EXPECT_GE(compared, 9);
}

// Inputs the fuzz target once failed on: each must decode or be refused, within bounds.
TEST(Lh5Fixtures, FuzzRegressionsReplay) {
    const std::string dirName =
        std::string(UPDATE_TEST_DATA_DIR) + "/../../fuzz/regressions/lh5_decode_fuzz";
    DIR* dir = opendir(dirName.c_str());
    if (dir == nullptr) {
        return;  // none kept
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') {
            names.emplace_back(e->d_name);
        }
    }
    closedir(dir);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Bytes input = test::ReadFile(dirName + "/" + name);
        // As the fuzz target does: a declared size above 128 KiB is cut to 128 KiB.
        if (input.size() >= 4) {
            std::int32_t size =
                static_cast<std::int32_t>(input[0] | input[1] << 8 | input[2] << 16 |
                                          static_cast<std::uint32_t>(input[3]) << 24);
            if (size > (1 << 17)) {
                input[0] = 0, input[1] = 0, input[2] = 0x02, input[3] = 0;
            }
        }
        try {
            test::DecodeOurs(input);
        } catch (const ELh5Error&) {
        }
    }
}

}  // namespace
}  // namespace upd
