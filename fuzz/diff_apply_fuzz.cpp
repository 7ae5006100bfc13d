// The difference applier over any stream and a small old file, both in memory. Memory streams
// never fail, so the only way out besides success is "CRC Error"; anything else, or a read or
// write outside a buffer, is a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "codec/aDiff.h"
#include "fuzz/diff_apply_input.h"
#include "platform/exception.h"
#include "platform/memory_stream.h"

namespace {
void IgnoreProgress(std::int32_t, std::int32_t) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    upd::fuzz::TDiffApplyInput input = upd::fuzz::SplitDiffApplyInput(data, size);
    upd::TMemoryStream diff(std::move(input.Diff));
    upd::TMemoryStream oldFile(std::move(input.OldFile));
    upd::TMemoryStream newFile;
    try {
        upd::ApplyDifferences(diff, oldFile, newFile, IgnoreProgress);
    } catch (const upd::Exception& e) {
        if (std::strcmp(e.what(), "CRC Error") != 0) {
            std::abort();
        }
    }
    return 0;
}
