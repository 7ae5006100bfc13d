#include "codec/lh5_tables.h"

#include <algorithm>

#include "codec/Lh5Unit.h"

namespace upd {

void BuildDecodeTable(unsigned n, const std::uint8_t* len, unsigned tableBits, std::uint16_t* table,
                      TLh5Nodes& nodes) {
    // Canonical codes: left-aligned as 16-bit numbers, the codes go out by increasing length
    // and, within a length, by increasing symbol. Sums are kept in 32 bits, so a set of
    // lengths that overfills the code space by a multiple of 65536 is caught as well.
    std::uint32_t count[17] = {};
    for (unsigned s = 0; s < n; ++s) {
        if (len[s] > 16) {
            throw ELh5Error(kLh5CorruptMessage);
        }
        ++count[len[s]];
    }
    std::uint32_t start[18] = {};
    for (unsigned l = 1; l <= 16; ++l) {
        start[l + 1] = start[l] + (count[l] << (16 - l));
    }
    if (start[17] != 0x10000) {
        throw ELh5Error(kLh5CorruptMessage);
    }

    // Entries that no short code covers start empty (0 is no valid entry: a symbol entry
    // built here always has a length).
    const unsigned tableSize = 1u << tableBits;
    const unsigned shortEnd = start[tableBits + 1] >> (16 - tableBits);
    std::fill(table + shortEnd, table + tableSize, std::uint16_t{0});

    unsigned avail = n;
    for (unsigned s = 0; s < n; ++s) {
        const unsigned l = len[s];
        if (l == 0) {
            continue;
        }
        const std::uint32_t code = start[l];
        start[l] += 1u << (16 - l);
        const std::uint16_t leaf = Lh5SymbolEntry(s, l);
        if (l <= tableBits) {
            const unsigned first = code >> (16 - tableBits);
            std::fill(table + first, table + first + (1u << (tableBits - l)), leaf);
            continue;
        }
        std::uint16_t* slot = &table[code >> (16 - tableBits)];
        for (int bit = 15 - static_cast<int>(tableBits); bit > 15 - static_cast<int>(l); --bit) {
            if (*slot != 0 && !(*slot & kLh5NodeFlag)) {
                throw ELh5Error(kLh5CorruptMessage);  // cannot happen for a complete code
            }
            if (*slot == 0) {
                // A complete code needs at most n - 1 nodes; the check only guards the arrays.
                if (avail >= kLh5NodeCount) {
                    throw ELh5Error(kLh5CorruptMessage);
                }
                nodes.LeftNode[avail] = 0;
                nodes.RightNode[avail] = 0;
                *slot = static_cast<std::uint16_t>(kLh5NodeFlag | avail++);
            }
            const unsigned node = *slot & ~kLh5NodeFlag;
            slot = (code >> bit) & 1 ? &nodes.RightNode[node] : &nodes.LeftNode[node];
        }
        *slot = leaf;
    }
}

}  // namespace upd
