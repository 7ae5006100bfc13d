#include "builder/lh5_encoder.h"

#include "builder/lh5_bit_writer.h"
#include "builder/lh5_block_writer.h"
#include "builder/lh5_match_finder.h"

namespace upd {
namespace {

constexpr unsigned kMaxChain = 256;
constexpr std::size_t kBlockCodes = 16384;

class TokenSink {
  public:
    explicit TokenSink(std::vector<std::uint8_t>& out) : bits_(out) {
        tokens_.reserve(kBlockCodes);
    }

    void Literal(std::uint8_t byte) { Push({byte, 0}); }
    void Match(unsigned length, unsigned distance) {
        Push({static_cast<std::uint16_t>(length + 253), static_cast<std::uint16_t>(distance - 1)});
    }
    void Finish() {
        if (!tokens_.empty()) {
            WriteLh5Block(bits_, tokens_);
            tokens_.clear();
        }
        bits_.Flush();
    }

  private:
    void Push(Lh5Token t) {
        tokens_.push_back(t);
        if (tokens_.size() == kBlockCodes) {
            WriteLh5Block(bits_, tokens_);
            tokens_.clear();
        }
    }

    Lh5BitWriter bits_;
    std::vector<Lh5Token> tokens_;
};

}  // namespace

std::vector<std::uint8_t> Lh5Encode(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    if (data.empty()) {
        return out;
    }
    out.reserve(data.size() / 2 + 64);
    TokenSink sink(out);
    Lh5MatchFinder finder(data, kMaxChain);

    // Lazy matching: a match is taken only when the next position does not start a longer one.
    std::size_t pos = 0;
    Lh5Match pending = finder.Find(0);
    finder.Insert(0);
    while (pos < data.size()) {
        if (pending.Length < kLh5MinMatch) {
            sink.Literal(data[pos]);
            ++pos;
            if (pos < data.size()) {
                pending = finder.Find(pos);
                finder.Insert(pos);
            }
            continue;
        }
        Lh5Match next;
        if (pos + 1 < data.size()) {
            next = finder.Find(pos + 1);
            finder.Insert(pos + 1);
        }
        if (next.Length > pending.Length) {
            sink.Literal(data[pos]);
            ++pos;
            pending = next;
            continue;
        }
        sink.Match(pending.Length, pending.Distance);
        const std::size_t end = pos + pending.Length;
        for (std::size_t p = pos + 2; p < end; ++p) {
            finder.Insert(p);
        }
        pos = end;
        pending = Lh5Match{};
        if (pos < data.size()) {
            pending = finder.Find(pos);
            finder.Insert(pos);
        }
    }
    sink.Finish();
    return out;
}

}  // namespace upd
