// A stream over an open file. Files are opened "with no sharing": the open takes an exclusive,
// non-blocking advisory lock, so a file that another process (or another open in this
// process) holds fails to open exactly like a missing one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/stream.h"

namespace upd {

class TFileStream final : public TStream {
  public:
    // Opens an existing file for reading; raises EFOpenError ("Cannot open file %s").
    static std::unique_ptr<TFileStream> OpenRead(const std::string& fileName);
    // Creates a file empty for reading and writing (an existing one is truncated); raises
    // EFCreateError ("Cannot create file %s").
    static std::unique_ptr<TFileStream> Create(const std::string& fileName);

    ~TFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() const override;
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t position) override;

    // Sets the last-write time from an MS-DOS local date and time; false when the value cannot
    // be converted or the platform refuses.
    bool SetDosDate(std::uint32_t dosDateTime);
    // Last-write time as an MS-DOS local date and time, or -1 when it cannot be read.
    std::int32_t DosDate() const;
    // Flushes the file's data (and the size needed to read it back) to the disk; raises
    // EWriteError when that fails.
    void Flush();
    const std::string& FileName() const { return fileName_; }

  private:
    TFileStream(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {}
    int fd_;
    std::string fileName_;
    std::int64_t position_ = 0;
};

}  // namespace upd
