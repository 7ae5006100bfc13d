/*
 * Keeps one global call counter and a target index; ShouldFail counts every call and answers true
 * only on the target one.
 */
#include "platform/fault_injection.h"

namespace upd::faults {
namespace {
std::int64_t failAt = 0;
std::int64_t counted = 0;
}  // namespace

void FailNthOperation(std::int64_t n) {
    failAt = n;
    counted = 0;
}

std::int64_t OperationCount() {
    return counted;
}

bool ShouldFail() {
    ++counted;
    return failAt > 0 && counted == failAt;
}

}  // namespace upd::faults
