// The builder's final check with the system's own engine: the update file is applied, without
// windows, to a scratch copy of the old tree, and the result must equal the new tree.
#pragma once

#include <string>

namespace upd {

// Copies oldDir into a scratch folder made inside scratchNear, applies updateFile there with
// RunUpdate, compares the result with newDir, and removes the scratch folder. Raises EBuildError
// with the change log when the run fails, or naming the first file that differs. Uses the
// process-wide run state, which it leaves reset; no other run may be in progress.
void CheckWithEngine(const std::string& updateFile, const std::string& oldDir,
                     const std::string& newDir, const std::string& scratchNear);

}  // namespace upd
