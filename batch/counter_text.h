// The counter value's text: the number it stands for and the way numbers are written back.
#pragma once

#include <cstdint>
#include <string>

namespace upd {

// Text without the characters of code 32 or less at both ends, left-padded with "0" to at
// least Width characters; a longer text stays whole.
std::string ZeroPad(const std::string& Text, int Width);

// The counter text as a number. Empty gives 0. Leading blanks are skipped; then decimal digits
// with an optional "-" or "+", or "$", "x", "X", "0x", "0X" and hexadecimal digits. A text read
// to its end gives its value (negated after "-"); one that stops at a character that does not
// fit, or at a digit that would overflow 32 bits, gives the digits read so far, without sign.
std::int32_t CounterToNumber(const std::string& Text);

}  // namespace upd
