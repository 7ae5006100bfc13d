// Feeds arbitrary unpacked payloads (records and their data) through a whole update run
// against a scratch target folder. Invariants: the run never crashes, always reports, leaves no
// temporary file, and never touches anything outside the target folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/runstate/run_state.h"
#include "builder/update_writer.h"
#include "engine/DoUpdate.h"
#include "platform/files.h"

namespace {

std::string scratch;

void RemoveTree(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                const std::string child = path + "/" + name;
                struct stat st {};
                if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    RemoveTree(child);
                } else {
                    ::chmod(child.c_str(), 0600);
                    ::unlink(child.c_str());
                }
            }
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 16)) {
        return 0;
    }
    if (scratch.empty()) {
        char pattern[] = "/tmp/update-fuzz-XXXXXX";
        scratch = ::mkdtemp(pattern);
    }
    const std::string target = scratch + "/target";
    RemoveTree(target);
    ::mkdir(target.c_str(), 0700);
    // A few files for the records to find.
    for (const char* name : {"a.txt", "B.TXT", "sub"}) {
        upd::SaveFile(target + "/" + name, upd::TByteSpan(data, std::min<std::size_t>(size, 64)));
    }
    upd::TUpdateFileOptions options;
    options.AllOrNothing = size > 0 ? (data[0] & 1) : 0;
    upd::SaveFile(scratch + "/f.upd", upd::MakeUpdateFile(options, upd::TByteSpan(data, size)));

    upd::SetTargetDir(target);
    upd::AutoMode = false;
    upd::RunUpdate(scratch + "/f.upd");
    if (upd::ChangeLog.Empty()) {
        std::abort();  // every run reports something
    }
    for (const std::string& name : upd::ListEntries(target)) {
        if (name.size() > 7 && name.compare(0, 3, "Upd") == 0 &&
            name.compare(name.size() - 4, 4, ".TMP") == 0) {
            std::abort();  // a temporary file outlived the run
        }
    }
    const auto outside = upd::ListEntries(scratch);
    if (outside.size() != 2) {
        std::abort();  // something appeared beside the target folder
    }
    return 0;
}
