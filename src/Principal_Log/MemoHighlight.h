#pragma once

#include "LikeMatch.h"

#include <QObject>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace dataset {
class ResultSet;
}
namespace widgets {
class DataSource;
}

// Gives every stretch of the memo's entry that the last search's text filter
// matched a coloured background. The memo shows a field of the row that the
// data source says its views show; the matching is done over that entry's
// bytes in the result set. A long text is matched only in and near the part
// that is shown, again as it scrolls, so each step is bounded work.
class MemoHighlight : public QObject {
    Q_OBJECT
  public:
    MemoHighlight(QPlainTextEdit* memo, const widgets::DataSource& source, std::string field,
                  QObject* parent = nullptr);

    // The filter's bytes as the search sent them; empty for none.
    void setFilter(const std::string& filter);

    // Texts up to this size are matched whole, once.
    static constexpr std::size_t kWhole = 1024 * 1024;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rowShown(std::optional<std::size_t> row);
    void apply();
    // The memo keeps CR LF as one line break: positions in the memo and bytes
    // in the entry differ by the CR LF pairs before them.
    int memoPosition(std::size_t byte) const;
    std::size_t bytePosition(int position) const;

    QPlainTextEdit* memo_;
    QObject* viewport_ = nullptr;
    const widgets::DataSource* source_;
    std::string fieldName_;
    // The entry the memo shows: a row of the set and its field; no row when none.
    const dataset::ResultSet* set_ = nullptr;
    std::optional<std::size_t> row_;
    int field_ = -1;
    LikeMatch match_{std::string_view()};
    std::string filter_;
    std::vector<std::size_t> crlf_;  // where each CR LF pair starts
    bool whole_ = true;              // the entry is small enough to be matched whole
};
