// Fault injection for tests: the platform layer can be told to fail its Nth file operation
// (opening, creating, reading, writing, flushing, renaming, deleting, creating a folder,
// setting a date or attributes). The failing operation reports failure exactly as the
// operating system would have.
#pragma once

#include <cstdint>

namespace upd::faults {

// Fails the nth file operation counted from now (1 = the next one); 0 turns injection off.
void FailNthOperation(std::int64_t n);
// File operations counted since the last FailNthOperation call.
std::int64_t OperationCount();
// Called by every file operation of the platform layer; true when this one is to fail.
bool ShouldFail();

}  // namespace upd::faults
