/*
 * Shows the log entries around a chosen ID, read through its own reader with the caller's
 * connection parameters. reload reads kStep entries before the ID and kStep+1 from it. loadEarlier
 * and loadLater extend the shown rows by up to kStep at either end. showRows and tellEnds put the
 * rows in set_, move to an entry, and report which ends of the log were reached. A checked box
 * narrows every read to the entry's user.
 */
#include "ContextWindow.h"

#include "widgets/Application.h"
#include "widgets/DataSource.h"
#include "widgets/GridLook.h"
#include "widgets/ResultSetModel.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The statements, with kStep in place of %d and " AND USUARIO = ?" in place
// of %s when narrowed to the entry's user. Those before the first shown come
// last first, then are put back in the log's order.
constexpr const char* kBefore =
    "SELECT * FROM (SELECT FIRST %d * FROM LOG WHERE ID < ?%s ORDER BY ID DESC) E ORDER BY ID";
// kFrom includes the chosen ID itself, so read asks it for one more row than the others.
constexpr const char* kFrom = "SELECT FIRST %d * FROM LOG WHERE ID >= ?%s ORDER BY ID";
constexpr const char* kAfter = "SELECT FIRST %d * FROM LOG WHERE ID > ?%s ORDER BY ID";

// The grid's columns, the chosen entry in bold.
class ContextModel : public widgets::ResultSetModel {
  public:
    ContextModel(dataset::ResultSet& set, int idField, double id, QObject* parent)
        : ResultSetModel(set,
                         {QStringLiteral("DATA"), QStringLiteral("HORA"), QStringLiteral("ACAO"),
                          QStringLiteral("TABELA"), QStringLiteral("USUARIO")},
                         parent),
          set_(set),
          idField_(idField),
          id_(id) {}

    // An entry is bold when its row's ID equals the chosen one.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::FontRole && index.isValid() && set_.active() &&
            set_.floatValue(setRow(index.row()), idField_) == id_) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return ResultSetModel::data(index, role);
    }

  private:
    const dataset::ResultSet& set_;
    int idField_;
    double id_;
};

}  // namespace

ContextWindow::ContextWindow(firebird::ConnectionParams params,
                             std::vector<dataset::FieldDef> fields, double id,
                             std::optional<std::string> user, QWidget* parent)
    : QWidget(parent, Qt::Window),
      reader_(std::move(params)),
      fields_(std::move(fields)),
      id_(id),
      user_(std::move(user)) {
    setWindowTitle(QStringLiteral("Contexto do registro"));
    setAttribute(Qt::WA_DeleteOnClose);
    // idField_ is the index of the field named ID; it is left as it was when there is none.
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        if (fields_[f].name == "ID")
            idField_ = static_cast<int>(f);
    }

    onlyUser_ = new QCheckBox(QStringLiteral("Somente este &usuário"), this);
    // Narrowing is offered only when a user was given.
    onlyUser_->setEnabled(user_.has_value());
    earlier_ = new QPushButton(QStringLiteral("&Anteriores"), this);
    later_ = new QPushButton(QStringLiteral("&Posteriores"), this);
    status_ = new QLabel(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(onlyUser_);
    bar->addStretch();
    bar->addWidget(earlier_);
    bar->addWidget(later_);

    grid_ = new QTableView(this);
    grid_->setAccessibleName(QStringLiteral("Registros em torno do escolhido"));
    grid_->verticalHeader()->setDefaultSectionSize(18);
    widgets::applyGridLook(grid_);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    memo_->setAccessibleName(QStringLiteral("Texto do registro"));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(grid_);
    split->addWidget(memo_);
    split->setSizes({300, 150});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    layout->addWidget(status_);
    resize(640, 520);

    // Built after the loop, so the model gets the ID field's index.
    model_ = new ContextModel(set_, idField_, id_, this);
    source_ = new widgets::DataSource(this);
    source_->setDataSet(&set_);
    source_->bindGrid(grid_, model_);
    source_->bindField(memo_, QStringLiteral("LOG"));
    // Room for the chosen entry's bold text too.
    grid_->setColumnWidth(0, 88);
    grid_->setColumnWidth(1, 72);
    grid_->setColumnWidth(2, 78);
    grid_->horizontalHeader()->setStretchLastSection(true);
    setFocusProxy(grid_);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    connect(onlyUser_, &QCheckBox::toggled, this, widgets::guarded([this] { reload(); }));
    connect(earlier_, &QPushButton::clicked, this, widgets::guarded([this] { loadEarlier(); }));
    connect(later_, &QPushButton::clicked, this, widgets::guarded([this] { loadLater(); }));
}

ContextWindow::~ContextWindow() {
    // The source and the grid's model listen to the set, a member that goes
    // before the window's children do.
    source_->setDataSet(nullptr);
    delete source_;
    grid_->setModel(nullptr);
    delete model_;
}

dataset::RowStore ContextWindow::read(const char* statement, double from) {
    // Narrowing needs both a checked box and a known user.
    const bool narrowed = onlyUser_->isChecked() && user_;
    char sql[256];
    // Only the kFrom constant itself, compared by pointer, gets kStep+1. When narrowed, kFrom
    // becomes "SELECT FIRST <kStep+1> * FROM LOG WHERE ID >= ? AND USUARIO = ? ORDER BY ID", and
    // the user follows the ID among the parameters.
    std::snprintf(sql, sizeof sql, statement, kStep + (statement == kFrom ? 1 : 0),
                  narrowed ? " AND USUARIO = ?" : "");
    // Seventeen significant digits let the text convert back to exactly the same double.
    std::vector<std::string> params{QString::number(from, 'g', 17).toStdString()};
    if (narrowed)
        params.push_back(*user_);
    return reader_.read(sql, fields_, params);
}

double ContextWindow::idAt(std::size_t row) const {
    return set_.floatValue(row, idField_);
}

// Shows `rows`, with the entry of ID `current` current, or the first after
// where it would be.
void ContextWindow::showRows(dataset::RowStore rows, std::optional<double> current) {
    // Example: IDs 5, 7, 9 with current 8 give at = 2, the entry 9. A current beyond every row
    // leaves the cursor where open put it.
    std::size_t at = 0;
    if (current) {
        while (at < rows.size() && rows.floatValue(at, idField_) < *current)
            ++at;
    }
    set_.open(std::move(rows));
    if (at < set_.recordCount())
        set_.moveTo(at);
    tellEnds();
}

void ContextWindow::reload() {
    dataset::RowStore before = read(kBefore, id_);
    dataset::RowStore from = read(kFrom, id_);
    // Fewer than kStep earlier rows means nothing earlier is left. The rows from the ID include
    // the chosen one, so the end is reached below kStep+1.
    atStart_ = before.size() < static_cast<std::size_t>(kStep);
    atEnd_ = from.size() < static_cast<std::size_t>(kStep) + 1;
    before.append(from);
    showRows(std::move(before), id_);
}

void ContextWindow::loadEarlier() {
    if (!set_.active() || set_.recordCount() == 0 || atStart_)
        return;
    // The current entry's ID is kept so the cursor stays on it once rows are put in front.
    const double current = idAt(set_.currentRow());
    const dataset::RowStore rows = read(kBefore, idAt(0));
    atStart_ = rows.size() < static_cast<std::size_t>(kStep);
    // The rows shown so far follow the earlier ones.
    dataset::RowStore all(fields_);
    all.append(rows);
    all.append(set_.rows());
    showRows(std::move(all), current);
}

void ContextWindow::loadLater() {
    if (!set_.active() || set_.recordCount() == 0 || atEnd_)
        return;
    // Reads after the last shown ID and appends in place; the cursor does not move.
    const dataset::RowStore rows = read(kAfter, idAt(set_.recordCount() - 1));
    atEnd_ = rows.size() < static_cast<std::size_t>(kStep);
    set_.append(rows);
    tellEnds();
}

void ContextWindow::tellEnds() {
    earlier_->setEnabled(!atStart_);
    later_->setEnabled(!atEnd_);
    QStringList ends;
    if (atStart_)
        ends << QStringLiteral("início do log");
    if (atEnd_)
        ends << QStringLiteral("fim do log");
    QString text = QStringLiteral("%1 registro(s), o escolhido em negrito").arg(set_.recordCount());
    if (!ends.isEmpty())
        text += QStringLiteral(" (até o %1)").arg(ends.join(QStringLiteral(" e o ")));
    // The chosen ID may have been deleted from the log since; the status says so when no shown row
    // has it.
    bool found = false;
    for (std::size_t r = 0; r < set_.recordCount() && !found; ++r)
        found = idAt(r) == id_;
    if (!found)
        text += QStringLiteral(" - o registro escolhido não está mais no log");
    status_->setText(text);
}
