/*
 * Shows a ResultSummary of the result set in a window of its own as sections of bars, and turns
 * activating a bar into a filter request or a move to a row. The set's events either mark the
 * summary stale or, for appended rows, leave it to be extended. scheduleRefresh posts one refresh
 * for a burst of events, and only while the window is visible; showEvent catches up on whatever
 * came while it was hidden. refresh counts anew when the summary is stale and otherwise extends
 * it, then showSummary gives each section a source that reads the vectors of summary_ by
 * reference.
 */
#include "SummaryWindow.h"

#include "SummaryBars.h"

#include "dataset/ResultSet.h"
#include "widgets/Application.h"
#include "widgets/BackgroundWork.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace {

// A section's title over its bars; its mnemonic takes the focus to them.
QLabel* addSection(QBoxLayout* column, const QString& title, SummaryBars* bars) {
    // The label's buddy is the section's bars, so its &-mnemonic moves the focus to them. The
    // label is returned so the gap and reversal titles can be set later.
    auto* label = new QLabel(title);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setBuddy(bars);
    column->addWidget(label);
    column->addWidget(bars);
    return label;
}

// The bars of a section, each as long as its part of the largest. In a
// section that filters, the bars that cannot (a group, a null) are muted.
SummaryBars::Source barsOf(const std::vector<SummaryBar>& bars, bool filters) {
    // The longest bar is the largest count: counts of 40, 10 and 0 give lengths 1, 0.25 and 0. If
    // every count is 0, every length is 0 rather than a division by zero.
    std::uint64_t largest = 0;
    for (const SummaryBar& b : bars)
        largest = std::max(largest, b.count);
    // The source keeps a reference to `bars`, which showSummary takes from summary_, while
    // `largest` is fixed when the source is made. The source is therefore set again whenever the
    // summary is shown anew.
    return [&bars, largest, filters](int i) -> SummaryBars::Bar {
        if (i < 0 || static_cast<std::size_t>(i) >= bars.size())
            return {};
        const SummaryBar& b = bars[static_cast<std::size_t>(i)];
        return {b.label(),
                largest > 0 ? static_cast<double>(b.count) / static_cast<double>(largest) : 0,
                !filters || !b.filterValue.isEmpty()};
    };
}

}  // namespace

SummaryWindow::SummaryWindow(dataset::ResultSet& set, QWidget* parent)
    : QWidget(parent, Qt::Window), set_(&set) {
    setWindowTitle(QStringLiteral("Resumo da pesquisa"));
    resize(760, 640);

    // The action is not added to this window here. With WidgetShortcut, Ctrl+R fires only while a
    // widget the action has been added to has the focus.
    action_ = new QAction(QStringLiteral("&Resumo"), this);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    action_->setShortcutContext(Qt::WidgetShortcut);
    // Show, raise and activate, in that order: a window that is already open behind the main one
    // comes to the front and takes the keyboard.
    connect(action_, &QAction::triggered, this, [this] {
        show();
        raise();
        activateWindow();
    });
    // Added to the window with the default window context, so Esc closes it whichever of its
    // widgets has the focus.
    auto* closeKey = new QAction(this);
    closeKey->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
    addAction(closeKey);

    // Made in the order Tab visits them.
    users_ = new SummaryBars(QStringLiteral("Usuários"), 11);
    actions_ = new SummaryBars(QStringLiteral("Ações"), 11);
    tables_ = new SummaryBars(QStringLiteral("Tabelas"), 11);
    weekdays_ = new SummaryBars(QStringLiteral("Dias da semana"), 8);
    hours_ = new SummaryBars(QStringLiteral("Horas do dia"), 25);
    gaps_ = new SummaryBars(QStringLiteral("Lacunas na numeração"), 8);
    reversals_ = new SummaryBars(QStringLiteral("Registros com data e hora fora de ordem"), 8);

    auto* left = new QVBoxLayout;
    addSection(left, QStringLiteral("&Usuários"), users_);
    addSection(left, QStringLiteral("&Ações"), actions_);
    addSection(left, QStringLiteral("&Tabelas"), tables_);
    left->addStretch();
    auto* right = new QVBoxLayout;
    addSection(right, QStringLiteral("&Dias da semana"), weekdays_);
    addSection(right, QStringLiteral("&Horas do dia"), hours_);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // Gaps and reversals sit in one widget so that showSummary can show or hide both at once;
    // notChecked_ takes their place when the summary is not of a whole period.
    checks_ = new QWidget;
    auto* checks = new QVBoxLayout(checks_);
    checks->setContentsMargins(0, 0, 0, 0);
    // Empty titles here: showSummary sets them from the summary, with the & that gives each its
    // mnemonic.
    gapsTitle_ = addSection(checks, {}, gaps_);
    auto* note = new QLabel(
        QStringLiteral("Uma lacuna também pode vir de um registro recusado ao ser gravado, cujo "
                       "número não volta a ser usado: é um sinal a examinar, não uma prova de "
                       "exclusão."));
    note->setWordWrap(true);
    checks->addWidget(note);
    reversalsTitle_ = addSection(checks, {}, reversals_);
    notChecked_ = new QLabel(
        QStringLiteral("A numeração e a ordem das datas e horas são examinadas quando a pesquisa "
                       "filtra apenas por datas."));
    notChecked_->setWordWrap(true);

    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    entries_ = new QLabel;
    body->addWidget(entries_);
    body->addLayout(columns);
    body->addWidget(checks_);
    body->addWidget(notChecked_);
    body->addStretch();
    // The scroll area takes no focus, so Tab goes straight from one section's list to the next. A
    // resizable widget lets the content follow the window's width.
    auto* scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Each filtering section passes the vector its bars were drawn from, so the index is looked up
    // in the same list the operator saw.
    connect(users_, &SummaryBars::barActivated, this,
            [this](int i) { requestFilter(summary_.users, i, "USUARIO"); });
    connect(actions_, &SummaryBars::barActivated, this,
            [this](int i) { requestFilter(summary_.actions, i, "ACAO"); });
    connect(tables_, &SummaryBars::barActivated, this,
            [this](int i) { requestFilter(summary_.tables, i, "TABELA"); });
    // Gap and reversal bars do not filter: they move the set to a row, the gap's beforeRow or the
    // reversal's row.
    connect(gaps_, &SummaryBars::barActivated, this, [this](int i) {
        if (i >= 0 && static_cast<std::size_t>(i) < summary_.gaps.size())
            makeCurrent(summary_.gaps[static_cast<std::size_t>(i)].beforeRow);
    });
    connect(reversals_, &SummaryBars::barActivated, this, [this](int i) {
        if (i >= 0 && static_cast<std::size_t>(i) < summary_.reversals.size())
            makeCurrent(summary_.reversals[static_cast<std::size_t>(i)].row);
    });

    // RowChanged is ignored. RowsAppended leaves the summary to be extended with the new rows, and
    // any other event makes it be counted anew.
    listener_ = set_->subscribe([this](dataset::ResultSetEvent e) {
        if (e == dataset::ResultSetEvent::RowChanged)
            return;
        if (e != dataset::ResultSetEvent::RowsAppended)
            stale_ = true;
        scheduleRefresh();
    });
    // Fills the sections from the summary as it stands, so they exist with their titles before the
    // first refresh.
    showSummary();
}

SummaryWindow::~SummaryWindow() {
    // The listener captures this window, so it is removed before the window is destroyed; that is
    // why the set must outlive the window.
    set_->unsubscribe(listener_);
}

void SummaryWindow::setWholePeriod(bool whole) {
    // The same value again changes nothing and starts no recount.
    if (whole == wholePeriod_)
        return;
    wholePeriod_ = whole;
    // Whether the checks are made depends on this flag, so a counted summary no longer fits it and
    // is counted again.
    stale_ = true;
    scheduleRefresh();
}

void SummaryWindow::showEvent(QShowEvent* event) {
    // Events that arrived while the window was hidden scheduled nothing, so showing it brings the
    // summary up to date at once.
    QWidget::showEvent(event);
    refresh();
}

// The set's events come in bursts while a search's rows arrive: the summary
// is brought up to date once they are told, and only while it is seen.
void SummaryWindow::scheduleRefresh() {
    // One queued refresh covers any number of events until it runs; a hidden window queues none,
    // and showEvent catches up.
    if (!isVisible() || refreshQueued_)
        return;
    refreshQueued_ = true;
    // A zero-delay timer runs once control returns to the event loop, after the events already
    // waiting, so a burst of appends is counted once.
    QTimer::singleShot(0, this, widgets::guarded([this] { refresh(); }));
}

void SummaryWindow::refresh() {
    // Cleared first, so that events arriving during the count queue a new refresh.
    refreshQueued_ = false;
    if (stale_) {
        // A stale summary is counted again from the whole set, with the period choice as it is
        // now, under a progress text that carries the record count.
        widgets::readInBackground(*set_, QStringLiteral("Resumo"),
                                  QStringLiteral("Contando %1 registros..."),
                                  [&] { summary_ = makeSummary(*set_, wholePeriod_); });
        stale_ = false;
    } else {
        // Otherwise only the rows appended since are added. When the entry count stays the same,
        // nothing new came, and the sections are left as they are, keeping the current bars.
        const std::size_t counted = summary_.entries;
        extendSummary(summary_, *set_);
        if (summary_.entries == counted)
            return;
    }
    showSummary();
}

void SummaryWindow::showSummary() {
    entries_->setText(summary_.entriesTitle());
    // Vector sizes as int, the count that SummaryBars takes.
    const auto size = [](const auto& v) { return static_cast<int>(v.size()); };
    users_->setBars(size(summary_.users), barsOf(summary_.users, true));
    actions_->setBars(size(summary_.actions), barsOf(summary_.actions, true));
    tables_->setBars(size(summary_.tables), barsOf(summary_.tables, true));
    weekdays_->setBars(size(summary_.weekdays), barsOf(summary_.weekdays, false));
    hours_->setBars(size(summary_.hours), barsOf(summary_.hours, false));

    // The gap and order checks are shown only for a summary of a whole period, and the note in
    // their place otherwise. The flag is read from the summary, not from wholePeriod_, which may
    // have changed since.
    checks_->setVisible(summary_.wholePeriod);
    notChecked_->setVisible(!summary_.wholePeriod);
    gapsTitle_->setText(QStringLiteral("&") + summary_.gapsTitle());
    // Gap bars are as long as their missing count against the widest gap: gaps missing 5 and 20
    // entries give lengths 0.25 and 1.
    std::int64_t widest = 0;
    for (const IdGap& g : summary_.gaps)
        widest = std::max(widest, g.missing());
    gaps_->setBars(size(summary_.gaps), [this, widest](int i) -> SummaryBars::Bar {
        if (i < 0 || static_cast<std::size_t>(i) >= summary_.gaps.size())
            return {};
        const IdGap& g = summary_.gaps[static_cast<std::size_t>(i)];
        return {g.label(), static_cast<double>(g.missing()) / static_cast<double>(widest), true};
    });
    reversalsTitle_->setText(QStringLiteral("&") + summary_.reversalsTitle());
    // Reversal bars have length 0, so only their labels show.
    reversals_->setBars(size(summary_.reversals), [this](int i) -> SummaryBars::Bar {
        if (i < 0 || static_cast<std::size_t>(i) >= summary_.reversals.size())
            return {};
        return {summary_.reversals[static_cast<std::size_t>(i)].label(), 0, true};
    });
}

void SummaryWindow::requestFilter(const std::vector<SummaryBar>& bars, int index,
                                  const char* field) {
    if (index < 0 || static_cast<std::size_t>(index) >= bars.size())
        return;
    // A copy: the search it asks for may count a new summary meanwhile.
    const QString value = bars[static_cast<std::size_t>(index)].filterValue;
    // As in barsOf, a bar with no filter value (a group or a null) asks for no filter.
    if (!value.isEmpty())
        emit filterRequested(QString::fromLatin1(field), value);
}

// A row of a summary that is no longer the set's result is not moved to.
void SummaryWindow::makeCurrent(std::size_t row) {
    widgets::runGuarded([&] {
        // A stale summary's rows belong to another result, a closed set has no rows, and a row at
        // or past the set's count does not exist; in each of these cases nothing moves.
        if (stale_ || !set_->active() || row >= set_->recordCount())
            return;
        set_->moveTo(row);
    });
}
