// The base exception class of the system and the stream and file errors of the platform layer.
// Every failure carries only a message; the engine's own classes derive from Exception.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace upd {

class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

  private:
    std::string message_;
};

// "Cannot open file %s": an existing file could not be opened (missing, locked, no access).
class EFOpenError : public Exception {
  public:
    explicit EFOpenError(const std::string& fileName) : Exception("Cannot open file " + fileName) {}
};

// "Cannot create file %s".
class EFCreateError : public Exception {
  public:
    explicit EFCreateError(const std::string& fileName)
        : Exception("Cannot create file " + fileName) {}
};

// A stream ended before the bytes asked for, or the underlying read failed.
class EReadError : public Exception {
  public:
    EReadError() : Exception("Stream read error") {}
};

class EWriteError : public Exception {
  public:
    EWriteError() : Exception("Stream write error") {}
};

}  // namespace upd
