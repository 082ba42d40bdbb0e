#pragma once

#include <cstddef>
#include <cstdint>

namespace logwriter {

// splitmix64: small, fast and the same on every platform, unlike the standard
// library's distributions, so a seed gives the same log everywhere.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1; n must not be 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // from .. to, both included.
    int between(int from, int to) {
        return from + static_cast<int>(below(static_cast<std::size_t>(to - from + 1)));
    }

  private:
    std::uint64_t state_;
};

}  // namespace logwriter
