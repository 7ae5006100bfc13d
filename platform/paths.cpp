/*
 * String-only path helpers that split and rebuild names around kPathDelimiter without touching the
 * file system; each looks only at the last delimiter in the name.
 */
#include "platform/files.h"

namespace upd {

std::string IncludeTrailingDelimiter(const std::string& dir) {
    // An empty dir gives the delimiter alone.
    if (!dir.empty() && dir.back() == kPathDelimiter) {
        return dir;
    }
    return dir + kPathDelimiter;
}

std::string ExtractFileDir(const std::string& name) {
    const auto pos = name.rfind(kPathDelimiter);
    // A name without a delimiter has no folder part, and the returned folder never keeps its final
    // delimiter.
    return pos == std::string::npos ? std::string() : name.substr(0, pos);
}

std::string ExtractFileName(const std::string& name) {
    const auto pos = name.rfind(kPathDelimiter);
    return pos == std::string::npos ? name : name.substr(pos + 1);
}

std::string ChangeFileExt(const std::string& name, const std::string& extension) {
    const auto slash = name.rfind(kPathDelimiter);
    const auto dot = name.rfind('.');
    // A dot inside a folder name is not an extension: with delimiter '/', "a.b/c" and ".txt" give
    // "a.b/c.txt".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return name + extension;
    }
    return name.substr(0, dot) + extension;
}

}  // namespace upd
