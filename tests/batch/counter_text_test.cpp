/*
 * Checks two pieces of counter handling: how CounterToNumber reads counter text into the number of
 * the last file applied, and how ZeroPad turns a number's text back into fixed-width form. Both
 * are table-driven over edge inputs.
 */
#include <gtest/gtest.h>

#include "batch/counter_text.h"

namespace upd {
namespace {

TEST(CounterText, ConvertsToTheNumberOfTheLastFileApplied) {
    struct Case {
        const char* text;
        std::int32_t number;
    };
    // Reading skips leading spaces and takes an optional sign, a "$", "x" or "0x" hex prefix, then
    // digits. It stops at the first character that doesn't fit and keeps what was read: "12a"
    // gives 12, "1 2" gives 1, and text with no digits gives 0.
    const Case cases[] = {
        {"", 0},
        {"000", 0},
        {"007", 7},
        {"abc", 0},
        {"12a", 12},
        {" 12", 12},
        {"-01", -1},
        {"$1F", 31},
        {"-5a", 5},
        {"+42", 42},
        {"x1f", 31},
        {"0X1a", 26},
        {"0x", 0},
        {"  ", 0},
        {"1 2", 1},
        {"-", 0},
        {"- 1", 0},
        {"$G", 0},
        {"999", 999},
        {"2147483647", 2147483647},
        // A digit that would overflow stops the reading like any other misfit.
        {"2147483648", 214748364},
        {"-2147483648", 214748364},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CounterToNumber(c.text), c.number) << "'" << c.text << "'";
    }
}

TEST(CounterText, ZeroPadTrimsThenPadsOnTheLeft) {
    struct Case {
        const char* text;
        int width;
        const char* padded;
    };
    // Whitespace is trimmed from both ends, then '0' is added on the left up to the width. Longer
    // text is kept whole ("1000" at 3), and inner spaces and signs stay ("-1" gives "0-1").
    const Case cases[] = {
        {"1", 3, "001"},  {" 7 ", 3, "007"},  {"42", 2, "42"},       {"1000", 3, "1000"},
        {"-1", 3, "0-1"}, {"", 3, "000"},     {"\t5\r\n", 3, "005"}, {"12", 0, "12"},
        {"   ", 2, "00"}, {"a b", 4, "0a b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZeroPad(c.text, c.width), c.padded) << "'" << c.text << "', " << c.width;
    }
}

}  // namespace
}  // namespace upd
