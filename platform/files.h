// File and folder services of the platform. Names are native paths (UTF-8, "/" between parts
// on POSIX). Operations report failure by their result, as the operating system does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace upd {

// The separator between the parts of a native path, and the one update files use.
inline constexpr char kPathDelimiter = '/';
inline constexpr char kRecordDelimiter = '\\';

// True for an existing file (not a folder).
bool FileExists(const std::string& name);
bool DirectoryExists(const std::string& name);
// Deletes a file. A read-only file (its owner may not write it) is refused, as on the original
// platform.
bool DeleteFile(const std::string& name);
// Renames a file; never replaces an existing file of the new name.
bool RenameFile(const std::string& oldName, const std::string& newName);
// Moves a file onto newName in one atomic step, replacing a file of that name: at every moment
// newName names either the old or the new file.
bool ReplaceFile(const std::string& oldName, const std::string& newName);
// The canonical absolute form of an existing path (symbolic links followed); "" on failure.
std::string RealPath(const std::string& name);
// Creates one folder level.
bool CreateDir(const std::string& name);
// Removes an empty folder.
bool RemoveDir(const std::string& name);
// Flushes a folder's entries to disk (after a rename into it).
bool SyncDirectory(const std::string& name);

// Size split as the fingerprint stores it.
struct TSizeHalves {
    std::uint32_t High;
    std::uint32_t Low;
};
inline TSizeHalves SplitSize(std::uint64_t size) {
    return {static_cast<std::uint32_t>(size >> 32), static_cast<std::uint32_t>(size)};
}

// The size of a file in bytes, -1 when it cannot be examined.
std::int64_t FileSize(const std::string& name);

// Attributes: only the read-only mark (value 1) is kept on this platform.
inline constexpr std::uint32_t faReadOnly = 1;
// -1 when the file does not exist or cannot be examined.
std::int64_t FileGetAttr(const std::string& name);
bool FileSetAttr(const std::string& name, std::uint32_t attributes);
// True for an existing file carrying the read-only mark.
bool FileIsReadOnly(const std::string& name);

// Last-write time as an MS-DOS local date (high 16 bits) and time (low 16 bits); -1 on failure.
std::int32_t FileAge(const std::string& name);
bool FileSetDate(const std::string& name, std::uint32_t dosDateTime);

// Makes a new empty file "<dir><first three letters of prefix><hex>.TMP" with an exclusive
// create and gives its name; nullopt when no such file can be made. dir ends with a delimiter.
std::optional<std::string> CreateUniqueTempFile(const std::string& dir, const std::string& prefix);

std::string GetCurrentDir();
bool SetCurrentDir(const std::string& dir);

// The names (not paths) of the files, not folders, directly inside dir.
std::vector<std::string> ListFiles(const std::string& dir);
// The names of the entries, files and folders, directly inside dir.
std::vector<std::string> ListEntries(const std::string& dir);
bool IsSymbolicLink(const std::string& name);

// Path helpers.
std::string IncludeTrailingDelimiter(const std::string& dir);
// Everything before the last delimiter ("" when there is none).
std::string ExtractFileDir(const std::string& name);
// Everything behind the last delimiter.
std::string ExtractFileName(const std::string& name);
// Replaces the extension (from the last "." of the name part) or appends one.
std::string ChangeFileExt(const std::string& name, const std::string& extension);

}  // namespace upd
