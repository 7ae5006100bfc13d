// String values of the registry-value store addressed by one text ("Software\Example\Level":
// key path Software\Example\, value name Level). Every call opens its key, does one read or one
// write, and closes it again.
#pragma once

#include <string>

#include "platform/registry_store.h"

namespace upd {

// KeyPath ends with the last "\" of Path (kept), ValueName is everything behind it.
void SplitRegPath(const std::string& Path, std::string& KeyPath, std::string& ValueName);

// Root 0 means HKEY_CURRENT_USER. Opens the key, creating it when it can, and gives the string
// value's text up to its first NUL; empty when the key or value is absent or not accessible,
// or the value is empty. A value of another type raises ERegistryException
// "Invalid data type for '%s'".
void ReadRegPathValue(TRootKey Root, const std::string& Path, std::string& Value);

// Stores Value as a string value (its text and a NUL), creating the key when needed. Raises
// ERegistryException "Failed to set data for '%s'" when the value cannot be stored, so in
// practice gives true or raises.
bool WriteRegPathValue(TRootKey Root, const std::string& Path, const std::string& Value);

}  // namespace upd
