// Making an update file from two directory trees: one record per file that differs, in the
// order of the sorted names, checked by applying it before the file is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/update_writer.h"

namespace upd {

struct TTreeBuildOptions {
    std::string OldVersion;  // UTF-8; at most 31 bytes as Windows-1252
    std::string NewVersion;
    bool AllOrNothing = false;
    bool OldFormat = false;  // write the older ID label
};

struct TTreeBuildResult {
    int Patched = 0;
    int Added = 0;
    int Deleted = 0;
    int Replaced = 0;
    int Unchanged = 0;
    std::uint64_t NewTreeBytes = 0;    // the sizes of all files of the new tree
    std::uint64_t PayloadBytes = 0;    // unpacked
    std::uint64_t FileBytes = 0;       // the update file
    std::string Check;                 // how the result was checked
    std::vector<std::string> Records;  // one line per record: action and name, UTF-8
};

// Walks both trees, makes the records, packs them, checks that applying the file to the old
// tree gives the new one, and only then writes outFile. Raises EBuildError with a message for
// the user (a name or label the format cannot hold, a symbolic link, a failed check); outFile is
// then neither created nor changed.
TTreeBuildResult BuildUpdateFromTrees(const std::string& oldDir, const std::string& newDir,
                                      const std::string& outFile, const TTreeBuildOptions& options);

// The records for two trees, in order. Raises EBuildError as above.
std::vector<TPayloadEntry> MakeTreeEntries(const std::string& oldDir, const std::string& newDir,
                                           TTreeBuildResult* counts = nullptr);

// The unpacked payload of an update file, after its payload CRC was checked. Raises EBuildError
// when the CRC differs or the payload does not unpack.
std::vector<std::uint8_t> UnpackUpdateFile(const std::vector<std::uint8_t>& file);

// Checks an unpacked payload against the trees: every record's fingerprints and data, every
// patch rebuilt against its old file, and the tree that results equal to newDir. Raises
// EBuildError naming the first file that does not come out right.
void CheckPayloadAgainstTrees(const std::vector<std::uint8_t>& payload, const std::string& oldDir,
                              const std::string& newDir);

// Raises EBuildError naming the first file in which the two trees differ (a file missing, left
// over, or with other content); folders without files do not count.
void CompareTrees(const std::string& actualDir, const std::string& expectedDir);

}  // namespace upd
