// Small helpers shared by the tests: a scratch folder that removes itself, and whole-file
// reads and writes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace upd::test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder, with a final "/".
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

void WriteFile(const std::string& name, const Bytes& bytes);
void WriteFile(const std::string& name, const std::string& text);
Bytes ReadFile(const std::string& name);
Bytes RandomBytes(std::size_t count, std::uint32_t seed);
Bytes ToBytes(const std::string& text);
// The parts one after the other.
Bytes Concat(std::initializer_list<Bytes> parts);
// count bytes of b from position from.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t count);
// Every file below dir with its content, keyed by the relative path ("/" between parts).
std::vector<std::pair<std::string, Bytes>> SnapshotTree(const std::string& dir);
// Runs a command line through /bin/sh and gives its exit code; output goes to output.
int RunCommand(const std::string& commandLine, std::string* output = nullptr);
std::string DataPath(const std::string& name);

}  // namespace upd::test
