/*
 * Helpers for the engine fixture: making a folder with all its parents, with failure reported as
 * false instead of thrown, and finding temporary Upd*.TMP files left anywhere below the target
 * folder.
 */
#include "tests/engine/engine_fixture.h"

#include <filesystem>
#include <regex>

namespace upd::test {

bool EngineTest::CreateDirFor(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
}

std::vector<std::string> EngineTest::TempFilesLeft() {
    std::vector<std::string> left;
    const std::regex temp("Upd[0-9A-F]+\\.TMP");
    for (const auto& e : std::filesystem::recursive_directory_iterator(target)) {
        if (std::regex_match(e.path().filename().string(), temp)) {
            left.push_back(e.path().string());
        }
    }
    return left;
}

}  // namespace upd::test
