/*
 * Checks a built update file by applying it with the engine to a scratch copy of the old tree and
 * comparing the result with the new tree. TScratchDir owns a unique folder next to a given one and
 * removes it with its contents when destroyed. CopyTree fills that folder from the old tree.
 * CheckWithEngine runs the update on the process-wide run state between two resets.
 */
#include "builder/engine_check.h"

#include <memory>

#include "app/runstate/run_state.h"
#include "builder/tree_builder.h"
#include "builder/update_writer.h"
#include "engine/DoUpdate.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace upd {
namespace {

// A scratch folder beside a given one, removed with everything in it when done.
class TScratchDir {
  public:
    explicit TScratchDir(const std::string& nearDir) {
        // A unique temp file is created only to reserve a name: it is deleted and the same name is
        // made a folder. Failure at any of the three steps throws.
        const std::optional<std::string> name =
            CreateUniqueTempFile(IncludeTrailingDelimiter(nearDir), "chk");
        if (!name || !DeleteFile(*name) || !CreateDir(*name)) {
            throw EBuildError("Check failed: no scratch folder can be made in \"" + nearDir +
                              "\".");
        }
        path_ = IncludeTrailingDelimiter(*name);
    }
    ~TScratchDir() { RemoveTree(path_); }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;
    const std::string& Path() const { return path_; }

  private:
    static void RemoveTree(const std::string& dir) {
        for (const std::string& name : ListEntries(dir)) {
            const std::string full = dir + name;
            // A link to a folder is deleted as an entry and not followed, so removal never leaves
            // the scratch folder.
            if (DirectoryExists(full) && !IsSymbolicLink(full)) {
                RemoveTree(IncludeTrailingDelimiter(full));
            } else {
                // Attributes are cleared before deleting, so copied files that carry attributes
                // can still be removed.
                FileSetAttr(full, 0);
                DeleteFile(full);
            }
        }
        RemoveDir(dir);
    }
    std::string path_;
};

void CopyTree(const std::string& from, const std::string& to) {
    for (const std::string& name : ListEntries(from)) {
        const std::string source = from + name;
        const std::string target = to + name;
        if (DirectoryExists(source)) {
            if (!CreateDir(target)) {
                throw EBuildError("Check failed: cannot create \"" + target + "\".");
            }
            CopyTree(IncludeTrailingDelimiter(source), IncludeTrailingDelimiter(target));
        } else {
            std::unique_ptr<TFileStream> in = TFileStream::OpenRead(source);
            std::unique_ptr<TFileStream> out = TFileStream::Create(target);
            out->CopyFrom(*in, in->Size());
        }
    }
}

}  // namespace

void CheckWithEngine(const std::string& updateFile, const std::string& oldDir,
                     const std::string& newDir, const std::string& scratchNear) {
    // Its destructor removes the copy on every exit, including throws from RunUpdate or
    // CompareTrees.
    TScratchDir scratch(scratchNear);
    const std::string copy = scratch.Path() + "tree" + kPathDelimiter;
    if (!CreateDir(copy)) {
        throw EBuildError("Check failed: cannot create \"" + copy + "\".");
    }
    CopyTree(IncludeTrailingDelimiter(oldDir), copy);

    // One run in this process, on a fresh run state and without windows.
    ResetRunState();
    SetTargetDir(copy);
    RunUpdate(updateFile);
    // The failure flag and log are read before the second reset, which would clear them.
    const bool failed = UpdateFailed;
    const std::string log = ChangeLog.Text();
    ResetRunState();
    if (failed) {
        throw EBuildError(
            "Check failed: applying the update file to a copy of the old version "
            "failed:\n" +
            log);
    }
    CompareTrees(copy, newDir);
}

}  // namespace upd
