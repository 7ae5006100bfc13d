/*
 * A TStream over a POSIX descriptor that stays exclusively locked for the object's whole life.
 * Reads and writes go through pread and pwrite at the stream's own position_, so the descriptor's
 * offset is never used. The DOS date methods convert through dos_time, and several calls consult
 * faults::ShouldFail before doing any work.
 */
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_time.h"
#include "platform/exception.h"
#include "platform/fault_injection.h"

namespace upd {
namespace {

// Opens and locks; -1 when either fails (the descriptor is closed again then).
int OpenLocked(const std::string& fileName, int flags, mode_t mode) {
    if (faults::ShouldFail()) {
        return -1;
    }
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::open(fileName.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    // Only regular files open. The non-blocking flock fails at once if another open of the file
    // holds the lock, even one made by this process.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<TFileStream> TFileStream::OpenRead(const std::string& fileName) {
    const int fd = OpenLocked(fileName, O_RDONLY, 0);
    if (fd < 0) {
        throw EFOpenError(fileName);
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd, fileName));
}

std::unique_ptr<TFileStream> TFileStream::Create(const std::string& fileName) {
    // Truncate only once the lock is held, so that a file another process holds keeps its
    // content.
    const int fd = OpenLocked(fileName, O_RDWR | O_CREAT, 0666);
    // O_CREAT without O_TRUNC leaves the content in place until ftruncate runs. A failed ftruncate
    // closes the locked descriptor before EFCreateError is raised.
    if (fd < 0 || ::ftruncate(fd, 0) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw EFCreateError(fileName);
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd, fileName));
}

TFileStream::~TFileStream() {
    ::close(fd_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    if (faults::ShouldFail()) {
        throw EReadError();
    }
    auto* out = static_cast<char*>(buffer);
    std::size_t total = 0;
    // A short pread is retried for the rest. EINTR repeats the call, and 0 (end of file) stops the
    // loop with a short count.
    while (total < count) {
        const ssize_t got = ::pread(fd_, out + total, count - total, position_);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EReadError();
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
        position_ += got;
    }
    return total;
}

void TFileStream::Write(const void* buffer, std::size_t count) {
    // A zero-length write skips faults::ShouldFail and the loop, so it never raises.
    if (count > 0 && faults::ShouldFail()) {
        throw EWriteError();
    }
    const auto* in = static_cast<const char*>(buffer);
    std::size_t total = 0;
    // pwrite may write fewer bytes than asked; the loop continues at the advanced position until
    // all count bytes are written.
    while (total < count) {
        const ssize_t put = ::pwrite(fd_, in + total, count - total, position_);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EWriteError();
        }
        total += static_cast<std::size_t>(put);
        position_ += put;
    }
}

std::int64_t TFileStream::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        throw EReadError();
    }
    // Taken fresh from fstat each time, so the size includes writes made past the old end.
    return st.st_size;
}

void TFileStream::SetPosition(std::int64_t position) {
    if (position < 0) {
        throw EReadError();
    }
    // A position past the end is accepted: a later read gives 0, and a later write extends the
    // file.
    position_ = position;
}

bool TFileStream::SetDosDate(std::uint32_t dosDateTime) {
    const auto when = DosDateTimeToUnix(dosDateTime);
    if (!when || faults::ShouldFail()) {
        return false;
    }
    // Access and modification times both get the same whole-second value, with nanoseconds 0.
    const timespec times[2] = {{*when, 0}, {*when, 0}};
    return ::futimens(fd_, times) == 0;
}

std::int32_t TFileStream::DosDate() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // -1 also covers a modification time outside 1980 to 2107.
        return -1;
    }
    const auto dos = UnixToDosDateTime(st.st_mtime);
    return dos ? static_cast<std::int32_t>(*dos) : -1;
}

void TFileStream::Flush() {
    // fdatasync flushes the data, and the metadata needed to read it back, before this returns.
    if (faults::ShouldFail() || ::fdatasync(fd_) != 0) {
        throw EWriteError();
    }
}

}  // namespace upd
