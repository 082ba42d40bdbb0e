/*
 * Writes report pages to an A4 PDF through a FileOutput. The output only takes the place of the
 * target file when commit succeeds. Any failure is thrown as a FileError that names the path.
 */
#include "PdfExport.h"

#include "FileError.h"
#include "FileOutput.h"
#include "PagePainter.h"

#include <QPageLayout>
#include <QPdfWriter>

namespace report {

namespace {

// Every failure is put into one message that names the file, so the caller can show it as it is.
[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw FileError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                        .arg(path, reason)
                        .toStdString());
}

}  // namespace

void writePdf(const PageSource& source, const QString& path, const QString& title,
              const PageProgress& progress) {
    // An empty source gives last = -1, so no page is painted and the PDF has no pages.
    writePdf(source, path, title, 0, source.pageCount() - 1, progress);
}

void writePdf(const PageSource& source, const QString& path, const QString& title, int first,
              int last, const PageProgress& progress) {
    // The output goes to a temporary file until commit. A failure to open it is reported before
    // any PDF work starts.
    FileOutput file(path);
    if (file.failure())
        fail(path, QString::fromStdString(*file.failure()));
    {
        // The writer is kept in this inner scope so that it is destroyed before commit, and
        // nothing writes to the file after it is put in place.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setResolution(1200);
        // Zero margins put the drawing origin at the corner of the sheet, as the pages are laid
        // out on the whole A4 sheet.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        bool whole = true;
        try {
            whole = paintPages(source, writer, first, last, progress);
        } catch (const std::exception& e) {
            fail(path, QString::fromStdString(e.what()));
        }
        // Never committed: the file is left as it was.
        if (!whole)
            throw OutputCancelled();
    }
    // The file takes the target's place only if commit succeeds; otherwise its error is reported.
    if (auto error = file.commit())
        fail(path, QString::fromStdString(*error));
}

}  // namespace report
