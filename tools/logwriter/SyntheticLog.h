#pragma once

#include "LogEntry.h"
#include "Random.h"
#include "WorkCalendar.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace logwriter {

// An entry and when it was written.
struct SyntheticEntry {
    LogEntry entry;
    Moment at;
};

// `count` entries that look like a real log over the span's days (see
// WorkCalendar): a few dozen users who log in (ENTROU), work on a few dozen
// tables and log out (SAIU), Portuguese texts with accents and line breaks,
// some entries without a table, and every `longEvery`-th entry a text of tens
// of kilobytes (0: none). The same seed and span give the same entries.
class SyntheticLog {
  public:
    SyntheticLog(std::uint64_t seed, std::size_t count, std::size_t longEvery = 500,
                 Span span = {});

    // The next of the `count` entries, in time order.
    SyntheticEntry next();

  private:
    std::size_t below(std::size_t n) { return random_.below(n); }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

    std::string workText(const std::string& acao, const std::string& tabela);
    std::string longText(const std::string& acao, const std::string& tabela);
    std::string record();
    std::string date();
    std::string money();

    Random random_;
    WorkCalendar calendar_;
    std::size_t longEvery_;
    std::size_t count_ = 0;
    std::vector<std::size_t> moduleOf_;  // each user's module since the login
};

}  // namespace logwriter
