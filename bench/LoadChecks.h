#pragma once

// The checks of a load run (load.cpp) over plain data: what the writers
// committed, what the log holds afterwards, and what each search returned.
// Each check returns the problems it finds, one line each; none when it holds.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace load {

// Nanoseconds on CLOCK_MONOTONIC, one clock for every process of a run.
using Ns = std::int64_t;

// The mark a writer puts at the end of each entry's text: its tag and number.
std::string markOf(const std::string& tag, long seq);
// The mark at the end of a text; nothing when there is none.
std::optional<std::pair<std::string, long>> markIn(const std::string& text);

// An entry a writer committed: when its insert began and when its commit returned.
struct Written {
    std::string tag;
    long seq = 0;
    Ns start = 0;
    Ns committed = 0;
};

// An entry that arrived in the log during the run, with the mark in its text
// (an empty tag when it has none).
struct Logged {
    double id = 0;
    std::string tag;
    long seq = -1;
};

// The committed entries found in the log, by ID.
using FoundById = std::map<double, Written>;

// Each committed entry is in the log once, and no other entry arrived.
// `found` receives the committed entries the log holds.
std::vector<std::string> checkEachEntryOnce(const std::vector<Written>& written,
                                            const std::vector<Logged>& logged, FoundById& found);

// Each entry's ID rises with its writer's commits and is above the ID of
// every entry whose commit had returned before it was written.
std::vector<std::string> checkIdOrder(const FoundById& found);

// A search's IDs summed up in the order they came: whether each rose above
// the one before, the count and a hash of those from before the run (up to
// the highest ID then), and the others as ranges of consecutive IDs.
struct RowSummary {
    bool ordered = true;
    std::size_t lowCount = 0;
    std::uint64_t lowHash = 0;
    std::vector<std::pair<long long, long long>> ranges;
};

// Sums a search's IDs up as they are read, holding no more than the summary.
// An ID that does not rise ends the summing: the rest says nothing.
class RowSummer {
  public:
    explicit RowSummer(double staticMax) : staticMax_(staticMax) {}
    void add(double id);
    bool ordered() const noexcept { return summary_.ordered; }
    const RowSummary& summary() const noexcept { return summary_; }

  private:
    double staticMax_;
    bool first_ = true;
    double previous_ = 0;
    RowSummary summary_;
};

// A search is complete: its rows in ascending ID without duplicates, its rows
// from before the run exactly those its filter matches, every matching entry
// committed before the search started present, and no row that does not
// match or exist. `seen` is what it returned, `matching` what its filter
// matches once the run is over, `started` when it began.
std::vector<std::string> checkSearch(const RowSummary& seen, Ns started, const RowSummary& matching,
                                     const FoundById& found);

}  // namespace load
