#pragma once

#include "NewEntriesReader.h"

#include "dataset/FieldDef.h"
#include "dataset/ResultSet.h"

#include "firebird/Attachment.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
namespace widgets {
class DataSource;
class ResultSetModel;
}  // namespace widgets

// The entries written just before and after one, in the log's order (by ID),
// whatever the search's filters: kStep on each side, with the chosen one
// current and marked, and kStep more each way on demand. It reads through
// statements of its own on an attachment of its own, so the search's
// statement and result stay as they are, and the main window stays usable.
class ContextWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kStep = 25;

    // `fields` are the log's, as the search's result holds them; `user` the
    // chosen entry's, as the server's bytes (none when null).
    ContextWindow(firebird::ConnectionParams params, std::vector<dataset::FieldDef> fields,
                  double id, std::optional<std::string> user, QWidget* parent = nullptr);
    ~ContextWindow() override;

    // Reads the entries around the chosen one again, narrowed to its user
    // when "Somente este usuário" is checked. Throws what the reading threw.
    void reload();
    // kStep more before the first shown, or after the last.
    void loadEarlier();
    void loadLater();

    const dataset::ResultSet& entries() const noexcept { return set_; }
    double chosenId() const noexcept { return id_; }
    QTableView* grid() const noexcept { return grid_; }
    QCheckBox* onlyUser() const noexcept { return onlyUser_; }
    QPushButton* earlier() const noexcept { return earlier_; }
    QPushButton* later() const noexcept { return later_; }
    QPlainTextEdit* memo() const noexcept { return memo_; }
    QLabel* status() const noexcept { return status_; }

  private:
    dataset::RowStore read(const char* statement, double from);
    double idAt(std::size_t row) const;
    void showRows(dataset::RowStore rows, std::optional<double> current);
    void tellEnds();

    NewEntriesReader reader_;
    std::vector<dataset::FieldDef> fields_;
    int idField_ = -1;
    double id_;
    std::optional<std::string> user_;
    bool atStart_ = false;
    bool atEnd_ = false;
    dataset::ResultSet set_;
    widgets::ResultSetModel* model_ = nullptr;
    widgets::DataSource* source_ = nullptr;
    QCheckBox* onlyUser_;
    QPushButton* earlier_;
    QPushButton* later_;
    QTableView* grid_;
    QPlainTextEdit* memo_;
    QLabel* status_;
};
