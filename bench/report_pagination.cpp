// Paginates synthetic log entries with the log report and prints how fast:
// the counting pass, building every page's items, and the first page laid out
// and drawn, as the preview would show it. A baseline in the same run wraps the
// same texts with Qt's own text layout, which the per-byte tables replace.

#include "Principal_Log/LogReport.h"
#include "dataset/ValueText.h"
#include "report/PagePainter.h"
#include "report/PreviewWindow.h"
#include "report/ReportPages.h"
#include "text/Windows1252.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Rows as a result set holds them: texts stored once, dates and times formatted
// when asked for. A pool of texts keeps a million rows small.
class SyntheticLog : public report::DataPipeline {
  public:
    explicit SyntheticLog(std::size_t rows) : rows_(rows) {
        std::mt19937 random(42);
        // The seed is fixed, so every run builds the same 1024 texts. Each text joins words with
        // single spaces until it reaches at least 200 bytes.
        const char* words[] = {"pedido",
                               "cliente",
                               "inclu\xed"
                               "do",
                               "alterado",
                               "valor",
                               "S\xe3o",
                               "Paulo",
                               "nota",
                               "fiscal",
                               "n\xfamero",
                               "produto",
                               "a\xe7\xe3o",
                               "estoque",
                               "entrada",
                               "sa\xed"
                               "da",
                               "filial",
                               "12345",
                               "R$"};
        for (int i = 0; i < 1024; ++i) {
            std::string text;
            while (text.size() < 200) {
                if (!text.empty())
                    text += ' ';
                text += words[random() % std::size(words)];
            }
            texts_.push_back(text);
        }
    }

    std::size_t rowCount() const override { return rows_; }
    // Looks the name up in kFields, so field numbers follow that order; an unknown name gives -1.
    int fieldIndex(std::string_view name) const override {
        for (int i = 0; i < 7; ++i) {
            if (name == kFields[i])
                return i;
        }
        return -1;
    }
    // Only the id, date and time fields write to scratch, and the view they return lasts until
    // scratch is next written. Fields 3 to 5 return literals. The memo field returns a view into
    // texts_: row r gets text (r * 7919) mod 1024, so row 1 gets text 751.
    std::string_view text(std::size_t row, int field, std::string& scratch) const override {
        switch (field) {
            case 0:
                // Ids start at 1, so row 0 shows "1". The assignment leaves the string in scratch,
                // and the returned view refers to it.
                return scratch = std::to_string(row + 1);
            case 1:
                // The day cycles from 1 to 28, so every date exists in March; row 29 gets day 2.
                return dataset::dateText(2014, 3, 1 + static_cast<int>(row % 28), scratch);
            case 2:
                // The row counts as seconds since midnight: row 3725 gives 01:02:05. The hours
                // wrap after 86,400 rows.
                return dataset::timeText(static_cast<int>(row / 3600 % 24),
                                         static_cast<int>(row / 60 % 60),
                                         static_cast<int>(row % 60), scratch);
            case 3:
                return "USUARIO_DE_TESTE";
            case 4:
                return row % 2 ? "INCLUIU" : "ALTEROU";
            case 5:
                return "PEDIDOS_DE_VENDA";
            default:
                return texts_[(row * 7919) % texts_.size()];
        }
    }

  private:
    static constexpr const char* kFields[7] = {"ID",   "DATA",   "HORA", "USUARIO",
                                               "ACAO", "TABELA", "LOG"};
    std::size_t rows_;
    std::vector<std::string> texts_;
};

LogReportCaptions captions() {
    return {"Data:   /  /     à   /  /    ", "Usuário: ", "Ação: ",
            "Hora:   :   à   :  ",           "Tabela: ",  "Conteúdo: "};
}

// Turns a count and nanoseconds into a rate, and gives 0 when no time elapsed instead of dividing
// by zero. For example, 100,000 entries in 250,000,000 ns give 400,000/s.
double perSecond(std::size_t n, qint64 ns) {
    return ns > 0 ? n * 1e9 / ns : 0;
}

void run(std::size_t rows, bool withPreview) {
    const SyntheticLog log(rows);
    QElapsedTimer timer;

    timer.start();
    // Only the construction of the pages is timed here, and it is printed as the counting pass.
    const report::ReportPages pages(logReportDefinition(captions()), log);
    const qint64 layoutNs = timer.nsecsElapsed();

    // The first page is built and drawn before the loop that asks for every page.
    timer.restart();
    QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);  // A4 at 96 dpi
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Scales millimetres to pixels at 25.4 mm per inch, so the page is drawn in millimetres:
        // 210 mm becomes about 794 px.
        painter.scale(96 / 25.4, 96 / 25.4);
        report::paintPage(painter, pages.page(0));
    }
    const qint64 firstPageNs = timer.nsecsElapsed();

    timer.restart();
    // Summing every page's texts makes the loop ask for each page, and the total is printed as a
    // check that they were built.
    std::size_t items = 0;
    for (int i = 0; i < pages.pageCount(); ++i)
        items += pages.page(i).texts.size();
    const qint64 buildNs = timer.nsecsElapsed();

    std::printf("%zu entries, %d pages\n", rows, pages.pageCount());
    std::printf("  first pass (count pages):   %8.1f ms  %10.0f entries/s\n", layoutNs / 1e6,
                perSecond(rows, layoutNs));
    std::printf("  second pass (every page):   %8.1f ms  %10.0f entries/s  (%zu texts)\n",
                buildNs / 1e6, perSecond(rows, buildNs), items);
    std::printf("  both passes:                %8.1f ms  %10.0f entries/s\n",
                (layoutNs + buildNs) / 1e6, perSecond(rows, layoutNs + buildNs));
    std::printf("  first page built and drawn: %8.1f ms\n", firstPageNs / 1e6);
    std::printf("  counting pass + first page: %8.1f ms\n", (layoutNs + firstPageNs) / 1e6);

    // The preview gets a ReportPages of its own, so its time includes another counting pass.
    if (withPreview) {
        timer.restart();
        report::PreviewWindow preview(
            std::make_unique<report::ReportPages>(logReportDefinition(captions()), log));
        preview.resize(1280, 1000);
        preview.show();
        preview.grab();  // paints the first page
        std::printf("  preview shown with page 1:  %8.1f ms\n", timer.nsecsElapsed() / 1e6);
    }
}

// What wrapping costs when Qt lays out every memo, for the same texts.
void baseline(std::size_t rows) {
    // Uses the same seed and rows as run, so the baseline wraps the same memos the report lays
    // out.
    const SyntheticLog log(rows);
    QFont font("Arial");
    font.setPointSizeF(8);
    std::string scratch;
    QElapsedTimer timer;
    timer.start();
    std::size_t lines = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        // Field 6 is the memo. Its bytes are converted from Windows-1252 before Qt lays them out.
        const std::string_view bytes = log.text(row, 6, scratch);
        QTextLayout layout(text::fromWindows1252(bytes), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine returns an invalid line once the whole text is placed, which ends the loop.
        // Each line is counted, and the count is printed.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(661.0);  // 174.890 mm at 96 dpi
            ++lines;
        }
        layout.endLayout();
    }
    const qint64 ns = timer.nsecsElapsed();
    std::printf("baseline: QTextLayout wrapping of %zu memos: %8.1f ms  %10.0f entries/s\n", rows,
                ns / 1e6, perSecond(rows, ns));
}

}  // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform so the program runs without a display; a platform
    // already set in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Sets the default locale before anything is laid out, so every run uses the same one.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    baseline(20000);
    // bench_report_pagination [entries...]: 100,000 (with the preview) and a million by default.
    if (argc < 2) {
        run(100000, true);
        run(1000000, false);
    }
    // Each argument is one run's entry count, measured without the preview. The default pair runs
    // only when no argument is given.
    for (int i = 1; i < argc; ++i)
        run(static_cast<std::size_t>(std::atoll(argv[i])), false);
    return 0;
}
