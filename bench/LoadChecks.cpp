/*
 * Implements the load run's checks over plain data. `markOf` and `markIn` write and read the tag
 * and number that a writer appends to each text. `checkEachEntryOnce` matches log entries to
 * writers' commits by that mark and fills the `FoundById` map that `checkIdOrder` and
 * `checkSearch` then read. `RowSummer` folds a search's IDs, as they arrive, into a `RowSummary`:
 * a count and an order-free hash of the IDs up to the static maximum, plus runs of consecutive IDs
 * above it. `checkSearch` compares that summary with the one taken of the filter's matches after
 * the run.
 */
#include "LoadChecks.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

namespace load {

namespace {

constexpr const char* kMark = "\r\nCarga ";

// A mix of the bits, so that a sum of hashes tells sets of IDs apart.
std::uint64_t mix(std::uint64_t x) {
    // `lowHash` is a plain sum of these mixes, so two summaries of the same set of IDs give the
    // same hash whatever the order in which they were added.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::string entryName(const std::string& tag, long seq) {
    return "entry " + tag + " " + std::to_string(seq);
}

// This is a binary search over ranges sorted by their first ID, which holds because `add` appends
// only rising IDs. `upper_bound` finds the first range starting after `id`, and the range before
// it holds `id` when its last ID is at least `id`. For example, with ranges {1-3, 7-9}, id 8 lands
// on 7-9 and is held; id 5 lands on 1-3, where 3 < 5, so it is not held.
bool holds(const RowSummary& s, long long id) {
    const auto it = std::upper_bound(s.ranges.begin(), s.ranges.end(), id,
                                     [](long long v, const auto& r) { return v < r.first; });
    return it != s.ranges.begin() && std::prev(it)->second >= id;
}

}  // namespace

std::string markOf(const std::string& tag, long seq) {
    return kMark + tag + " " + std::to_string(seq);
}

std::optional<std::pair<std::string, long>> markIn(const std::string& text) {
    // `rfind` takes the last mark, so the mark a writer appends wins even if the body also
    // contains the marker text.
    const auto at = text.rfind(kMark);
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream s(text.substr(at + std::char_traits<char>::length(kMark)));
    std::string tag, rest;
    long seq = -1;
    // Exactly a tag and a number must follow the marker. A missing number, or any further word,
    // gives no mark.
    if (!(s >> tag >> seq) || s >> rest)
        return std::nullopt;
    return std::make_pair(tag, seq);
}

std::vector<std::string> checkEachEntryOnce(const std::vector<Written>& written,
                                            const std::vector<Logged>& logged, FoundById& found) {
    std::vector<std::string> problems;
    // The map is keyed by (tag, seq). If `written` holds a key twice, the later entry's pointer is
    // kept.
    std::map<std::pair<std::string, long>, const Written*> reported;
    for (const Written& w : written)
        reported[{w.tag, w.seq}] = &w;
    std::set<std::pair<std::string, long>> seen;
    std::size_t strangers = 0;
    for (const Logged& l : logged) {
        const auto w = reported.find({l.tag, l.seq});
        if (w == reported.end()) {
            ++strangers;
            continue;
        }
        // The insert fails on the second sighting of a key, which is reported as twice. `found`
        // still receives the later ID as well.
        if (!seen.insert(w->first).second)
            problems.push_back(entryName(l.tag, l.seq) + " twice");
        found[l.id] = *w->second;
    }
    if (strangers > 0)
        problems.push_back(std::to_string(strangers) +
                           " entries in the log that no writer committed");
    for (const auto& [key, w] : reported) {
        if (seen.count(key) == 0)
            problems.push_back(entryName(key.first, key.second) + " not in the log");
    }
    return problems;
}

std::vector<std::string> checkIdOrder(const FoundById& found) {
    std::vector<std::string> problems;
    // For each writer, the map holds its IDs keyed by seq. A `std::map` walks seqs in ascending
    // order, so each writer's IDs must rise strictly along it.
    std::map<std::string, std::map<long, double>> idOf;
    for (const auto& [id, w] : found)
        idOf[w.tag][w.seq] = id;
    for (const auto& [tag, ids] : idOf) {
        double previous = std::numeric_limits<double>::lowest();
        for (const auto& [seq, id] : ids) {
            if (id <= previous)
                problems.push_back("writer " + tag + ": IDs not in the order of its commits");
            previous = id;
        }
    }
    // Across writers: an entry inserted after another's commit returned has a higher ID.
    std::vector<std::pair<Ns, double>> commits, starts;
    for (const auto& [id, w] : found) {
        commits.emplace_back(w.committed, id);
        starts.emplace_back(w.start, id);
    }
    // This is a sweep over both lists sorted by time. For each start, it folds in every commit
    // that returned strictly before that start and keeps the highest such ID; an entry whose ID is
    // below that is late. For example, a commit at t=10 with ID 5 and an insert starting at t=12
    // that got ID 4 count one late entry. An entry's own commit follows its start, so it is never
    // compared with itself.
    std::sort(commits.begin(), commits.end());
    std::sort(starts.begin(), starts.end());
    double highest = std::numeric_limits<double>::lowest();
    std::size_t c = 0, late = 0;
    for (const auto& [start, id] : starts) {
        while (c < commits.size() && commits[c].first < start)
            highest = std::max(highest, commits[c++].second);
        late += highest > id ? 1 : 0;
    }
    if (late > 0)
        problems.push_back(std::to_string(late) +
                           " entries got a lower ID than one committed before they were written");
    return problems;
}

void RowSummer::add(double id) {
    if (!summary_.ordered)
        return;
    // An ID that is equal or lower, or NaN, clears `ordered` and freezes the summary; every later
    // `add` returns at once.
    if (!first_ && !(id > previous_)) {
        summary_.ordered = false;
        return;
    }
    first_ = false;
    previous_ = id;
    const auto whole = static_cast<long long>(id);
    // IDs up to `staticMax` are only counted and hashed. A larger ID extends the last range when
    // it is exactly one above that range's end, and otherwise opens a new range. For example, 101,
    // 102, 103, 105 give {101-103, 105-105}.
    if (id <= staticMax_) {
        ++summary_.lowCount;
        summary_.lowHash += mix(static_cast<std::uint64_t>(whole));
    } else if (!summary_.ranges.empty() && summary_.ranges.back().second + 1 == whole) {
        summary_.ranges.back().second = whole;
    } else {
        summary_.ranges.emplace_back(whole, whole);
    }
}

std::vector<std::string> checkSearch(const RowSummary& seen, Ns started, const RowSummary& matching,
                                     const FoundById& found) {
    if (!seen.ordered)
        return {"rows not in ascending ID or duplicated"};
    std::vector<std::string> problems;
    // Rows from before the run are compared by count and hash only, so an equal count with a
    // different hash still reports a problem.
    if (seen.lowCount != matching.lowCount || seen.lowHash != matching.lowHash)
        problems.push_back("entries of before the run missing or extra (" +
                           std::to_string(seen.lowCount) + " of " +
                           std::to_string(matching.lowCount) + ")");
    std::size_t missing = 0, held = 0, rows = 0;
    // Walks every matching ID above `staticMax` one by one. An ID counts as missing only when its
    // writer's commit returned before the search started, so entries committed during the search
    // may be absent without a problem.
    for (const auto& [first, last] : matching.ranges) {
        for (long long id = first; id <= last; ++id) {
            const bool in = holds(seen, id);
            const auto w = found.find(static_cast<double>(id));
            const bool before = w != found.end() && w->second.committed < started;
            missing += before && !in ? 1 : 0;
            held += in ? 1 : 0;
        }
    }
    // `rows` counts every ID above `staticMax` that the search returned. `held` counts only those
    // that are also among the matching ones, so any excess is a row that does not match or does
    // not exist.
    for (const auto& [first, last] : seen.ranges)
        rows += static_cast<std::size_t>(last - first + 1);
    if (missing > 0)
        problems.push_back(std::to_string(missing) +
                           " entries committed before the search missing");
    if (rows > held)
        problems.push_back(std::to_string(rows - held) + " rows that do not match or do not exist");
    return problems;
}

}  // namespace load
