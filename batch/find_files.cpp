/*
 * Matches file names against wildcard masks and collects a folder's matching files. MatchesMask
 * upper-cases both texts and hands them to Match, a greedy matcher in which "?" consumes one whole
 * UTF-8 character of the name through CharLength. FindFiles lists a folder, recursing into
 * subfolders first when asked, and keeps the names the mask accepts.
 */
#include "batch/find_files.h"

#include "platform/files.h"
#include "platform/text_case.h"

namespace upd {
namespace {

// The length of the UTF-8 character at text[pos] (1 for a stray byte).
std::size_t CharLength(const std::string& text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // The lead byte gives the expected length, but only the continuation bytes that follow are
    // counted, so a cut-off sequence yields just the bytes present.
    std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t n = 1;
    while (n < length && pos + n < text.size() &&
           (static_cast<unsigned char>(text[pos + n]) & 0xC0) == 0x80) {
        ++n;
    }
    return n;
}

bool Match(const std::string& name, std::size_t n, const std::string& mask, std::size_t m) {
    // Greedy with one backtracking point, the last "*" seen.
    std::size_t starMask = std::string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = ++m;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            n += CharLength(name, n);
            ++m;
        } else if (m < mask.size() && mask[m] == name[n]) {
            ++n;
            ++m;
        } else if (starMask != std::string::npos) {
            // On a mismatch after a "*", the star absorbs one more character of the name and the
            // mask restarts just behind it. "A*C" against "ABXC" tries B, then X, then matches C.
            starName += CharLength(name, starName);
            n = starName;
            m = starMask;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

}  // namespace

bool MatchesMask(const std::string& Name, const std::string& Mask) {
    if (Mask == "*.*") {
        return true;
    }
    return Match(UpperCaseText(Name), 0, UpperCaseText(Mask), 0);
}

void FindFiles(const std::string& Dir, const std::string& Mask, std::vector<std::string>& List,
               bool Recursive) {
    // base is what gets prefixed to names; searched is what is listed, "." for an empty Dir.
    const std::string base = Dir.empty() ? Dir : IncludeTrailingDelimiter(Dir);
    const std::string searched = Dir.empty() ? "." : Dir;
    if (Recursive) {
        for (const std::string& entry : ListEntries(searched)) {
            const std::string sub = base + entry;
            if (DirectoryExists(sub) && !IsSymbolicLink(sub)) {
                FindFiles(sub, Mask, List, Recursive);
            }
        }
    }
    for (const std::string& name : ListFiles(searched)) {
        if (MatchesMask(name, Mask)) {
            List.push_back(base + name);
        }
    }
}

}  // namespace upd
