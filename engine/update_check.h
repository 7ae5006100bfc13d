// A dry run: what an update file would do to TargetDir, record by record, changing nothing.
#pragma once

#include <string>
#include <vector>

namespace upd {

struct TRecordCheck {
    std::string Name;     // as the change log would show it
    std::string Verdict;  // "would patch", "already updated", ...
    bool WouldApply;      // false where the run would fail this record
};

// Reads and checks the update file as a run does; raises EUpdateFileError (or the stream's
// error) where a run would refuse the file as a whole.
std::vector<TRecordCheck> CheckUpdateFile(const std::string& UpdateFileName);

}  // namespace upd
