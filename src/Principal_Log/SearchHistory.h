#pragma once

#include "Pesquisa.h"

#include <cstddef>
#include <optional>
#include <vector>

// The filters of the session's last searches, for going back and forward as
// a browser does: a new search drops those ahead of the current one, the
// same filters again are no new step, and only the last kLimit are kept. Rows
// are not kept; going back searches again.
class SearchHistory {
  public:
    static constexpr std::size_t kLimit = 20;

    // A search made by the operator, not by going back or forward.
    void add(const FiltrosPesquisa& filtros);
    bool canGoBack() const noexcept { return current_ > 0; }
    bool canGoForward() const noexcept { return current_ + 1 < searches_.size(); }
    // The filters to search with; none at either end.
    std::optional<FiltrosPesquisa> back();
    std::optional<FiltrosPesquisa> forward();

  private:
    std::vector<FiltrosPesquisa> searches_;
    std::size_t current_ = 0;  // meaningful once there is a search
};
