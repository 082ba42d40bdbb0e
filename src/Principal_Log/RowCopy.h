#pragma once

#include <QString>

#include <cstddef>
#include <vector>

namespace dataset {
class ResultSet;
}

// Entries of a result set as the clipboard takes them: one line per entry
// with date, time, action, table, user and the whole text, tab-separated, as
// the grid shows them; a field holding a tab, a line break or a double quote
// is put in double quotes with its quotes doubled, as spreadsheets read it.
// The same entries as an HTML table, for word processors.
class RowCopy {
  public:
    explicit RowCopy(const dataset::ResultSet& set);

    void add(std::size_t row);
    const QString& text() const noexcept { return text_; }
    // The finished HTML document.
    QString html() const;

    // About the memory a copy of these rows takes while it is made and put
    // on the clipboard: its text, its HTML cells and the HTML document, in
    // characters of two bytes.
    static std::size_t memoryFor(const dataset::ResultSet& set,
                                 const std::vector<std::size_t>& rows);

  private:
    const dataset::ResultSet* set_;
    int fields_[6];
    QString text_;
    QString cells_;
};
