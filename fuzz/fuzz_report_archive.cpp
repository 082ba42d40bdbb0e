// A report archive opened from the preview: any bytes are either shown whole
// (every page read and drawn) or refused with an error box naming the file,
// the preview going on with the pages it showed.

#include "FuzzSupport.h"

#include "report/FileError.h"
#include "report/PagePainter.h"
#include "report/PreviewWindow.h"
#include "report/ReportArchive.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the preview shows before each input: two pages of its own.
class ShownPages : public report::PageSource {
  public:
    int pageCount() const override { return 2; }
    report::Page page(int index) const override {
        report::Page p{QSizeF(210, 297), {}, {}};
        p.texts.push_back({QPointF(10, 10), 40, QStringLiteral("página própria %1").arg(index + 1),
                           report::FontSpec{}});
        p.lines.push_back({QPointF(10, 20), QPointF(200, 20), 0.75});
        return p;
    }
};

QString archivePath;
QString ownArchivePath;
report::PreviewWindow* preview = nullptr;
std::vector<widgets::MessageRequest> messages;

bool ownPagesShown() {
    return preview->pageCount() == 2 && preview->shownPage().texts.size() == 1 &&
           preview->shownPage().texts[0].text.startsWith(QStringLiteral("página própria"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_report_archive";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the preview lives to the end of the run, and Qt's exit
    // routines must not run under it.
    new QApplication(argc, argv);
    char dir[] = "/dev/shm/fuzz_report_archive.XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        fuzz::fail("no temporary folder");
    archivePath = QString::fromLocal8Bit(dir) + QStringLiteral("/input.raf");
    ownArchivePath = QString::fromLocal8Bit(dir) + QStringLiteral("/own.raf");
    static const std::string folder = dir;
    std::atexit([] { std::filesystem::remove_all(folder); });
    preview = new report::PreviewWindow(std::make_unique<ShownPages>());
    report::writeArchive(ShownPages{}, ownArchivePath);
    widgets::setMessageInterceptor([](const widgets::MessageRequest& m) { messages.push_back(m); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::FILE* f = std::fopen(archivePath.toLocal8Bit().constData(), "wb");
        if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
            fuzz::fail("cannot write the archive");
    }
    messages.clear();
    preview->goToPage(1);
    const bool opened = preview->openArchive(archivePath);
    if (!opened) {
        fuzz::check(messages.size() == 1, "a refused archive gave no error box, or several");
        fuzz::check(messages[0].icon == widgets::MessageIcon::Error, "the box is no error");
        fuzz::check(messages[0].text.contains(archivePath), "the message does not name the file",
                    fuzz::hex(messages[0].text));
        fuzz::check(ownPagesShown() && preview->currentPage() == 1,
                    "a refused archive changed the preview");
        return 0;
    }
    fuzz::check(messages.empty(), "an opened archive gave a message");
    fuzz::check(preview->currentPage() == 0, "an opened archive is not shown from its first page");

    // Every page can be turned to; the first few are drawn as the view would.
    const int count = preview->pageCount();
    for (int i = 0; i < count; ++i) {
        const report::Page page = preview->pages().page(i);
        if (i < 3) {
            QImage image(120, 170, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(0.5, 0.5);
            report::paintPage(painter, page);
        }
    }
    preview->goToPage(count - 1);

    // Back to the preview's own pages for the next input.
    messages.clear();
    if (!preview->openArchive(ownArchivePath))
        fuzz::fail("the preview's own archive did not open again");
    return 0;
}
