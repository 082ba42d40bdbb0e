/*
 * Marks where a LIKE filter matches a text. The constructor splits the filter at each '%'. find
 * gives each segment a SegmentFinder over the same text, limit and budget, and chains the later
 * segments at their earliest match after each start of the first. It then merges the stretches
 * that overlap or touch. Each finder answers from its cached result or searches forward only, so
 * all finders together spend at most the one budget.
 */
#include "LikeMatch.h"

#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Finds a segment's earliest match at or after a position, spending the budget.
class SegmentFinder {
  public:
    SegmentFinder(std::string_view segment, std::string_view text, std::size_t limit,
                  std::size_t& budget)
        : seg_(segment), text_(text), limit_(limit), budget_(budget) {}

    // The earliest match starting at `from` or later; kNone when there is none
    // (or the budget ran out). Calls must come with `from` never decreasing.
    std::size_t next(std::size_t from) {
        // The earliest match at or after asked_ is found_, so any `from` between them has the same
        // answer: asked 0 and found 4 means next(3) returns 4 with no search.
        if (found_ != kNone && from <= found_ && from >= asked_)
            return found_;
        asked_ = from;
        found_ = search(from);
        return found_;
    }

  private:
    std::size_t search(std::size_t from) {
        if (seg_.size() > limit_)
            return kNone;
        // Segments are never empty, so seg_[0] exists; with limit 10 and segment "ab", starts run
        // from 0 to 8.
        const std::size_t last = limit_ - seg_.size();  // the last possible start
        const bool literalFirst = seg_[0] != '_';
        for (std::size_t p = from; p <= last;) {
            if (literalFirst) {
                const void* hit = std::memchr(text_.data() + p, seg_[0], last - p + 1);
                const std::size_t skipped =
                    hit == nullptr ? last - p + 1
                                   : static_cast<std::size_t>(static_cast<const char*>(hit) -
                                                              (text_.data() + p));
                // The memchr skip is charged one unit per 16 bytes plus one, and an exhausted
                // budget ends the search even when the byte was found.
                if (!spend(skipped / 16 + 1) || hit == nullptr)
                    return kNone;
                p += skipped;
            }
            if (matchesAt(p))
                return p;
            if (budget_ == 0)
                return kNone;
            ++p;
        }
        return kNone;
    }

    bool matchesAt(std::size_t p) {
        std::size_t i = 0;
        for (; i < seg_.size(); ++i) {
            if (seg_[i] != '_' && seg_[i] != text_[p + i])
                break;
        }
        spend(i + 1);
        return i == seg_.size();
    }

    bool spend(std::size_t work) {
        // Saturates at zero instead of wrapping, and returns true only while some budget remains.
        budget_ = work >= budget_ ? 0 : budget_ - work;
        return budget_ > 0;
    }

    std::string_view seg_;
    std::string_view text_;
    std::size_t limit_;
    std::size_t& budget_;
    std::size_t asked_ = 0;
    std::size_t found_ = kNone;
};

}  // namespace

// "a%%b" gives the segments "a" and "b", while "%" alone and the empty filter give no segment at
// all.
LikeMatch::LikeMatch(std::string_view filter) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= filter.size(); ++i) {
        if (i == filter.size() || filter[i] == '%') {
            if (i > start)
                segments_.emplace_back(filter.substr(start, i - start));
            start = i + 1;
        }
    }
}

std::vector<LikeMatch::Range> LikeMatch::find(std::string_view text, std::size_t from,
                                              std::size_t to, std::size_t limit,
                                              std::size_t budget) const {
    std::vector<Range> ranges;
    // Ranges may only start below `to`, but they may end anywhere up to `limit`.
    limit = std::min(limit, text.size());
    to = std::min(to, limit);
    if (segments_.empty() || from >= to)
        return ranges;
    std::vector<SegmentFinder> finders;
    finders.reserve(segments_.size());
    for (const std::string& s : segments_)
        finders.emplace_back(s, text, limit, budget);

    // The earliest completion of the later segments never moves back as the
    // start moves on, so each finder only ever searches forward.
    for (std::size_t start = finders[0].next(from); start < to;) {
        std::size_t end = start + segments_[0].size();
        for (std::size_t k = 1; k < segments_.size() && end != kNone; ++k) {
            const std::size_t at = finders[k].next(end);
            end = at == kNone ? kNone : at + segments_[k].size();
        }
        if (end == kNone)
            break;  // no later start can complete either
        // Touching counts as overlap: "aa" in "aaa" gives [0,2) and then [1,3), which merge into
        // [0,3).
        if (!ranges.empty() && start <= ranges.back().end)
            ranges.back().end = std::max(ranges.back().end, end);
        else
            ranges.push_back({start, end});
        if (budget == 0)
            break;
        start = finders[0].next(start + 1);
    }
    return ranges;
}
