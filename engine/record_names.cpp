// Turning a record's file name into a path below TargetDir. Names in update files use "\"
// between their parts and Windows-1252 characters; the original platform matched them without
// regard to letter case, so an existing file or folder is found whatever its case here too.
#include <string_view>
#include <vector>

#include "app/runstate/run_state.h"
#include "engine/DoUpdate.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace upd {
namespace {

const char* const kOutside = "File name points outside the target directory.";

std::vector<std::string> SplitRecordName(const std::string& recordName) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : recordName) {
        if (c == '\\' || c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

unsigned char LowerCp1252(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<unsigned char>(c + 0x20);
    }
    switch (c) {
        case 0x8A:
        case 0x8C:
        case 0x8E:
            return static_cast<unsigned char>(c + 0x10);
        case 0x9F:
            return 0xFF;
        default:
            return c;
    }
}

// Equal without regard to letter case, compared in the update file's code page.
bool SameNameIgnoringCase(const std::string& cp1252Name, const std::string& utf8Entry) {
    const auto entry = Utf8ToCp1252(utf8Entry);
    if (!entry || entry->size() != cp1252Name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < cp1252Name.size(); ++i) {
        if (LowerCp1252(static_cast<unsigned char>(cp1252Name[i])) !=
            LowerCp1252(static_cast<unsigned char>((*entry)[i]))) {
            return false;
        }
    }
    return true;
}

bool EntryExists(const std::string& path) {
    return FileExists(path) || DirectoryExists(path) || IsSymbolicLink(path);
}

bool IsInside(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

}  // namespace

std::string DisplayName(const TFileChange& Change) {
    std::string name = Cp1252ToUtf8(Change.FileNameText());
    for (char& c : name) {
        if (c == '\\') {
            c = kPathDelimiter;
        }
    }
    return TargetDir + name;
}

std::string ResolveRecordName(const std::string& recordName) {
    const std::vector<std::string> parts = SplitRecordName(recordName);
    if (parts.front().find(':') != std::string::npos) {
        throw EDifferenceError(kOutside);  // a drive
    }
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) {
            throw EDifferenceError(kOutside);  // absolute, empty, or climbing out
        }
    }
    std::string path = TargetDir;
    std::string deepestExisting = TargetDir;
    bool searching = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string part = Cp1252ToUtf8(parts[i]);
        if (searching && !EntryExists(path + part)) {
            searching = false;
            for (const std::string& entry : ListEntries(path)) {
                if (SameNameIgnoringCase(parts[i], entry)) {
                    part = entry;
                    searching = true;
                    break;
                }
            }
        }
        path += part;
        if (searching) {
            deepestExisting = path;
        }
        if (i + 1 < parts.size()) {
            path += kPathDelimiter;
        }
    }
    // Whatever already exists on the way must stay inside the target directory once symbolic
    // links are followed.
    const std::string root = RealPath(TargetDir);
    const std::string reached = RealPath(deepestExisting);
    if (root.empty() || reached.empty() || !IsInside(reached, root)) {
        throw EDifferenceError(kOutside);
    }
    return path;
}

}  // namespace upd
