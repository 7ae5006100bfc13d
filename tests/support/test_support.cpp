/*
 * Shared test helpers: a self-deleting temporary folder, whole-file reads and writes, seeded
 * random bytes, byte-vector slicing and joining, a sorted snapshot of a folder tree, shell
 * commands with their exit code and output, and the path of the test data folder.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace upd::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern becomes the real folder name.
    std::string pattern = (fs::temp_directory_path() / "update-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // The path keeps a trailing delimiter, so Path() ends in "/".
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files and folders must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Giving the owner full rights first lets remove_all clear read-only files and folders.
        // Errors go to ec, so the destructor never throws.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& name, const Bytes& bytes) {
    // An existing file is truncated; an open or write failure throws.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + name);
    }
}

void WriteFile(const std::string& name, const std::string& text) {
    WriteFile(name, ToBytes(text));
}

Bytes ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + name);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    // A fixed seed gives the same bytes on every run.
    std::mt19937 rng(seed);
    Bytes out(count);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(rng());
    }
    return out;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t count) {
    return Bytes(b.begin() + from, b.begin() + from + count);
}

std::vector<std::pair<std::string, Bytes>> SnapshotTree(const std::string& dir) {
    std::vector<std::pair<std::string, Bytes>> files;
    // Paths are relative and use "/" separators. Folders appear as "name/" with no bytes, so an
    // empty folder still counts.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(entry.path(), dir).generic_string();
        if (entry.is_directory()) {
            files.emplace_back(rel + "/", Bytes{});
        } else {
            files.emplace_back(rel, ReadFile(entry.path().string()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

int RunCommand(const std::string& commandLine, std::string* output) {
    // stderr is merged into the captured output.
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    if (output != nullptr) {
        *output = text;
    }
    // Returns -1 when popen fails or the command did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DataPath(const std::string& name) {
    // UPDATE_TEST_DATA_DIR must be defined when this file is compiled.
    return std::string(UPDATE_TEST_DATA_DIR) + "/" + name;
}

}  // namespace upd::test
