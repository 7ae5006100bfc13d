/*
 * Builds -lh5- test input by hand and reads real archives. TBitWriter packs bits most significant
 * first. TCanonicalCode turns code lengths into canonical codes, and CompleteLengths fills in
 * lengths so the code space is full. TBlockWriter writes a block head (symbol count, code-length
 * code, char lengths, position lengths) and then literals and matches through those codes. Payload
 * adds the size prefix that DecodeOurs passes to Lh5Decode, DecodeLhasa runs liblhasa on the raw
 * stream as a second opinion, and ReadLzhArchive extracts the compressed data of each entry from
 * .lzh files with header levels 0 to 2.
 */
#include "tests/support/lh5_test_support.h"

#include <lha_decoder.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "codec/Lh5Unit.h"
#include "platform/memory_stream.h"

namespace upd::test {

// Sends value's low `bits` bits from the highest down. A fresh zero byte is appended each time
// used_ wraps to 0, so used_ == 0 also means "start a new byte".
void TBitWriter::Put(std::uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
        if (used_ == 0) {
            bytes_.push_back(0);
        }
        if ((value >> i) & 1) {
            // Bit position used_ counts from the top of the byte: used_ 0 sets 0x80 and used_ 7
            // sets 0x01.
            bytes_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
        }
        used_ = (used_ + 1) & 7;
    }
}

Bytes TBitWriter::Finish() const {
    return bytes_;
}

// Assigns codes by increasing length, and within a length by symbol number. For lengths {2,1,3,3}:
// symbol 1 gets 0, symbol 0 gets 10, symbol 2 gets 110 and symbol 3 gets 111.
TCanonicalCode::TCanonicalCode(std::vector<std::uint8_t> lengths)
    : Len(std::move(lengths)), Code(Len.size()) {
    std::uint32_t next = 0;  // left-aligned in 16 bits
    for (unsigned l = 1; l <= 16; ++l) {
        for (std::size_t s = 0; s < Len.size(); ++s) {
            if (Len[s] == l) {
                Code[s] = static_cast<std::uint16_t>(next >> (16 - l));
                // next holds the code left-aligned, so each length-l code advances it by 2^(16-l)
                // and shorter codes stay prefixes of the space.
                next += 1u << (16 - l);
            }
        }
    }
}

void TCanonicalCode::Put(TBitWriter& out, unsigned symbol) const {
    // at() also throws, with out_of_range, for a symbol beyond the table.
    if (Len.at(symbol) == 0) {
        throw std::logic_error("symbol has no code");
    }
    out.Put(Code[symbol], Len[symbol]);
}

// Example: n=4 with fixed {1} leaves slack 32768 for 3 free symbols. [32768] splits into
// [16384,16384] and then [16384,8192,8192], giving lengths {1,2,3,3}.
std::vector<std::uint8_t> CompleteLengths(unsigned n, const std::vector<std::uint8_t>& fixed) {
    // The space the fixed lengths leave is split into one power of two per free symbol:
    // start from its binary digits, halve the largest part until there are enough parts.
    std::vector<std::uint8_t> len(n, 0);
    // The whole code space is 2^16, and a length l uses 2^(16-l) of it.
    std::int64_t slack = 65536;
    unsigned free = 0;
    for (unsigned s = 0; s < n; ++s) {
        if (s < fixed.size() && fixed[s] != 0) {
            len[s] = fixed[s];
            slack -= 1 << (16 - len[s]);
        } else {
            ++free;
        }
    }
    std::vector<std::int64_t> parts;
    for (int bit = 16; bit >= 0; --bit) {
        if (slack > 0 && (slack >> bit) & 1) {
            parts.push_back(std::int64_t{1} << bit);
        }
    }
    while (parts.size() < free && !parts.empty() && parts.front() > 1) {
        const std::int64_t half = parts.front() / 2;
        parts.erase(parts.begin());
        // Both halves go in after all larger parts, keeping the list in descending order, so the
        // front is always the largest part.
        parts.insert(std::upper_bound(parts.begin(), parts.end(), half, std::greater<>()), 2, half);
    }
    // Fails when the fixed lengths overfill the space, when the slack cannot be split into exactly
    // one part per free symbol, or when a part would need length 0 (one free symbol in an empty
    // space).
    if (slack < 0 || parts.size() != free || (!parts.empty() && parts.front() > 32768)) {
        throw std::logic_error("lengths cannot fill the code space");
    }
    std::size_t next = 0;
    for (unsigned s = 0; s < n; ++s) {
        if (len[s] == 0) {
            unsigned l = 16;
            // Picks the l whose share 2^(16-l) equals the part. The largest parts come first, so
            // lower symbols get the shorter lengths.
            while ((std::int64_t{1} << (16 - l)) < parts[next]) {
                --l;
            }
            len[s] = static_cast<std::uint8_t>(l);
            ++next;
        }
    }
    return len;
}

// Trailing zero lengths are not sent. A length below 7 takes 3 bits; a longer one is 7 followed by
// one 1 bit per step above 7 and a 0, so 9 becomes 111 1 1 0. If special is positive, a 2-bit
// zero-run count of 0 follows the length at that position; -1 never matches.
void PutSmallLengths(TBitWriter& out, const std::vector<std::uint8_t>& len, unsigned countBits,
                     int special) {
    unsigned count = static_cast<unsigned>(len.size());
    while (count > 0 && len[count - 1] == 0) {
        --count;
    }
    out.Put(count, countBits);
    for (unsigned i = 0; i < count; ++i) {
        if (len[i] < 7) {
            out.Put(len[i], 3);
        } else {
            out.Put(7, 3);
            for (unsigned k = 7; k < len[i]; ++k) {
                out.Put(1, 1);
            }
            out.Put(0, 1);
        }
        if (static_cast<int>(i + 1) == special) {
            out.Put(0, 2);  // no zero run
        }
    }
}

namespace {

// 13 lengths of 4 bits and 6 of 5 fill the code space of the 19-symbol code-length code.
std::vector<std::uint8_t> LengthCodeLengths() {
    // 13 × 2^12 + 6 × 2^11 = 65536, so the code is complete.
    std::vector<std::uint8_t> len(19, 4);
    std::fill(len.begin() + 13, len.end(), 5);
    return len;
}

}  // namespace

std::vector<std::uint8_t> FlatCharLengths() {
    // 2 × 2^8 + 508 × 2^7 = 65536.
    std::vector<std::uint8_t> len(510, 9);  // 508 x 9 bits and 2 x 8 bits
    len[0] = len[1] = 8;
    return len;
}

std::vector<std::uint8_t> FlatPosLengths() {
    // 2 × 2^13 + 12 × 2^12 = 65536.
    std::vector<std::uint8_t> len(14, 4);  // 2 x 3 bits and 12 x 4 bits
    len[0] = len[1] = 3;
    return len;
}

TBlockWriter::TBlockWriter(TBitWriter& out, std::uint16_t codeCount,
                           std::vector<std::uint8_t> charLen, std::vector<std::uint8_t> posLen)
    : out_(out), char_(std::move(charLen)), pos_(std::move(posLen)) {
    // Field order is codeCount, code-length code, char lengths, position lengths; the constructor
    // must finish before any Literal or Match.
    out_.Put(codeCount, 16);
    const TCanonicalCode lengthCode(LengthCodeLengths());
    PutSmallLengths(out_, lengthCode.Len, 5, 3);
    unsigned count = 510;
    while (count > 0 && char_.Len[count - 1] == 0) {
        --count;
    }
    out_.Put(count, 9);
    for (unsigned i = 0; i < count; ++i) {
        // Every length on its own (symbol 0 for a zero, length + 2 otherwise).
        lengthCode.Put(out_, char_.Len[i] == 0 ? 0 : char_.Len[i] + 2u);
    }
    PutSmallLengths(out_, pos_.Len, 4, -1);
}

void TBlockWriter::Literal(std::uint8_t byte) {
    char_.Put(out_, byte);
}

void TBlockWriter::Match(unsigned length, unsigned position) {
    // Char symbols 0–255 are literals, so length 3 maps to 256 and length 256 maps to 509, the
    // last of 510.
    char_.Put(out_, length + 253);
    unsigned p = 0;
    // p is the bit count of position; for 13 (1101) p=4, so position symbol 4 is sent and then 13
    // − 8 = 5 in 3 bits. Positions 0 and 1 send no extra bits.
    while ((position >> p) != 0) {
        ++p;
    }
    pos_.Put(out_, p);
    if (p > 1) {
        out_.Put(position - (1u << (p - 1)), p - 1);
    }
}

Bytes Payload(std::int32_t unpackedSize, const Bytes& stream) {
    const auto u = static_cast<std::uint32_t>(unpackedSize);
    Bytes payload(4 + stream.size());
    for (unsigned i = 0; i < 4; ++i) {
        // The size is stored little-endian; negative sizes keep their two's-complement bytes.
        payload[i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
    std::copy(stream.begin(), stream.end(), payload.begin() + 4);
    return payload;
}

Bytes DecodeOurs(const Bytes& payload) {
    TMemoryStream source(payload);
    TMemoryStream dest;
    Lh5Decode(source, dest);
    return dest.Bytes();
}

namespace {

struct TLhasaSource {
    const Bytes* Data;
    std::size_t Pos;
};

std::size_t ReadLhasaSource(void* buf, std::size_t len, void* userData) {
    auto* src = static_cast<TLhasaSource*>(userData);
    // Never copies past the end, and returns 0 once all data is used, which ends the decoder's
    // input.
    const std::size_t n = std::min(len, src->Data->size() - src->Pos);
    std::copy_n(src->Data->data() + src->Pos, n, static_cast<std::uint8_t*>(buf));
    src->Pos += n;
    return n;
}

}  // namespace

Bytes DecodeLhasa(const Bytes& stream, std::size_t unpackedSize) {
    TLhasaSource src{&stream, 0};
    char method[] = "-lh5-";
    LHADecoder* decoder =
        lha_decoder_new(lha_decoder_for_name(method), ReadLhasaSource, &src, unpackedSize);
    if (decoder == nullptr) {
        throw std::runtime_error("liblhasa has no -lh5- decoder");
    }
    Bytes out(unpackedSize);
    std::size_t done = 0;
    // A read may return fewer bytes than asked, so it loops. When a read returns 0 the loop stops,
    // and the resize then shortens the output to what was actually decoded.
    while (done < unpackedSize) {
        const std::size_t n = lha_decoder_read(decoder, out.data() + done, unpackedSize - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    lha_decoder_free(decoder);
    out.resize(done);
    return out;
}

namespace {

// Little-endian value of width bytes, e.g. 34 12 gives 0x1234. The check avoids overflow when at
// is past the end.
std::uint32_t Le(const Bytes& b, std::size_t at, unsigned width) {
    if (at > b.size() || b.size() - at < width) {
        throw std::runtime_error("archive cut short");
    }
    std::uint32_t v = 0;
    for (unsigned i = width; i-- > 0;) {
        v = (v << 8) | b[at + i];
    }
    return v;
}

}  // namespace

std::vector<TLzhEntry> ReadLzhArchive(const Bytes& archive) {
    std::vector<TLzhEntry> entries;
    std::size_t pos = 0;
    // A zero byte where the next header would start, or the end of the data, ends the archive.
    while (pos < archive.size() && archive[pos] != 0) {
        TLzhEntry entry;
        const int level = static_cast<int>(Le(archive, pos + 20, 1));
        entry.Level = level;
        entry.Method.assign(archive.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                            archive.begin() + static_cast<std::ptrdiff_t>(pos + 7));
        std::uint32_t packed = Le(archive, pos + 7, 4);
        entry.OriginalSize = Le(archive, pos + 11, 4);
        std::size_t data = 0;
        if (level == 0 || level == 1) {
            // A base header of byte 0 + 2 bytes; level 1 adds extended headers behind it whose
            // sizes count in the packed size. Each ends with the size of the next one.
            data = pos + Le(archive, pos, 1) + 2;
            if (level == 1) {
                // The last two bytes of the base header give the size of the first extended
                // header.
                std::uint32_t next = Le(archive, data - 2, 2);
                while (next != 0) {
                    const std::size_t at = data;
                    data += next;
                    packed -= next;
                    // at + (data - at) - 2 is data − 2, the size field at the end of the header
                    // just skipped; each header's size is taken out of packed.
                    next = Le(archive, at + (data - at) - 2, 2);
                }
            }
        } else if (level == 2) {
            // For level 2, the first two bytes give the total header size.
            data = pos + Le(archive, pos, 2);  // the whole header, extended ones included
        } else {
            throw std::runtime_error("unknown header level");
        }
        // Written so the comparison cannot overflow, even for a corrupt packed size.
        if (data > archive.size() || archive.size() - data < packed) {
            throw std::runtime_error("archive cut short");
        }
        entry.Data.assign(archive.begin() + static_cast<std::ptrdiff_t>(data),
                          archive.begin() + static_cast<std::ptrdiff_t>(data + packed));
        entries.push_back(std::move(entry));
        // The next header follows directly after the compressed data.
        pos = data + packed;
    }
    return entries;
}

}  // namespace upd::test
