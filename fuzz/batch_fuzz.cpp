// Batch mode's text handling on arbitrary input: the counter conversion, ZeroPad, the wildcard
// match, the registry path split and the command-line split. The input is two texts split at
// the first NUL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/counter_text.h"
#include "batch/find_files.h"
#include "batch/registry_values.h"
#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string first = input.substr(0, nul);
    const std::string second = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    (void)upd::CounterToNumber(first);
    const int width = static_cast<int>(second.size() % 8);
    if (upd::ZeroPad(first, width).size() < static_cast<std::size_t>(width)) {
        std::abort();
    }
    // A name always matches itself as a mask.
    if (!upd::MatchesMask(first, first)) {
        std::abort();
    }
    (void)upd::MatchesMask(first, second);

    std::string keyPath;
    std::string valueName;
    upd::SplitRegPath(first, keyPath, valueName);
    if (keyPath + valueName != first || valueName.find('\\') != std::string::npos) {
        std::abort();
    }
    (void)upd::SplitCommandLine(second);
    return 0;
}
