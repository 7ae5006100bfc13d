// The registry-value store: values addressed by a root, a key path and a value name, kept in
// one SQLite database per root.
//
//   HKEY_LOCAL_MACHINE  /var/lib/update/HKEY_LOCAL_MACHINE.sqlite (root writes, all read)
//   HKEY_CURRENT_USER   $XDG_DATA_HOME/update/HKEY_CURRENT_USER.sqlite (~/.local/share/...)
//
// UPDATE_REGISTRY_DIR, when set and not empty, puts both databases in that folder instead.
// Key paths use "\" between their parts; a leading and a final "\" are ignored, so
// Software\Example\ and Software\Example are the same key. Keys and value names compare without
// regard to letter case. An empty key path is the root key itself. Every change is one durable
// transaction; concurrent processes wait for each other (busy timeout) instead of failing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/exception.h"

struct sqlite3;

namespace upd {

// A root key. 0 leaves the choice to the caller's default.
using TRootKey = std::uint32_t;
inline constexpr TRootKey HKEY_CURRENT_USER = 0x80000001u;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = 0x80000002u;

enum class TRegDataType : std::uint32_t {
    rdString = 1,        // text and a terminating NUL
    rdExpandString = 2,  // the same, with environment references left unexpanded
    rdBinary = 3,
    rdInteger = 4,  // 32-bit little-endian number
};

struct TRegValue {
    TRegDataType Type = TRegDataType::rdString;
    std::vector<std::uint8_t> Data;
};

// The registry's own failures ("Invalid data type for '%s'", "Failed to set data for '%s'").
class ERegistryException : public Exception {
  public:
    using Exception::Exception;
};

// The database file of a root; empty for a root the store does not keep.
std::string RegistryStoreFile(TRootKey root);

// One open key. The database connection lives as long as the object: open, one read or one
// write, close.
class TRegKey {
  public:
    // Opens the key, creating it (and the keys above it) when it is missing. Null when the
    // root is unknown, the database cannot be opened, the path has an empty part, or the key
    // is missing and cannot be created (no write access). An existing key of a store that is
    // only readable opens for reading.
    static std::unique_ptr<TRegKey> OpenOrCreate(TRootKey root, const std::string& keyPath);
    // Opens the key only when it exists; creates nothing.
    static std::unique_ptr<TRegKey> OpenExisting(TRootKey root, const std::string& keyPath);
    ~TRegKey();
    TRegKey(const TRegKey&) = delete;
    TRegKey& operator=(const TRegKey&) = delete;

    // The value, or nullopt when it does not exist or cannot be read.
    std::optional<TRegValue> QueryValue(const std::string& name) const;
    // Creates or replaces the value in one durable transaction; false when refused.
    bool SetValue(const std::string& name, const TRegValue& value);

  private:
    TRegKey(sqlite3* db, std::string keyFold);
    static std::unique_ptr<TRegKey> Open(TRootKey root, const std::string& keyPath, bool create);
    sqlite3* db_;
    std::string keyFold_;
};

}  // namespace upd
