/*
 * Reads and writes registry string values named by a single path text. SplitRegPath separates key
 * path and value name at the last backslash, and OpenKey opens or creates the key, using
 * HKEY_CURRENT_USER for a root of 0.
 */
#include "batch/registry_values.h"

#include <algorithm>

namespace upd {
namespace {

std::unique_ptr<TRegKey> OpenKey(TRootKey Root, const std::string& KeyPath) {
    return TRegKey::OpenOrCreate(Root != 0 ? Root : HKEY_CURRENT_USER, KeyPath);
}

}  // namespace

void SplitRegPath(const std::string& Path, std::string& KeyPath, std::string& ValueName) {
    const auto slash = Path.rfind('\\');
    // A path without a backslash gives an empty key path and the whole text as the value name.
    const std::size_t split = slash == std::string::npos ? 0 : slash + 1;
    KeyPath = Path.substr(0, split);
    ValueName = Path.substr(split);
}

void ReadRegPathValue(TRootKey Root, const std::string& Path, std::string& Value) {
    std::string keyPath;
    std::string valueName;
    SplitRegPath(Path, keyPath, valueName);
    Value.clear();
    const auto key = OpenKey(Root, keyPath);
    if (!key) {
        return;
    }
    const auto value = key->QueryValue(valueName);
    // An absent value, or one with no data bytes, reads as empty before its type is checked.
    if (!value || value->Data.empty()) {
        return;
    }
    if (value->Type != TRegDataType::rdString && value->Type != TRegDataType::rdExpandString) {
        throw ERegistryException("Invalid data type for '" + valueName + "'");
    }
    // Takes every byte when there is no NUL.
    const auto end = std::find(value->Data.begin(), value->Data.end(), std::uint8_t{0});
    Value.assign(value->Data.begin(), end);
}

bool WriteRegPathValue(TRootKey Root, const std::string& Path, const std::string& Value) {
    std::string keyPath;
    std::string valueName;
    SplitRegPath(Path, keyPath, valueName);
    const auto key = OpenKey(Root, keyPath);
    TRegValue value;
    value.Type = TRegDataType::rdString;
    value.Data.assign(Value.begin(), Value.end());
    // The NUL terminator is stored along with the text.
    value.Data.push_back(0);
    if (!key || !key->SetValue(valueName, value)) {
        throw ERegistryException("Failed to set data for '" + valueName + "'");
    }
    return true;
}

}  // namespace upd
