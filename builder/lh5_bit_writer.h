// Most-significant-bit-first bit packing for the -lh5- stream.
#pragma once

#include <cstdint>
#include <vector>

namespace upd {

class Lh5BitWriter {
  public:
    explicit Lh5BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Appends the low `count` bits of `bits` (count 0 to 32), the highest first.
    void Put(unsigned count, std::uint32_t bits) {
        if (count == 0) {
            return;
        }
        acc_ = (acc_ << count) | (bits & (0xFFFFFFFFu >> (32 - count)));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(acc_ >> pending_));
        }
    }

    // Pads the last byte with zero bits.
    void Flush() {
        if (pending_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - pending_)));
            pending_ = 0;
        }
        acc_ = 0;
    }

  private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    unsigned pending_ = 0;
};

}  // namespace upd
