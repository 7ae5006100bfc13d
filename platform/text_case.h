// Letter case of names that the system compares without regard to case (registry keys and
// value names, update file names). Texts are UTF-8; the letters of Windows-1252's Latin range
// (a to z, and U+00E0 to U+00FE except the division sign) are folded, every other byte stays.
#pragma once

#include <string>
#include <string_view>

namespace upd {

std::string UpperCaseText(std::string_view text);
// <0, 0 or >0 as the upper-cased texts compare byte by byte.
int CompareTextNoCase(std::string_view a, std::string_view b);
inline bool SameTextNoCase(std::string_view a, std::string_view b) {
    return CompareTextNoCase(a, b) == 0;
}

}  // namespace upd
