/*
 * Noted folders go into a set, so each is flushed once however often it changed; flushing then
 * empties the set.
 */
#include "engine/durability.h"

#include <set>

#include "platform/files.h"

namespace upd {
namespace {
std::set<std::string> changedFolders;
}  // namespace

void NoteChangedFolder(const std::string& folder) {
    changedFolders.insert(folder);
}

void SyncChangedFolders() {
    for (const std::string& folder : changedFolders) {
        SyncDirectory(folder);
    }
    changedFolders.clear();
}

}  // namespace upd
