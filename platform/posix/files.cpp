/*
 * POSIX file-system operations: existence tests, delete, rename, attributes, DOS-format dates,
 * temporary names, the current folder and folder listings. Failure is reported as false, -1,
 * nullopt or an empty result rather than by exceptions, and most changing calls consult
 * faults::ShouldFail first. The read-only attribute is mapped onto the owner write bit, and dates
 * pass through the dos_time conversions.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/dos_time.h"
#include "platform/fault_injection.h"

namespace upd {
namespace {

bool StatOf(const std::string& name, struct stat& st) {
    // stat follows symbolic links, so the tests built on it describe the link's target.
    return ::stat(name.c_str(), &st) == 0;
}

bool IsReadOnly(const struct stat& st) {
    // Only the owner write bit counts; the group and other bits are ignored.
    return (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

bool FileExists(const std::string& name) {
    struct stat st {};
    return StatOf(name, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& name) {
    struct stat st {};
    return StatOf(name, st) && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& name) {
    struct stat st {};
    // lstat means a symbolic link is removed itself, never its target. Directories are refused.
    if (::lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    // A regular file without the owner write bit counts as read-only and is kept. Links and other
    // non-regular entries skip this check.
    if (S_ISREG(st.st_mode) && IsReadOnly(st)) {
        return false;
    }
    if (faults::ShouldFail()) {
        return false;
    }
    return ::unlink(name.c_str()) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    if (faults::ShouldFail()) {
        return false;
    }
    // RENAME_NOREPLACE fails with EEXIST when newName exists, so an existing file is never
    // overwritten here.
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only EINVAL and ENOSYS, which mean the flag is not supported, fall back to linking; any
    // other errno ends the call with false.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // The file system cannot rename without replacing: a hard link fails on an existing name.
    if (::link(oldName.c_str(), newName.c_str()) != 0) {
        return false;
    }
    ::unlink(oldName.c_str());
    return true;
}

bool ReplaceFile(const std::string& oldName, const std::string& newName) {
    if (faults::ShouldFail()) {
        return false;
    }
    // rename replaces an existing newName in one step.
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

std::string RealPath(const std::string& name) {
    // Given a null buffer, realpath allocates the result with malloc, hence the free below.
    // Failure, such as a missing file, gives an empty string.
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool CreateDir(const std::string& name) {
    if (faults::ShouldFail()) {
        return false;
    }
    // Creates one level only, and the process umask narrows 0777.
    return ::mkdir(name.c_str(), 0777) == 0;
}

bool RemoveDir(const std::string& name) {
    if (faults::ShouldFail()) {
        return false;
    }
    return ::rmdir(name.c_str()) == 0;
}

bool SyncDirectory(const std::string& name) {
    if (faults::ShouldFail()) {
        return false;
    }
    // An empty name syncs the current folder. An fsync of a folder makes earlier creates and
    // renames in it durable.
    const int fd = ::open(name.empty() ? "." : name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::int64_t FileSize(const std::string& name) {
    struct stat st {};
    return StatOf(name, st) ? st.st_size : -1;
}

std::int64_t FileGetAttr(const std::string& name) {
    struct stat st {};
    if (!StatOf(name, st)) {
        return -1;
    }
    // faReadOnly is the only attribute ever reported; -1 means the file cannot be stat'ed.
    return IsReadOnly(st) ? faReadOnly : 0;
}

bool FileIsReadOnly(const std::string& name) {
    const std::int64_t attributes = FileGetAttr(name);
    // A missing file (-1) is not read-only.
    return attributes >= 0 && (attributes & faReadOnly) != 0;
}

bool FileSetAttr(const std::string& name, std::uint32_t attributes) {
    struct stat st {};
    if (!StatOf(name, st) || faults::ShouldFail()) {
        return false;
    }
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    mode_t mode = st.st_mode & 07777;
    if (attributes & faReadOnly) {
        // Setting read-only clears every write bit, while clearing it restores only the owner's.
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else {
        mode |= S_IWUSR;
    }
    return ::chmod(name.c_str(), mode) == 0;
}

std::int32_t FileAge(const std::string& name) {
    struct stat st {};
    if (!StatOf(name, st)) {
        return -1;
    }
    const auto dos = UnixToDosDateTime(st.st_mtime);
    return dos ? static_cast<std::int32_t>(*dos) : -1;
}

bool FileSetDate(const std::string& name, std::uint32_t dosDateTime) {
    const auto when = DosDateTimeToUnix(dosDateTime);
    if (!when || faults::ShouldFail()) {
        return false;
    }
    const timespec times[2] = {{*when, 0}, {*when, 0}};
    // Flags 0 follows a symbolic link, so its target is dated.
    return ::utimensat(AT_FDCWD, name.c_str(), times, 0) == 0;
}

std::optional<std::string> CreateUniqueTempFile(const std::string& dir, const std::string& prefix) {
    if (faults::ShouldFail()) {
        return std::nullopt;
    }
    // Like the original service: start from a number taken from the clock and count up through
    // the 65535 four-digit hexadecimal values until an exclusive create succeeds.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    unsigned start = static_cast<unsigned>(ticks) & 0xFFFF;
    // dir is joined as given, so it must already end with its delimiter. Only the first three
    // characters of prefix are used.
    const std::string stem = dir + prefix.substr(0, 3);
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        // The modulo and +1 keep numbers in 1 to 0xFFFF: start 0xFFFE gives 0xFFFF at i=0 and 1 at
        // i=1, and each of the 65535 values is tried once.
        const unsigned number = (start + i) % 0xFFFF + 1;
        char hex[8];
        // %X writes no leading zeros: 26 becomes "1A", so names vary in length.
        std::snprintf(hex, sizeof hex, "%X", number);
        const std::string name = stem + hex + ".TMP";
        // O_EXCL makes the create fail with EEXIST on any existing name, including one a
        // concurrent process has just made. On success the file is left empty and closed, and only
        // its name is returned.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Any error other than an existing name ends the search at once.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string GetCurrentDir() {
    std::string buffer(4096, '\0');
    // ERANGE means the buffer is too small; it doubles from 4096 to 8192 and onward until getcwd
    // fits.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    // Cuts the string at the NUL that getcwd wrote.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

bool SetCurrentDir(const std::string& dir) {
    return ::chdir(dir.c_str()) == 0;
}

namespace {
std::vector<std::string> ListDir(const std::string& dir, bool filesOnly) {
    std::vector<std::string> names;
    // An empty dir lists the current folder. A folder that cannot be opened gives the same empty
    // list as an empty folder.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
        return names;
    }
    const std::string base = IncludeTrailingDelimiter(dir.empty() ? "." : dir);
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // FileExists follows links, so filesOnly keeps regular files and links to them and drops
        // folders and broken links. Names come in readdir order, unsorted.
        if (filesOnly && !FileExists(base + name)) {
            continue;
        }
        names.push_back(name);
    }
    ::closedir(d);
    return names;
}
}  // namespace

std::vector<std::string> ListFiles(const std::string& dir) {
    return ListDir(dir, true);
}
std::vector<std::string> ListEntries(const std::string& dir) {
    return ListDir(dir, false);
}

bool IsSymbolicLink(const std::string& name) {
    struct stat st {};
    // lstat looks at the entry itself, unlike FileExists.
    return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace upd
