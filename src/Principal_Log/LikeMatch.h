#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where a text filter matched a log text, as the server's LIKE '%<filter>%'
// matched it: "%" stands for any run of bytes, "_" for any one byte, every
// other byte for itself (the log's column has no character set, so the
// comparison is byte for byte and case-sensitive).
//
// The stretches marked are, for every position where the filter matches, the
// shortest stretch from there that matches it, joined where they overlap or
// touch. So "aa" in "aaa" marks all three bytes, and "a%b" in "a1b2a3b" marks
// "a1b" and "a3b". A filter of "%" alone matches the empty stretch: nothing
// is marked.
class LikeMatch {
  public:
    struct Range {
        std::size_t begin;
        std::size_t end;
        bool operator==(const Range&) const = default;
    };

    explicit LikeMatch(std::string_view filter);

    // Nothing can ever be marked: no filter, or only "%".
    bool empty() const noexcept { return segments_.empty(); }

    // The stretches that start in [from, to) and end by `limit` (clipped to the
    // text). At most `budget` byte comparisons are made, so a long text costs
    // bounded time; what was found by then is returned.
    std::vector<Range> find(std::string_view text, std::size_t from, std::size_t to,
                            std::size_t limit, std::size_t budget = kDefaultBudget) const;
    // Over the whole text.
    std::vector<Range> find(std::string_view text) const {
        return find(text, 0, text.size(), text.size());
    }

    // About a few tens of milliseconds of work.
    static constexpr std::size_t kDefaultBudget = 32 * 1024 * 1024;

  private:
    std::vector<std::string> segments_;  // the runs between "%", none of them empty
};
