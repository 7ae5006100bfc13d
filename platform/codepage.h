// The 8-bit names and labels of update files are Windows-1252 text; the system works in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace upd {

std::string Cp1252ToUtf8(std::string_view text);
// nullopt when text is not valid UTF-8 or holds a character Windows-1252 lacks.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

}  // namespace upd
