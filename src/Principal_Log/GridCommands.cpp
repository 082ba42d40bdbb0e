/*
 * Gives the grid and its memo copy, select-all and context menus. The constructor makes the
 * actions and filters both widgets' context-menu events. eventFilter opens the grid's menu, or the
 * memo's standard menu extended with the entry commands. Other commands, such as the CSV save,
 * join both menus through addCommand. copySelection turns the selected view rows into set rows and
 * checks the wholeResult hook and copyMemoryLimit. It then builds text and HTML with RowCopy and
 * puts both on the clipboard.
 */
#include "GridCommands.h"

#include "RowCopy.h"
#include "dataset/ResultSet.h"
#include "widgets/MessageBox.h"
#include "widgets/ResultSetModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTableView>

#include <memory>

#include <unistd.h>

namespace {

// The rest is the result's and the system's.
std::size_t quarterOfMemory() {
    // Physical memory is the page count times the page size.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // If either size is unknown, the limit falls back to 1 GiB.
    if (pages <= 0 || pageSize <= 0)
        return std::size_t{1} << 30;
    // For example, 16 GiB of memory gives a 4 GiB limit.
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 4;
}

}  // namespace

// Set once when the program starts and shared by every instance. It is not const, so it can be
// reassigned.
std::size_t GridCommands::copyMemoryLimit = quarterOfMemory();

GridCommands::GridCommands(QTableView* grid, QPlainTextEdit* memo,
                           const widgets::ResultSetModel& model, const dataset::ResultSet& set,
                           QObject* parent)
    : QObject(parent), grid_(grid), memo_(memo), model_(&model), set_(&set) {
    // Lets the operator pick several, even separate, rows with Ctrl and Shift; selectedRows merges
    // them.
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    copy_ =
        new QAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QStringLiteral("&Copiar"), this);
    copy_->setShortcut(QKeySequence::Copy);
    // With the action on the grid, Ctrl+C and Ctrl+A act only while the grid has focus.
    copy_->setShortcutContext(Qt::WidgetShortcut);
    connect(copy_, &QAction::triggered, this, [this] { copySelection(); });
    selectAll_ = new QAction(QIcon::fromTheme(QStringLiteral("edit-select-all")),
                             QStringLiteral("Selecionar &tudo"), this);
    selectAll_->setShortcut(QKeySequence::SelectAll);
    selectAll_->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAll_, &QAction::triggered, grid_, &QAbstractItemView::selectAll);
    grid_->addAction(copy_);
    grid_->addAction(selectAll_);
    // Copies the selected entries rather than the memo's text. It appears in the memo's menu after
    // the memo's own commands.
    copyEntries_ = new QAction(QIcon::fromTheme(QStringLiteral("edit-copy")),
                               QStringLiteral("Copiar &registro(s)"), this);
    connect(copyEntries_, &QAction::triggered, this, [this] { copySelection(); });

    gridMenu_ = new QMenu(grid_);
    gridMenu_->addAction(copy_);
    gridMenu_->addAction(selectAll_);
    // Both the widgets and their viewports are watched, since context-menu events can reach
    // either.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    memo_->installEventFilter(this);
    memo_->viewport()->installEventFilter(this);
}

void GridCommands::addCommand(QAction* action) {
    // Only the first added command gets a separator, setting the added commands apart from Copy
    // and Select all.
    if (added_.isEmpty())
        gridMenu_->addSeparator();
    added_.push_back(action);
    gridMenu_->addAction(action);
    // Added to the grid as well, so its shortcut works there.
    grid_->addAction(action);
}

std::vector<std::size_t> GridCommands::selectedRows() const {
    std::vector<std::size_t> rows;
    // An inactive or empty result gives no rows.
    if (!set_->active() || set_->recordCount() == 0)
        return rows;
    // Marked per view row first: ranges may overlap, and the copy follows the grid.
    std::vector<bool> marked(static_cast<std::size_t>(model_->rowCount()), false);
    std::size_t count = 0;
    // A row in overlapping ranges is counted once: ranges 2–5 and 4–8 mark 7 rows.
    for (const QItemSelectionRange& r : grid_->selectionModel()->selection()) {
        for (int v = r.top(); v <= r.bottom(); ++v) {
            if (!marked[static_cast<std::size_t>(v)]) {
                marked[static_cast<std::size_t>(v)] = true;
                ++count;
            }
        }
    }
    rows.reserve(count);
    // Walked in view order, so rows come out as the grid shows them.
    for (std::size_t v = 0; v < marked.size(); ++v) {
        if (marked[v])
            rows.push_back(model_->setRow(static_cast<int>(v)));
    }
    // With no selection, the set's current entry is used, unless the set is past its end.
    if (rows.empty() && !set_->eof())
        rows.push_back(set_->currentRow());
    return rows;
}

void GridCommands::copySelection() {
    const std::vector<std::size_t> rows = selectedRows();
    if (rows.empty())
        return;
    // One entry's text is read at once if it has not come yet.
    if (rows.size() > 1 && wholeResult && !wholeResult())
        return;
    // Millions of entries would take more memory than the machine has, and
    // the viewer would be ended with everything it holds.
    if (const std::size_t needed = RowCopy::memoryFor(*set_, rows); needed > copyMemoryLimit) {
        widgets::showMessage(
            widgets::MessageIcon::Information, QStringLiteral("Copiar"),
            QStringLiteral("Copiar %1 registros tomaria cerca de %2 MB de memória, mais do que "
                           "este computador pode dar à cópia. Selecione menos registros ou use "
                           "\"Salvar como CSV...\".")
                .arg(rows.size())
                .arg(needed >> 20));
        return;
    }
    RowCopy copy(*set_);
    std::unique_ptr<QProgressDialog> progress;
    // Up to kCopyStep rows are copied with no dialog.
    if (rows.size() > kCopyStep) {
        // The window waits meanwhile, so the result cannot change under the copy.
        progress = std::make_unique<QProgressDialog>(
            QStringLiteral("Copiando %1 registros...").arg(rows.size()), QStringLiteral("Cancelar"),
            0, static_cast<int>(rows.size()), grid_->window());
        progress->setWindowTitle(QStringLiteral("Copiar"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setValue(0);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Every kCopyStep rows the dialog updates and events run, so Cancel can be pressed. A
        // cancel leaves the clipboard as it was.
        if (progress && i % kCopyStep == 0) {
            progress->setValue(static_cast<int>(i));
            QCoreApplication::processEvents();
            if (progress->wasCanceled())
                return;
        }
        copy.add(rows[i]);
    }
    // Both forms go on the clipboard, so the target takes the one it reads. The clipboard takes
    // ownership of mime.
    auto* mime = new QMimeData;
    mime->setText(copy.text());
    mime->setHtml(copy.html());
    QGuiApplication::clipboard()->setMimeData(mime);
}

bool GridCommands::eventFilter(QObject* watched, QEvent* event) {
    // Only context-menu events are handled here; all others pass on.
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    auto* e = static_cast<QContextMenuEvent*>(event);
    if (watched == grid_ || watched == grid_->viewport()) {
        QPoint at = e->globalPos();
        // From the keyboard, the menu opens at the current cell's centre, or at the viewport's
        // corner when there is no current cell.
        if (e->reason() == QContextMenuEvent::Keyboard) {
            // From the keyboard the menu opens at the current entry.
            const QRect cell = grid_->visualRect(grid_->currentIndex());
            at = grid_->viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(0, 0));
        }
        showGridMenu(at);
        // Returning true keeps the widget from showing its own menu.
        return true;
    }
    if (watched == memo_ || watched == memo_->viewport()) {
        // The standard menu takes viewport coordinates, so an event on the memo itself is mapped
        // into them.
        const QPoint pos =
            watched == memo_ ? memo_->viewport()->mapFrom(memo_, e->pos()) : e->pos();
        showMemoMenu(pos, e->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void GridCommands::showGridMenu(QPoint globalPos) {
    // Enabled when the menu opens, from the result as it is then.
    copy_->setEnabled(set_->active() && set_->recordCount() > 0);
    selectAll_->setEnabled(copy_->isEnabled());
    gridMenu_->exec(globalPos);
}

void GridCommands::showMemoMenu(QPoint pos, QPoint globalPos) {
    // The memo's own commands on its text, then those on the entries.
    std::unique_ptr<QMenu> menu(memo_->createStandardContextMenu(pos));
    menu->setObjectName(QStringLiteral("memoMenu"));
    menu->addSeparator();
    copyEntries_->setEnabled(set_->active() && set_->recordCount() > 0);
    menu->addAction(copyEntries_);
    if (!added_.isEmpty())
        menu->addSeparator();
    menu->addActions(added_);
    menu->exec(globalPos);
}
