// The engine's failures. All carry only a message and derive from the base exception class.
#pragma once

#include "platform/exception.h"

namespace upd {

// The words for an update file whose content cannot be trusted.
inline constexpr const char* kCorruptUpdateFile =
    "Invalid changes. The Update File may be corrupt.";

// The update file as a whole cannot be used, or an all-or-nothing update was undone.
class EUpdateFileError : public Exception {
  public:
    using Exception::Exception;
};

// One file change failed.
class EDifferenceError : public Exception {
  public:
    using Exception::Exception;
};

// One file change was skipped and nothing is lost by that.
class EHarmlessDifferenceError : public EDifferenceError {
  public:
    using EDifferenceError::EDifferenceError;
};

}  // namespace upd
