/*
 * Runs the print-preview dialog: one page at a time from a PageSource, with toolbar navigation,
 * search and output actions. It keeps the current page index, the last search match and that
 * match's text. setPages, showPage and updateNavigation keep these in step with the view and the
 * navigation controls. Each output action runs under a StepProgress window whose step decides
 * whether to go on. Each catches the errors its writer can throw and reports them in a message box
 * or the status line. Choosing files and printers, and starting programs, goes through the
 * PreviewServices, so they can be swapped out.
 */
#include "PreviewWindow.h"

#include "FileError.h"
#include "PagePainter.h"
#include "PageView.h"
#include "PdfExport.h"
#include "ReportArchive.h"
#include "widgets/Application.h"
#include "widgets/MessageBox.h"
#include "widgets/StepProgress.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace report {

namespace {

const QString kPdfFilter = QStringLiteral("Documento PDF (*.pdf)");
const QString kArchiveFilter = QStringLiteral("Arquivo de relatório (*.raf)");

QString documentsPath(const QString& name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
}

// The pages of a large report take minutes to print or write: a progress
// window shows them and lets the operator cancel.
PageProgress pageProgress(widgets::StepProgress& progress) {
    // The returned function holds a reference, so the StepProgress must outlive the write. Each
    // caller makes both in the same try block.
    return [&progress](int done, int total) { return progress.step(done, total); };
}

}  // namespace

PreviewWindow::PreviewWindow(std::unique_ptr<PageSource> pages, QWidget* parent,
                             std::shared_ptr<PreviewServices> services)
    : QDialog(parent),
      services_(services ? std::move(services) : std::make_shared<PreviewServices>()) {
    setWindowTitle(QStringLiteral("Visualização de impressão"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowState(windowState() | Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar(layout);
    view_ = new PageView(this);
    view_->setObjectName(QStringLiteral("pageView"));
    layout->addWidget(view_, 1);
    status_ = new QLabel(this);
    status_->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(status_);

    setPages(std::move(pages));
    // The attachment folders last until the dialog finishes, because the mail program may still
    // read the PDF after emailPdf returns.
    connect(this, &QDialog::finished, this, [this] { attachments_.removeAll(); });
}

PreviewWindow::~PreviewWindow() = default;

QString PreviewWindow::defaultPdfPath() {
    return documentsPath(QStringLiteral("Report.pdf"));
}

QString PreviewWindow::defaultArchivePath() {
    return documentsPath(QStringLiteral("ReportArchive.raf"));
}

void PreviewWindow::buildToolBar(QVBoxLayout* layout) {
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    // Each toolbar handler goes through widgets::guarded, as the page box and the search box's
    // Enter key do too.
    auto add = [&](const QString& themeIcon, const QString& text, auto handler) {
        QAction* action = bar->addAction(QIcon::fromTheme(themeIcon), text);
        connect(action, &QAction::triggered, this, widgets::guarded(handler));
        return action;
    };
    add(QStringLiteral("document-print"), QStringLiteral("Imprimir"),
        [this] { printWithDialog(); });
    add(QStringLiteral("document-save-as"), QStringLiteral("Salvar como PDF"),
        [this] { savePdfAs(); });
    add(QStringLiteral("document-save"), QStringLiteral("Salvar arquivo de relatório"),
        [this] { saveArchiveAs(); });
    add(QStringLiteral("document-open"), QStringLiteral("Abrir arquivo de relatório"),
        [this] { openArchiveFrom(); });
    add(QStringLiteral("mail-send"), QStringLiteral("Enviar por e-mail"), [this] { emailPdf(); });
    add(QStringLiteral("window-close"), QStringLiteral("Fechar"), [this] { reject(); });
    // Navigation and search on a row of their own, so a narrow window keeps them.
    bar = new QToolBar(this);
    layout->addWidget(bar);
    first_ =
        add(QStringLiteral("go-first"), QStringLiteral("Primeira página"), [this] { goToPage(0); });
    previous_ = add(QStringLiteral("go-previous"), QStringLiteral("Página anterior"),
                    [this] { goToPage(current_ - 1); });
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("pageNumber"));
    // Without keyboard tracking, valueChanged comes only when the number is confirmed, not for
    // each digit typed. Typing 12 loads page 12, not page 1 first.
    pageBox_->setKeyboardTracking(false);
    bar->addWidget(pageBox_);
    connect(pageBox_, &QSpinBox::valueChanged, this,
            [this](int value) { widgets::runGuarded([&] { goToPage(value - 1); }); });
    pageTotal_ = new QLabel(bar);
    pageTotal_->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(pageTotal_);
    next_ = add(QStringLiteral("go-next"), QStringLiteral("Próxima página"),
                [this] { goToPage(current_ + 1); });
    last_ = add(QStringLiteral("go-last"), QStringLiteral("Última página"),
                [this] { goToPage(pageCount() - 1); });
    bar->addSeparator();
    // The prompt is the box's starting text. findNext ignores it, so searching before typing does
    // nothing.
    searchBox_ = new QLineEdit(kSearchPrompt, bar);
    searchBox_->setObjectName(QStringLiteral("searchText"));
    searchBox_->setMaximumWidth(260);
    searchBox_->installEventFilter(this);
    bar->addWidget(searchBox_);
    connect(searchBox_, &QLineEdit::returnPressed, this,
            widgets::guarded([this] { findNext(searchBox_->text()); }));
    add(QStringLiteral("edit-find"), QStringLiteral("Localizar próximo"),
        [this] { findNext(searchBox_->text()); });
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    // The prompt is selected on entry, so typing replaces it.
    if (watched == searchBox_ && event->type() == QEvent::FocusIn &&
        searchBox_->text() == kSearchPrompt) {
        // Selecting is deferred to the event loop, so it runs after the line edit has handled the
        // focus event itself.
        QTimer::singleShot(0, searchBox_, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

// On an empty source a blank A4 sheet, 210 by 297 mm, is shown in its place.
void PreviewWindow::setPages(std::unique_ptr<PageSource> pages) {
    // The first page is built before anything changes: a source that cannot
    // give it leaves the preview showing what it showed.
    Page first = pages->pageCount() > 0 ? pages->page(0) : Page{QSizeF(210, 297), {}, {}};
    pages_ = std::move(pages);
    // A match refers to the old pages, so it is dropped, and the next search starts from page 0 of
    // the new ones.
    match_.reset();
    current_ = 0;
    view_->setPage(std::move(first));
    updateNavigation();
}

int PreviewWindow::pageCount() const {
    return pages_->pageCount();
}

const Page& PreviewWindow::shownPage() const {
    return view_->page();
}

void PreviewWindow::goToPage(int index) {
    if (pageCount() == 0)
        return;
    // Out-of-range requests land on the nearest page. With 5 pages, goToPage(7) shows index 4, and
    // goToPage(-1) shows index 0.
    index = std::clamp(index, 0, pageCount() - 1);
    // Asking for the page on show does not rebuild it.
    if (index != current_)
        showPage(index);
}

void PreviewWindow::showPage(int index) {
    current_ = index;
    view_->setPage(pageCount() > 0 ? pages_->page(index) : Page{QSizeF(210, 297), {}, {}});
    // The highlight is applied only on the page that holds the match.
    if (match_ && match_->page == index)
        view_->setHighlight(matchRect(view_->page(), *match_));
    updateNavigation();
}

void PreviewWindow::updateNavigation() {
    const int count = pageCount();
    // Blocked so that setting the value does not come back through valueChanged into goToPage.
    const QSignalBlocker block(pageBox_);
    // With no pages the range is 0..0. The value set below is then held at 0, and both Next and
    // Last are off.
    pageBox_->setRange(count > 0 ? 1 : 0, count);
    pageBox_->setValue(current_ + 1);
    pageTotal_->setText(QStringLiteral("de %1").arg(count));
    first_->setEnabled(current_ > 0);
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ + 1 < count);
    last_->setEnabled(current_ + 1 < count);
}

bool PreviewWindow::findNext(const QString& text) {
    if (text.isEmpty() || text == kSearchPrompt)
        return false;
    // A new text starts from the page on show; the same text goes on after its match.
    const std::optional<TextMatch> after = text == matchText_ ? match_ : std::nullopt;
    match_ = report::findNext(*pages_, text, after, current_);
    // This is stored even when nothing is found. The match is then empty, so searching the same
    // text again starts from the page on show.
    matchText_ = text;
    if (!match_) {
        view_->setHighlight(std::nullopt);
        setStatus(QStringLiteral("Texto não encontrado: %1").arg(text));
        return false;
    }
    setStatus(QStringLiteral("Encontrado na página %1").arg(match_->page + 1));
    if (match_->page != current_) {
        // showPage applies the highlight itself, since match_->page is then the page shown.
        showPage(match_->page);
    } else {
        view_->setHighlight(matchRect(view_->page(), *match_));
    }
    return true;
}

void PreviewWindow::setStatus(const QString& text) {
    status_->setText(text);
}

QString PreviewWindow::statusText() const {
    return status_->text();
}

void PreviewWindow::showError(const QString& message) {
    const auto* app = widgets::Application::instance();
    // Without an application instance, the dialog's own title is used for the box.
    widgets::showMessage(widgets::MessageIcon::Error, app != nullptr ? app->title() : windowTitle(),
                         message);
}

bool PreviewWindow::savePdf(const QString& path) {
    try {
        // The progress window is made inside the try, so it is destroyed before any catch block
        // shows a message.
        widgets::StepProgress progress(QStringLiteral("Salvar como PDF"),
                                       QStringLiteral("Gravando %1 páginas..."));
        // writePdf turns paint failures into FileError, so only FileError and OutputCancelled are
        // caught here.
        writePdf(*pages_, path, documentName_, pageProgress(progress));
    } catch (const FileError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    } catch (const OutputCancelled&) {
        setStatus(QStringLiteral("Gravação cancelada: %1 ficou como estava").arg(path));
        return false;
    }
    setStatus(QStringLiteral("Relatório salvo em %1").arg(path));
    return true;
}

bool PreviewWindow::saveArchive(const QString& path) {
    try {
        widgets::StepProgress progress(QStringLiteral("Salvar arquivo de relatório"),
                                       QStringLiteral("Gravando %1 páginas..."));
        // Exceptions other than FileError and OutputCancelled leave this method to the guarded
        // toolbar handler.
        writeArchive(*pages_, path, pageProgress(progress));
    } catch (const FileError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    } catch (const OutputCancelled&) {
        setStatus(QStringLiteral("Gravação cancelada: %1 ficou como estava").arg(path));
        return false;
    }
    setStatus(QStringLiteral("Arquivo de relatório salvo em %1").arg(path));
    return true;
}

bool PreviewWindow::openArchive(const QString& path) {
    try {
        // If opening the archive or building its first page fails, setPages changes nothing, and
        // the preview keeps the pages it had.
        setPages(ArchivePages::open(path));
    } catch (const FileError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    setStatus(QStringLiteral("Arquivo de relatório %1").arg(path));
    return true;
}

bool PreviewWindow::emailPdf() {
    // Each e-mail gets its own folder. An empty name means it could not be made.
    const QString folder = attachments_.newFolder();
    if (folder.isEmpty()) {
        showError(QStringLiteral("Não foi possível criar a pasta temporária do anexo."));
        return false;
    }
    // The attachment is named after the document, so the mail shows it as that name with .pdf.
    const QString file = QDir(folder).filePath(documentName_ + QStringLiteral(".pdf"));
    try {
        widgets::StepProgress progress(QStringLiteral("Enviar por e-mail"),
                                       QStringLiteral("Gravando %1 páginas..."));
        writePdf(*pages_, file, documentName_, pageProgress(progress));
    } catch (const FileError& e) {
        // On every failure the folder is removed at once. Only a started mail keeps its attachment
        // until the window finishes.
        attachments_.remove(folder);
        showError(QString::fromStdString(e.what()));
        return false;
    } catch (const OutputCancelled&) {
        attachments_.remove(folder);
        setStatus(QStringLiteral("E-mail cancelado"));
        return false;
    }
    const QStringList arguments{QStringLiteral("--attach"), file, QStringLiteral("--subject"),
                                documentName_};
    // This checks only that xdg-email could be started, not that a mail was sent.
    if (!services_->startDetached(QStringLiteral("xdg-email"), arguments)) {
        attachments_.remove(folder);
        showError(QStringLiteral(
            "Não foi possível iniciar o programa de e-mail (xdg-email). Verifique se o pacote "
            "xdg-utils está instalado."));
        return false;
    }
    setStatus(QStringLiteral("E-mail preparado com o anexo %1").arg(file));
    return true;
}

bool PreviewWindow::print(QPrinter& printer) {
    // Only PDF output with a file name counts as a file. PDF output with an empty name goes
    // through printPages.
    const QString file =
        printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    try {
        widgets::StepProgress progress(QStringLiteral("Imprimir"),
                                       QStringLiteral("Imprimindo %1 páginas..."));
        if (!file.isEmpty()) {
            // Qt's own PDF printing lets failed writes pass unseen: write it as a
            // saved PDF is, checked and put in place only when complete.
            const PageRange range = selectedPages(*pages_, printer);
            // The range is taken from the printer as for paper, so the operator's chosen pages go
            // into the file.
            writePdf(*pages_, file, documentName_, range.first, range.last, pageProgress(progress));
        } else {
            // Full-page mode puts the drawing origin at the sheet's corner, as the pages are laid
            // out on the whole sheet.
            printer.setFullPage(true);
            printPages(*pages_, printer, pageProgress(progress));
        }
    } catch (const OutputCancelled&) {
        setStatus(QStringLiteral("Impressão cancelada"));
        return false;
    } catch (const PaintError& e) {
        showError(
            QStringLiteral("Não foi possível imprimir: %1.").arg(QString::fromUtf8(e.what())));
        return false;
    } catch (const FileError& e) {
        // The system's own text for the failure may not be in Portuguese.
        showError(file.isEmpty() ? QString::fromUtf8(e.what())
                                 : QStringLiteral("Não foi possível imprimir: o arquivo \"%1\" "
                                                  "não pôde ser gravado.")
                                       .arg(file));
        return false;
    }
    return true;
}

void PreviewWindow::printWithDialog() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName_);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    // The dialog starts with all pages selected. On an empty report this is 1 to 0.
    printer.setFromTo(1, pageCount());
    // Nothing prints when the operator cancels the printer choice.
    if (services_->choosePrinter(this, printer))
        print(printer);
}

void PreviewWindow::savePdfAs() {
    const QString path = services_->saveFileName(this, QStringLiteral("Salvar como PDF"),
                                                 defaultPdfPath(), kPdfFilter);
    // An empty name from the file dialog means nothing is written.
    if (!path.isEmpty())
        savePdf(path);
}

void PreviewWindow::saveArchiveAs() {
    const QString path = services_->saveFileName(
        this, QStringLiteral("Salvar arquivo de relatório"), defaultArchivePath(), kArchiveFilter);
    if (!path.isEmpty())
        saveArchive(path);
}

void PreviewWindow::openArchiveFrom() {
    const QString path =
        services_->openFileName(this, QStringLiteral("Abrir arquivo de relatório"),
                                QFileInfo(defaultArchivePath()).absolutePath(), kArchiveFilter);
    if (!path.isEmpty())
        openArchive(path);
}

}  // namespace report
