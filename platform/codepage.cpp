/*
 * Converts text between Windows-1252 bytes and UTF-8, with the shared table kHighControls giving
 * the code points of bytes 0x80 to 0x9F. Cp1252ToUtf8 turns each byte into a code point and
 * encodes it, and always succeeds. Utf8ToCp1252 decodes one- to three-byte sequences and maps each
 * one back through ToCp1252. It stops with nullopt at the first malformed sequence or unmappable
 * character.
 */
#include "platform/codepage.h"

#include <array>
#include <cstdint>

namespace upd {
namespace {

// 0x80 to 0x9F; the five unassigned bytes map to the C1 control of the same value, as the
// original platform's conversion does, so every byte round-trips.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes are enough because every code point passed in is at most U+2122, the largest
        // value in the table.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<char> ToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    // A linear search of the 32 entries; U+20AC sits at index 0 and gives byte 0x80.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        // For example, byte 0x80 becomes U+20AC and then E2 82 AC, while byte 0xE9 stays U+00E9
        // and becomes C3 A9.
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b});
    }
    return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        char32_t c;
        std::size_t extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else {
            return std::nullopt;  // four-byte forms lie outside Windows-1252 anyway
        }
        // The remaining length must exceed extra, so that a lead byte cut off at the end of the
        // text is refused.
        if (text.size() - i <= extra) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cont = static_cast<std::uint8_t>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                return std::nullopt;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which maps back to byte 0xE9.
        const auto mapped = ToCp1252(c);
        if (!mapped) {
            return std::nullopt;
        }
        out += *mapped;
        i += extra + 1;
    }
    return out;
}

}  // namespace upd
