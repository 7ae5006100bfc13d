/*
 * Converts between the counter text kept in the registry and numbers. ZeroPad writes a number back
 * in padded form, and CounterToNumber reads it, with DigitValue deciding which characters count as
 * digits in the base in use.
 */
#include "batch/counter_text.h"

#include <limits>

namespace upd {
namespace {

// Gives the value of c as a digit of base, or -1 when c is not a hex digit or its value is not
// below base; in base 10, 'a' gives -1.
int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

}  // namespace

std::string ZeroPad(const std::string& Text, int Width) {
    std::size_t begin = 0;
    std::size_t end = Text.size();
    while (begin < end && static_cast<unsigned char>(Text[begin]) <= 32) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(Text[end - 1]) <= 32) {
        --end;
    }
    std::string result = Text.substr(begin, end - begin);
    // A Width of 0 or less only trims.
    if (Width > 0 && result.size() < static_cast<std::size_t>(Width)) {
        result.insert(0, static_cast<std::size_t>(Width) - result.size(), '0');
    }
    return result;
}

std::int32_t CounterToNumber(const std::string& Text) {
    std::size_t pos = 0;
    while (pos < Text.size() && Text[pos] == ' ') {
        ++pos;
    }
    bool negative = false;
    int base = 10;
    // A sign is only recognised for decimal, so "-$10" stops at "$" and gives 0.
    if (pos < Text.size() && (Text[pos] == '$' || Text[pos] == 'x' || Text[pos] == 'X')) {
        base = 16;
        ++pos;
    } else if (pos + 1 < Text.size() && Text[pos] == '0' &&
               (Text[pos + 1] == 'x' || Text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    } else if (pos < Text.size() && (Text[pos] == '-' || Text[pos] == '+')) {
        negative = Text[pos] == '-';
        ++pos;
    }
    std::int64_t value = 0;
    for (; pos < Text.size(); ++pos) {
        const int digit = DigitValue(Text[pos], base);
        const std::int64_t next = value * base + (digit < 0 ? 0 : digit);
        // Examples: "12a" gives 12, and so does "-12a", because the early return drops the sign.
        if (digit < 0 || next > std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(value);
        }
        value = next;
    }
    // The accumulator never exceeds INT32_MAX, so negating and narrowing cannot overflow; "007"
    // gives 7.
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace upd
