/*
 * Main window of the log viewer: the filter fields, a result grid with a timeline strip above it,
 * a detail panel, and the commands on the result. The constructor lays out the widgets and wires
 * the buttons. FormCreate checks the launch argument and the connection setup, and on the first
 * show FormShow connects and fills the lists. bindDataModule then ties the grid, fields, timeline,
 * text arrival, follower and summary to the data module's result; it must run before any search,
 * because search uses the objects it creates. search builds the statement from the filters, resets
 * those helpers and runs the fetch on another thread while events keep flowing. The dmLog module
 * and the frmPrincipal_Log global are the state these steps share.
 */
#include "Principal_Log.h"

#include "Config_Conexao/Config_Conexao.h"
#include "Dados_Log/ConnectionLoss.h"
#include "Dados_Log/Dados_Log.h"
#include "Version.h"
#include "os/FileVersion.h"
#include "os/Os.h"
#include "widgets/Application.h"
#include "widgets/BackgroundWork.h"
#include "widgets/MessageBox.h"

#include "ContextWindow.h"
#include "CsvCommand.h"
#include "FilterFromValue.h"
#include "GridCommands.h"
#include "LogFollower.h"
#include "LogReport.h"
#include "MemoHighlight.h"
#include "Pesquisa.h"
#include "ResultSetPipeline.h"
#include "SavedFiltersCommands.h"
#include "SummaryWindow.h"
#include "TextsArrival.h"
#include "Timeline.h"
#include "TimelineStrip.h"
#include "XmlExport.h"
#include "firebird/DatabaseError.h"
#include "schema/Schema.h"
#include "text/Windows1252.h"
#include "ui_Principal_Log.h"
#include "widgets/DataSource.h"
#include "widgets/Focus.h"
#include "widgets/Fonts.h"
#include "widgets/Glyphs.h"
#include "widgets/GridLook.h"
#include "widgets/InputBlocker.h"
#include "widgets/ResultSetModel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>

// Set by the first window built and cleared by that window's destructor.
TfrmPrincipal_Log* frmPrincipal_Log = nullptr;

// The version information the executable carries in its file, read back by VersaoExe.
extern "C" __attribute__((used, section(".tracora_version")))
const os::FixedFileInfo tracoraFixedFileInfo = {
    os::kFixedFileInfoSignature,
    0x00010000,
    (TRACORA_VERSION_MAJOR << 16) | TRACORA_VERSION_MINOR,
    (TRACORA_VERSION_PATCH << 16) | TRACORA_VERSION_TWEAK,
    (TRACORA_VERSION_MAJOR << 16) | TRACORA_VERSION_MINOR,
    (TRACORA_VERSION_PATCH << 16) | TRACORA_VERSION_TWEAK,
};

namespace {

// Shown alone until FormShow puts the executable's version in front of it.
const QString kCaptionTail = QStringLiteral("Visualizador de Log - Marbeton S/C Zozu Software");

}  // namespace

TfrmPrincipal_Log::TfrmPrincipal_Log(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmPrincipal_Log>()) {
    // Only the first window takes the global; later ones leave it alone.
    if (frmPrincipal_Log == nullptr)
        frmPrincipal_Log = this;
    ui->setupUi(this);
    // Tahoma 8 points is 11 pixels high.
    setFont(widgets::tahoma(11));
    for (QLabel* label : {ui->Label3, ui->Label4, ui->Label5, ui->Label6, ui->Label7})
        label->setFont(widgets::msSansSerif(11));
    ui->Label8->setFont(widgets::msSansSerif(24, true));
    ui->Label9->setFont(widgets::msSansSerif(24, true));
    // Must exist before layOutResult, which hands it to the memo highlight.
    dsLog = new widgets::DataSource(this);

    layOutFilters();
    ui->BitBtn1->setIcon(widgets::glyph(widgets::Glyph::QuestionMark));
    ui->BitBtn2->setIcon(widgets::glyph(widgets::Glyph::BlankPage));
    ui->BitBtn3->setIcon(widgets::glyph(widgets::Glyph::Printer));
    ui->BitBtn4->setIcon(widgets::glyph(widgets::Glyph::DocumentWithArrow));
    ui->SpeedButton1->setIcon(widgets::glyph(widgets::Glyph::ExitDoor));
    ui->Image1->setPixmap(widgets::glyph(widgets::Glyph::NetworkedComputers).pixmap(48, 41));
    ui->Label9->raise();
    ui->pnOptions->installEventFilter(this);  // keeps its title bar full width
    layOutResult();

    connect(ui->BitBtn1, &QPushButton::clicked, this, widgets::guarded([this] { BitBtn1Click(); }));
    connect(ui->BitBtn2, &QPushButton::clicked, this, widgets::guarded([this] { BitBtn2Click(); }));
    connect(ui->BitBtn3, &QPushButton::clicked, this, widgets::guarded([this] { BitBtn3Click(); }));
    connect(ui->BitBtn4, &QPushButton::clicked, this, widgets::guarded([this] { BitBtn4Click(); }));
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            widgets::guarded([this] { SpeedButton1Click(); }));

    setWindowTitle(kCaptionTail);
    // FormCreate may end the application here, before the window is ever shown.
    widgets::runGuarded([this] { FormCreate(); });
}

void TfrmPrincipal_Log::closeEvent(QCloseEvent* event) {
    // texts_ exists only after bindDataModule. Ending the text arrival here stops it from filling
    // a result that is going away.
    if (texts_ != nullptr)
        texts_->end();
    QMainWindow::closeEvent(event);
}

TfrmPrincipal_Log::~TfrmPrincipal_Log() {
    // The model is a child of this window. Deleting it first takes it off the children list, so
    // the base class does not delete it a second time.
    delete gridModel_;
    gridModel_ = nullptr;
    // Clears the global only when it points at this window.
    if (frmPrincipal_Log == this)
        frmPrincipal_Log = nullptr;
}

// The eight filter fields: masks, a line under each, the lists' completion,
// and the keys that move between them.
void TfrmPrincipal_Log::layOutFilters() {
    // These masked fields read back as "  /  /    " and "  :  " when blank, the texts Pesquisa
    // treats as an empty filter.
    ui->edData1->setEditMask(QStringLiteral("!99/99/9999;1;_"));
    ui->edData2->setEditMask(QStringLiteral("!99/99/9999;1;_"));
    ui->edHora1->setEditMask(QStringLiteral("!99:99;1;_"));
    ui->edHora2->setEditMask(QStringLiteral("!99:99;1;_"));
    for (QLineEdit* e : {static_cast<QLineEdit*>(ui->edData1), static_cast<QLineEdit*>(ui->edData2),
                         static_cast<QLineEdit*>(ui->edHora1), static_cast<QLineEdit*>(ui->edHora2),
                         ui->edConteudo}) {
        e->setFrame(false);
        e->setStyleSheet(QStringLiteral(
            "QLineEdit { border: none; border-bottom: 3px solid palette(midlight); }"));
        // Lets eventFilter see their keys for moving between fields.
        e->installEventFilter(this);
    }
    for (QComboBox* c : {ui->cbUsers, ui->cbAcao, ui->cbTabelas}) {
        // Typed text is completed in place from the list's items, without a popup.
        c->completer()->setCompletionMode(QCompleter::InlineCompletion);
        c->installEventFilter(this);
    }
    // Qt cuts a field's text at 32767 characters without a word; a pasted
    // longer text goes to the server whole, which answers it.
    for (QLineEdit* e : {ui->edConteudo, ui->cbUsers->lineEdit(), ui->cbAcao->lineEdit(),
                         ui->cbTabelas->lineEdit()}) {
        e->setMaxLength(std::numeric_limits<int>::max());
    }
}

// The result panel: the grid with the timeline over it, and the detail with
// the text filter's matches marked in its memo.
void TfrmPrincipal_Log::layOutResult() {
    for (QLineEdit* e : {ui->DBEdit1, ui->DBEdit2, ui->DBEdit3, ui->DBEdit4, ui->DBEdit5}) {
        e->setFrame(false);
    }
    // Rows are 18 pixels high.
    ui->DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    widgets::applyGridLook(ui->DBGrid1);
    ui->DBGrid1->setStyleSheet(
        QStringLiteral("QTableView { background: palette(button); } QHeaderView::section { "
                       "background: silver; }"));
    // First sizes for the two panes. The second pane takes any extra space when the window grows.
    ui->Splitter1->setSizes({320, 456});
    ui->Splitter1->setStretchFactor(1, 1);

    timeline_ = new TimelineStrip(ui->Panel1);
    // The strip goes into Panel1's layout just above the grid.
    ui->panel1Layout->insertWidget(ui->panel1Layout->indexOf(ui->DBGrid1), timeline_);
    highlight_ = new MemoHighlight(ui->DBMemo1, *dsLog, "LOG", this);
}

void TfrmPrincipal_Log::bindDataModule(TdmLog& module) {
    // Binding twice would leave a second model over the same result.
    Q_ASSERT(gridModel_ == nullptr);
    dataset::ResultSet& result = module.cdsPesq;
    dsLog->setDataSet(&result);
    // The grid shows these five fields in this order; the first three get the widths below.
    gridModel_ = new widgets::ResultSetModel(
        result,
        {QStringLiteral("DATA"), QStringLiteral("HORA"), QStringLiteral("ACAO"),
         QStringLiteral("TABELA"), QStringLiteral("USUARIO")},
        this);
    dsLog->bindGrid(ui->DBGrid1, gridModel_);
    ui->DBGrid1->setColumnWidth(0, 65);
    ui->DBGrid1->setColumnWidth(1, 50);
    ui->DBGrid1->setColumnWidth(2, 60);
    dsLog->bindField(ui->DBEdit1, QStringLiteral("DATA"));
    dsLog->bindField(ui->DBEdit2, QStringLiteral("HORA"));
    dsLog->bindField(ui->DBEdit3, QStringLiteral("USUARIO"));
    dsLog->bindField(ui->DBEdit4, QStringLiteral("ACAO"));
    dsLog->bindField(ui->DBEdit5, QStringLiteral("TABELA"));
    dsLog->bindField(ui->DBMemo1, QStringLiteral("LOG"));

    gridCommands_ = new GridCommands(ui->DBGrid1, ui->DBMemo1, *gridModel_, result, this);
    // This connects to gridModel_, so it must come after the model is made.
    sortByColumnTitles();

    // The timeline follows the grid's rows; a bar makes its period's first entry current.
    // Rows that come (a search's as they arrive, following) are only added to it.
    const auto refreshTimeline = [this, &result] {
        // Records how many rows the timeline has counted, so rowsInserted extends it from there.
        // With 1000 rows counted and 200 more arriving, extendTimeline starts at row 1000 and the
        // count becomes 1200.
        timelineRows_ = result.recordCount();
        Timeline t;
        // The count runs under a progress titled "Linha do tempo". t is filled inside and set on
        // the strip after it returns.
        widgets::readInBackground(result, QStringLiteral("Linha do tempo"),
                                  QStringLiteral("Contando %1 registros..."),
                                  [&] { t = makeTimeline(result); });
        timeline_->setTimeline(std::move(t));
    };
    // Each new result (modelReset) rebuilds the timeline whole.
    connect(gridModel_, &QAbstractItemModel::modelReset, this, refreshTimeline);
    connect(gridModel_, &QAbstractItemModel::rowsInserted, this, [this, &result] {
        Timeline t = timeline_->timeline();
        extendTimeline(t, result, timelineRows_);
        timelineRows_ = result.recordCount();
        timeline_->setTimeline(std::move(t));
    });
    connect(timeline_, &TimelineStrip::periodActivated, this,
            [&result](const Timeline::Period& p) { result.moveTo(p.firstRow); });
    // Builds the first timeline from what the result holds now.
    refreshTimeline();

    // The grid needs no text: the rows come first and the texts after them.
    module.dspPesq.setTextsAfterRows(true);
    texts_ = new TextsArrival(module.dspPesq, result, ui->Panel8, this);
    // Print and export ask for the whole result. They go on only after every text has arrived, and
    // they stop if waitForAll returns false.
    gridCommands_->wholeResult = [this] { return texts_->waitForAll(); };

    // The follower reads new entries into the same result the grid shows, with the module's BDLog
    // passed in.
    follower_ = new LogFollower(result, module.BDLog, ui->DBGrid1, this);
    gridCommands_->addCommand(follower_->action());
    summary_ = new SummaryWindow(result, this);
    gridCommands_->addCommand(summary_->action());
    connect(summary_, &SummaryWindow::filterRequested, this, &TfrmPrincipal_Log::filterByValue);
    new CsvCommand(*gridCommands_, *gridModel_, result, this);
    // Each batch the follower appends replaces the count line with its count.
    connect(follower_, &LogFollower::appended, this, [this](std::size_t count) {
        showCount(QStringLiteral("-> %1 registro(s) encontrado(s)").arg(count));
    });
    // When the follower finds the server gone, the module's own connection is abandoned too.
    follower_->onServerLost = [&module] { module.BDLog.abandon(); };
    new SavedFiltersCommands(*this);
    // Needs gridCommands_, which was made above.
    makeInvestigationCommands();
}

// Narrowing a search without retyping it: from a cell, from a period of the
// timeline, and back and forward through the session's searches.
void TfrmPrincipal_Log::makeInvestigationCommands() {
    auto* filter = new QAction(QStringLiteral("&Filtrar por este valor"), this);
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // WidgetShortcut: Ctrl+F and Ctrl+K work only while the widget holding the action has focus.
    filter->setShortcutContext(Qt::WidgetShortcut);
    connect(filter, &QAction::triggered, this, widgets::guarded([this] { filterByCurrentCell(); }));
    gridCommands_->addCommand(filter);
    auto* context = new QAction(QStringLiteral("Mostrar &contexto"), this);
    context->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    context->setShortcutContext(Qt::WidgetShortcut);
    connect(context, &QAction::triggered, this, widgets::guarded([this] { showContext(); }));
    gridCommands_->addCommand(context);

    back_ = new QAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("Voltar"),
                        this);
    back_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    forward_ =
        new QAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("Avançar"), this);
    forward_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    for (QAction* a : {back_, forward_}) {
        // WindowShortcut, with the action also added to the window, lets Alt+Left and Alt+Right
        // work from any field. Both stay disabled until search sets them.
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        addAction(a);
        gridCommands_->addCommand(a);
    }
    connect(back_, &QAction::triggered, this, widgets::guarded([this] { searchBack(); }));
    connect(forward_, &QAction::triggered, this, widgets::guarded([this] { searchForward(); }));

    auto* period = new QAction(QStringLiteral("&Pesquisar o período escolhido"), this);
    connect(period, &QAction::triggered, this, [this] {
        const auto [first, last] = timeline_->selection();
        // Acts only when the selection's first period is not after its last.
        if (first <= last)
            timeline_->choose(first, last);
    });
    connect(timeline_, &TimelineStrip::periodChosen, this, [this](int first, int last) {
        widgets::runGuarded([&] {
            // The filters are replaced by the current ones narrowed to the chosen periods. The
            // search is remembered, so Back returns to the wider one.
            setFiltros(filtrosDoPeriodo(filtros(), timeline_->timeline(), first, last));
            search(true);
        });
    });
    timeline_->setContextMenuPolicy(Qt::ActionsContextMenu);
    timeline_->addActions({period, back_, forward_});
    // Tab goes from the last button to the strip, and from the strip to the grid.
    QWidget::setTabOrder(ui->BitBtn4, timeline_);
    QWidget::setTabOrder(timeline_, ui->DBGrid1);
}

FiltrosPesquisa TfrmPrincipal_Log::filtros() const {
    // Field order follows FiltrosPesquisa: the action list fills acao and the user list fills
    // usuario.
    return FiltrosPesquisa{ui->edData1->text(),          ui->edData2->text(),
                           ui->edHora1->text(),          ui->edHora2->text(),
                           ui->cbAcao->currentText(),    ui->cbUsers->currentText(),
                           ui->cbTabelas->currentText(), ui->edConteudo->text()};
}

void TfrmPrincipal_Log::setFiltros(const FiltrosPesquisa& f) {
    ui->edData1->setMaskedText(f.data1);
    ui->edData2->setMaskedText(f.data2);
    ui->edHora1->setMaskedText(f.hora1);
    ui->edHora2->setMaskedText(f.hora2);
    ui->cbAcao->setEditText(f.acao);
    ui->cbUsers->setEditText(f.usuario);
    ui->cbTabelas->setEditText(f.tabela);
    ui->edConteudo->setText(f.conteudo);
}

// Slot for the summary window's filterRequested.
void TfrmPrincipal_Log::filterByValue(const QString& field, const QString& value) {
    applyValueFilter(field, value);
}

void TfrmPrincipal_Log::filterByCurrentCell() {
    const QModelIndex cell = ui->DBGrid1->currentIndex();
    const dataset::ResultSet& set = dmLog->cdsPesq;
    // Does nothing without a valid cell or with an empty or closed result.
    if (!cell.isValid() || !set.active() || set.recordCount() == 0)
        return;
    // A negative value marks a grid column with no field behind it.
    const int field = gridModel_->field(cell.column());
    if (field < 0)
        return;
    // Sorting by a title reorders the view, so the grid row is mapped back to the result's row.
    const std::size_t row = gridModel_->setRow(cell.row());
    const QString name = QString::fromStdString(set.fields()[static_cast<std::size_t>(field)].name);
    std::optional<QString> value;
    // A null cell stays nullopt, unlike an empty text, so filtroDoValor can tell the two apart.
    if (!set.isNull(row, field))
        value = widgets::ResultSetModel::displayText(set, row, field);
    applyValueFilter(name, value);
}

void TfrmPrincipal_Log::applyValueFilter(const QString& field,
                                         const std::optional<QString>& value) {
    // Only the user, action and table fields have lists. Any other field passes no items.
    QComboBox* list = field == u"USUARIO"  ? ui->cbUsers
                      : field == u"ACAO"   ? ui->cbAcao
                      : field == u"TABELA" ? ui->cbTabelas
                                           : nullptr;
    QStringList items;
    for (int i = 0; list != nullptr && i < list->count(); ++i)
        items << list->itemText(i);
    // filtroDoValor either returns new filters or the message that refuses the value.
    const FiltroDoValor chosen = filtroDoValor(filtros(), field, value, items);
    if (!chosen.ok()) {
        widgets::showMessage(widgets::MessageIcon::Information, QStringLiteral("Atenção"),
                             chosen.message);
        return;
    }
    setFiltros(chosen.filtros);
    search(true);
}

ContextWindow* TfrmPrincipal_Log::showContext() {
    const dataset::ResultSet& set = dmLog->cdsPesq;
    const int id = set.fieldIndex("ID");
    const int user = set.fieldIndex("USUARIO");
    // Nothing is shown without a current row, or when the result lacks ID or USUARIO.
    if (!set.active() || set.eof() || id < 0 || user < 0)
        return nullptr;
    const std::size_t row = set.currentRow();
    std::optional<std::string> userBytes;
    if (!set.isNull(row, user))
        userBytes = std::string(set.text(row, user));
    // The window gets the connection parameters, the fields, this row's ID and the user's raw
    // bytes, or nothing when the user is null.
    auto* window = new ContextWindow(dmLog->BDLog.connectionParams(), set.fields(),
                                     set.floatValue(row, id), std::move(userBytes), this);
    try {
        window->reload();
    } catch (...) {
        // A failed first load leaves no empty window behind; the error goes on to the caller.
        delete window;
        throw;
    }
    window->show();
    window->activateWindow();
    window->setFocus();
    return window;
}

void TfrmPrincipal_Log::searchBack() {
    if (const auto f = history_.back()) {
        setFiltros(*f);
        // false keeps the history's position: moving through it adds no entry.
        search(false);
    }
}

void TfrmPrincipal_Log::searchForward() {
    if (const auto f = history_.forward()) {
        setFiltros(*f);
        search(false);
    }
}

// Sorting by a column title is a view of the result: no column is sorted
// until the operator asks, and each new result comes in the search's order.
void TfrmPrincipal_Log::sortByColumnTitles() {
    QTableView* grid = ui->DBGrid1;
    // Section -1 clears the sort indicator, so the result shows in the search's order.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    // Each new result clears the indicator again, even after the operator sorted the last one.
    connect(gridModel_, &QAbstractItemModel::modelReset, this,
            [grid] { grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); });
    // After a sort, the current row is scrolled back into view.
    connect(gridModel_, &QAbstractItemModel::layoutChanged, this, [grid] {
        if (grid->currentIndex().isValid())
            grid->scrollTo(grid->currentIndex());
    });
}

void TfrmPrincipal_Log::FormCreate() {
    auto* app = widgets::Application::instance();
    // The first argument must be kLaunchToken. Otherwise a message is shown and the application
    // ends.
    if (app->paramStr(1) != kLaunchToken) {
        widgets::showMessage(widgets::MessageIcon::Error, QStringLiteral("Atenção"),
                             QStringLiteral("Este módulo só pode ser executado pelo módulo "
                                            "Principal do sistema!"));
        app->terminate();
        return;
    }

    // An existing system.ini means the connection setup was already done, so no dialog is needed.
    if (os::fileExists(TdmLog::camIniUsr() + "system.ini"))
        return;

    auto* dialog = new TFrmConfig_Conexao(this);
    dialog->exec();
    // A Tag of 0 after exec means the setup was not completed.
    if (dialog->Tag == 0) {
        widgets::showMessage(widgets::MessageIcon::Error, QStringLiteral("Atenção"),
                             QStringLiteral("A Configuração de Conexão do Sistema de Log não foi "
                                            "efetuada. O Sistema será finalizado!\r\r"
                                            "Tente novamente!"));
        // On failure the dialog is deleted at once, before terminate; on success deleteLater
        // disposes of it later.
        delete dialog;
        app->terminate();
        return;
    }
    dialog->deleteLater();
}

QString TfrmPrincipal_Log::VersaoExe() {
    const auto info = os::readFileVersion(os::executablePath());
    if (!info)
        return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg(info->fileVersionMS >> 16)
        .arg(info->fileVersionMS & 0xFFFF)
        .arg(info->fileVersionLS >> 16)
        .arg(info->fileVersionLS & 0xFFFF);
}

void TfrmPrincipal_Log::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs once, on the first show the program asks for, not on one the window system
    // sends.
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    ui->edData1->setFocus();
    widgets::runGuarded([this] { FormShow(); });
}

bool TfrmPrincipal_Log::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->pnOptions && event->type() == QEvent::Resize) {
        // Panel3 is kept at the panel's full width and 20 pixels high.
        ui->Panel3->setGeometry(0, 0, ui->pnOptions->width(), 20);
    } else if (event->type() == QEvent::KeyPress) {
        // Only the eight filter fields: keys they ignore travel on to their parents.
        QWidget* field = nullptr;
        // watched is compared with the eight filter fields; any other widget leaves field null.
        for (QWidget* f : std::initializer_list<QWidget*>{ui->edData1, ui->edData2, ui->edHora1,
                                                          ui->edHora2, ui->cbUsers, ui->cbAcao,
                                                          ui->cbTabelas, ui->edConteudo}) {
            if (watched == f)
                field = f;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* list = qobject_cast<QComboBox*>(field);
        // Alt+Down drops a list down; it moves nowhere.
        if (list != nullptr && key->key() == Qt::Key_Down &&
            key->modifiers().testFlag(Qt::AltModifier)) {
            field = nullptr;
        }
        if (field != nullptr) {
            // A throw from the handler is caught here rather than escaping the event filter.
            widgets::runGuarded([&] { edData1KeyDown(field, key->key()); });
            // A list would also step to its next item: moving on must not
            // choose a filter the operator never picked.
            if (list != nullptr && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))
                return true;
        }
    }
    // The event is still passed on, so the field gets its key as usual.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmPrincipal_Log::edData1KeyDown(QWidget* Sender, int Key) {
    // Return, Enter and Down move to the next field; Up moves to the previous one.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Down) {
        widgets::moveFocus(Sender, true);
    } else if (Key == Qt::Key_Up) {
        widgets::moveFocus(Sender, false);
    }
}

// Uses the module's shared sqlAux query and closes it at the end, so the next user finds it
// closed. Each item is the first column of a row, decoded from Windows-1252.
void TfrmPrincipal_Log::fillList(QComboBox* list, const char* statement) {
    list->clear();
    auto& q = dmLog->sqlAux;
    q.setCommandText(statement);
    q.open();
    while (!q.eof()) {
        list->addItem(text::fromWindows1252(q.fieldAsText(0)));
        q.next();
    }
    q.close();
    // Items are offered, not chosen: the field stays empty until the operator picks one.
    list->setCurrentIndex(-1);
}

void TfrmPrincipal_Log::BitBtn1Click() {
    search(true);
}

// Order matters: a refused search only shows its message and focuses the field. Otherwise the text
// arrival ends before the old result closes, and the follower, summary and highlight get the new
// search before it runs. Texts are watched only after the rows are in.
void TfrmPrincipal_Log::search(bool remember) {
    const FiltrosPesquisa f = filtros();
    const PesquisaMontada pesquisa = montaPesquisa(f);
    if (!pesquisa.ok()) {
        widgets::showMessage(widgets::MessageIcon::Information, QStringLiteral("Atenção"),
                             pesquisa.message);
        switch (pesquisa.field) {
            case CampoPesquisa::Data1:
                ui->edData1->setFocus();
                break;
            case CampoPesquisa::Data2:
                ui->edData2->setFocus();
                break;
            case CampoPesquisa::Hora1:
                ui->edHora1->setFocus();
                break;
            case CampoPesquisa::Hora2:
                ui->edHora2->setFocus();
                break;
            case CampoPesquisa::Nenhum:
                break;
        }
        return;
    }
    // Back and Forward pass false, so the history keeps its position.
    if (remember)
        history_.add(f);
    back_->setEnabled(history_.canGoBack());
    forward_->setEnabled(history_.canGoForward());
    // The arrival must stop before the result it fills is closed.
    texts_->end();
    dmLog->cdsPesq.close();
    follower_->setSearch(pesquisa);
    summary_->setWholePeriod(pesquisa.periodoInteiro);
    highlight_->setFilter(pesquisa.textFilter);
    dmLog->sqlPesq.setCommandText(pesquisa.statement);
    runSearch();
    // runSearch returns only once the fetch has ended, so the count is final here.
    showCount(QStringLiteral("-> %1 registro(s) encontrado(s)").arg(dmLog->cdsPesq.recordCount()));
    ui->DBGrid1->setFocus();
    texts_->watch();
}

namespace {

// While a search runs the window answers the operator this often, and the
// first rows are shown at most this long after they arrive.
constexpr std::chrono::milliseconds kWaitEvery{20};
// The later rows go into the grid this often: each time the grid repaints,
// and every 20 ms that took a fifth of the processors the fetch needs.
constexpr std::chrono::milliseconds kShowRowsEvery{100};

}  // namespace

void TfrmPrincipal_Log::runSearch() {
    // While the fetch runs, the status line shows the rows read and Esc cancels; the grid and memo
    // keep working and other input is held back.
    withLiveConnection(dmLog->BDLog, [this] {
        // While the rows arrive the count line shows them and Esc cancels; the
        // grid shows those read so far and the operator may move in it and
        // read the detail. Other input, print, export and a new search
        // included, waits for the whole result.
        const QString before = ui->pnRecordCount->text();
        // Tells an Esc from other cancel errors, which keep their own message.
        bool cancelled = false;
        widgets::InputBlocker blocker(
            [&] {
                cancelled = true;
                // Esc asks the provider to cancel. The fetch then ends with the server's cancel
                // error, caught below.
                dmLog->dspPesq.cancel();
            },
            {ui->DBGrid1, ui->DBMemo1});
        // The keys go to the grid once it has rows, so that the keyboard alone
        // reaches them too; a failed search gives the focus back.
        const QPointer<QWidget> focused = QApplication::focusWidget();
        // Set once the grid takes focus. A failed search gives focus back to the saved widget only
        // in that case.
        bool gridFocused = false;
        // The rows are fetched on a thread of their own, so Esc is seen also
        // while the server is still working on the first row.
        dmLog->dspPesq.setWaiting(
            [this, &gridFocused](std::size_t rows) {
                showCount(QStringLiteral("-> %1 registro(s) lido(s)...").arg(rows));
                if (!gridFocused && gridModel_->rowCount() > 0) {
                    gridFocused = true;
                    ui->DBGrid1->setFocus();
                }
                // Handles pending events for at most 50 ms, so the wait stays responsive.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            },
            kWaitEvery, kShowRowsEvery);
        // Clears the callback on every way out, a throw included, because it refers to locals of
        // this function.
        struct StopWaiting {
            ~StopWaiting() { dmLog->dspPesq.setWaiting(nullptr); }
        } stopWaiting;
        try {
            dmLog->dspPesq.open(dmLog->cdsPesq);
        } catch (const firebird::DatabaseError& e) {
            showCount(before);
            if (gridFocused && focused != nullptr)
                focused->setFocus();
            // An Esc turns the cancel into an error that tells the operator the search was
            // cancelled.
            if (cancelled && e.engineCode() == isc_cancelled)
                throw std::runtime_error("Pesquisa cancelada pelo operador.");
            // Other failures keep their own error, and the old count text is back on screen.
            throw;
        }
    });
}

void TfrmPrincipal_Log::showCount(const QString& text) {
    QLabel* line = ui->pnRecordCount;
    line->setText(text);
    // 216 pixels cut counts of a million and more: the panel grows to hold
    // its text whole, and never shrinks below its given width.
    const int needed = line->fontMetrics().horizontalAdvance(text) + 2 * line->frameWidth() + 4;
    // The width is at least 216 pixels and at least the text plus frames and 4 pixels of margin.
    // Including width() means the panel never shrinks.
    line->setFixedWidth(std::max({216, needed, line->width()}));
}

void TfrmPrincipal_Log::BitBtn2Click() {
    // Following stops first, so no new rows come while the fields are cleared.
    follower_->stop();
    ui->edData1->clear();
    ui->edData2->clear();
    ui->edHora1->clear();
    ui->edHora2->clear();
    ui->cbUsers->setEditText(QString());
    ui->cbAcao->setEditText(QString());
    ui->cbTabelas->setEditText(QString());
    ui->edConteudo->clear();
    ui->edData1->setFocus();
}

void TfrmPrincipal_Log::BitBtn3Click() {
    auto& cds = dmLog->cdsPesq;
    // Nothing is printed for a closed or empty result, or when the texts are not all in.
    if (!cds.active() || cds.recordCount() == 0 || !texts_->waitForAll())
        return;
    // The report reads from the first row.
    cds.first();
    LogReportCaptions captions;
    captions.data = QStringLiteral("Data: ") + ui->edData1->text() + QStringLiteral(" à ") +
                    ui->edData2->text();
    captions.hora = QStringLiteral("Hora: ") + ui->edHora1->text() + QStringLiteral(" à ") +
                    ui->edHora2->text();
    captions.usuario = QStringLiteral("Usuário: ") + ui->cbUsers->currentText();
    captions.acao = QStringLiteral("Ação: ") + ui->cbAcao->currentText();
    captions.tabela = QStringLiteral("Tabela: ") + ui->cbTabelas->currentText();
    captions.conteudo = QStringLiteral("Conteúdo: ") + ui->edConteudo->text();
    // Kept so the captions of the last report can be used again.
    lastReportCaptions_ = captions;
    const ResultSetPipeline ppDBPipeline1(cds);
    // Counting the pages of millions of entries takes seconds.
    previewLogReport(ppDBPipeline1, captions, this,
                     [&cds](const std::function<void()>& pass, std::atomic<bool>& cancel) {
                         // The paging passes run under a progress with a cancel flag.
                         widgets::readInBackground(cds, QStringLiteral("Imprimir"),
                                                   QStringLiteral("Paginando %1 registros..."),
                                                   pass, &cancel);
                     });
}

void TfrmPrincipal_Log::BitBtn4Click() {
    const std::string path = os::executableDirectory() + "Log.xml";
    // Nothing is exported from a closed result, or when the texts are not all in.
    if (!dmLog->cdsPesq.active() || !texts_->waitForAll())
        return;
    // Written beside the old file and renamed over it: a failure keeps the last export.
    std::optional<std::string> error;
    std::atomic<bool> cancel{false};
    widgets::readInBackground(
        dmLog->cdsPesq, QStringLiteral("Exportar XML"),
        QStringLiteral("Exportando %1 registros..."),
        [&] { error = exportXmlPacket(dmLog->cdsPesq, path, &cancel); }, &cancel);
    // The export failed: the path and the reason are thrown to the caller.
    if (error)
        throw std::runtime_error("Cannot create file \"" + path + "\". " + *error);
}

void TfrmPrincipal_Log::SpeedButton1Click() {
    close();
}

void TfrmPrincipal_Log::FormShow() {
    const QString version = VersaoExe();
    setWindowTitle(version.isEmpty() ? kCaptionTail
                                     : QStringLiteral("[%1] %2").arg(version, kCaptionTail));
    // The connection opens here, on the first show, before the lists read from it.
    dmLog->BDLog.setConnected(true);
    fillList(ui->cbTabelas, "SELECT TABELA FROM TABLES ORDER BY TABELA ");
    fillList(ui->cbUsers, "SELECT USUARIO FROM USERS ORDER BY USUARIO ");

    ui->cbAcao->clear();
    auto& q = dmLog->sqlAux;
    q.setCommandText("SELECT ACAO FROM ACAO");
    q.open();
    // An empty ACAO table is seeded with the action vocabulary, then read back to fill the list.
    if (q.eof()) {
        q.close();
        for (std::string_view word : schema::kActionVocabulary) {
            // One INSERT for each word of the vocabulary.
            q.setCommandText("INSERT INTO ACAO (ACAO) VALUES ('" + std::string(word) + "')");
            q.execSQL();
        }
        fillList(ui->cbAcao, "SELECT ACAO FROM ACAO");
        return;
    }
    while (!q.eof()) {
        ui->cbAcao->addItem(text::fromWindows1252(q.fieldAsText(0)));
        q.next();
    }
    q.close();
    // As in fillList, items are offered and none is chosen.
    ui->cbAcao->setCurrentIndex(-1);
}
