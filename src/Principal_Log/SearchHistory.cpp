#include "SearchHistory.h"

void SearchHistory::add(const FiltrosPesquisa& filtros) {
    if (!searches_.empty())
        searches_.resize(current_ + 1);
    // Searching again with the same filters is not a step of its own.
    if (!searches_.empty() && searches_.back() == filtros)
        return;
    searches_.push_back(filtros);
    if (searches_.size() > kLimit)
        searches_.erase(searches_.begin());
    current_ = searches_.size() - 1;
}

std::optional<FiltrosPesquisa> SearchHistory::back() {
    if (!canGoBack())
        return {};
    return searches_[--current_];
}

std::optional<FiltrosPesquisa> SearchHistory::forward() {
    if (!canGoForward())
        return {};
    return searches_[++current_];
}
