// The viewer's search, export, report and start-up against the limit of the
// client library and against the peers, on one provisioned log over TCP and
// on a copy of it through the embedded engine. Prints rows of one table; the
// header comes from --header. Asserts nothing about time.
//
//   tracora_bench --header
//   tracora_bench --rows N --tcp DIR --embedded DIR [--links MS,MS] [--links-only]
//                 [--follow SECONDS]
//
// Each DIR holds the log's SYSTEM.DAT and a system.ini that names it. With
// --links, the search is measured again over TCP through a delaying proxy of
// each given round trip, beside loopback, against the bare loops through the
// same link; with --follow, the window then follows the log through each
// link for that long while another program writes to it.

#include "BareFetch.h"
#include "Process.h"
#include "TcpForwarder.h"
#include "TestServer.h"

#include "Dados_Log/Dados_Log.h"
#include "Principal_Log/CsvExport.h"
#include "Principal_Log/LogFollower.h"
#include "Principal_Log/LogReport.h"
#include "Principal_Log/Pesquisa.h"
#include "Principal_Log/Principal_Log.h"
#include "Principal_Log/ResultSetPipeline.h"
#include "Principal_Log/XmlExport.h"
#include "dataset/Provider.h"
#include "dataset/TableKeys.h"
#include "dataset/XmlPacket.h"
#include "dataset/fetch/FetchPlan.h"
#include "dataset/fetch/PackedTexts.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "os/Os.h"
#include "report/PageView.h"
#include "report/PreviewWindow.h"
#include "report/ReportPages.h"
#include "widgets/Application.h"
#include "widgets/MessageBox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Quick work is run three times and the best kept, so one slow moment of the
// machine does not decide; slow work once.
// --window-only: at a link, only the bare loop and the search through the
// window, once each (for sizes where the rest takes too long).
bool windowOnly = false;

// This process's processor time so far, every thread's, in seconds.
double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The calling thread's processor time so far, in seconds.
double threadCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The processor time so far of the process whose /proc entry this is, in
// seconds; 0 when it is gone meanwhile.
double processCpuSeconds(const std::filesystem::path& entry) {
    std::string stat;
    if (!std::getline(std::ifstream(entry / "stat"), stat))
        return 0;
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    // The fields after the name, which may hold spaces: utime and stime are
    // the 12th and 13th of them.
    std::istringstream after(stat.substr(nameEnd + 1));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && after >> field; ++i) {
        if (i >= 12)
            ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The processor time of the processes the viewer's search needs besides its
// own: the server and, through a link, the delay proxy, which a real link
// would not add to this machine's processors. 0 for one not running here.
struct PeersCpu {
    double server = 0;
    double proxy = 0;
    static PeersCpu now() {
        PeersCpu out;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            std::string comm;
            if (!std::getline(std::ifstream(entry.path() / "comm"), comm))
                continue;
            if (comm == "firebird")
                out.server += processCpuSeconds(entry.path());
            else if (comm == "delay_proxy")
                out.proxy += processCpuSeconds(entry.path());
        }
        return out;
    }
    PeersCpu since(const PeersCpu& before) const {
        return {server - before.server, proxy - before.proxy};
    }
    double total() const { return server + proxy; }
};

double best(const std::function<void()>& work) {
    double t = seconds(work);
    for (int i = 1; i < 3 && t < 3.0; ++i)
        t = std::min(t, seconds(work));
    return t;
}

// --- the table -------------------------------------------------------------

std::string fmtSeconds(double s) {
    char b[32];
    std::snprintf(b, sizeof b, s < 10 ? "%.3f s" : "%.1f s", s);
    return b;
}
std::string fmtBytes(double bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
    return b;
}
std::string fmtRate(double perSecond) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f/s", perSecond);
    return b;
}

enum class Goal { None, AtMost, AtLeast };

struct Row {
    std::string figure;
    std::string value;
    std::string baseline;
    std::string baseValue;
    double ratio = 0;  // value / baseline
    Goal goal = Goal::None;
    double target = 0;
    bool judged = true;  // false: the target is stated for another case
};

const char* const kFormat = "%-9s %-8s %-54s %10s  %-46s %10s %8s  %-7s %s\n";

void printHeader() {
    std::printf(kFormat, "entries", "engine", "figure", "value", "baseline", "baseline", "ratio",
                "target", "verdict");
    std::printf("%s\n", std::string(172, '-').c_str());
}

std::string sizeLabel(std::size_t rows) {
    const std::string digits = std::to_string(rows);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

void print(std::size_t rows, const std::string& engine, const Row& r) {
    char ratio[32] = "";
    if (r.ratio > 0)
        std::snprintf(ratio, sizeof ratio, r.ratio < 100 ? "%.2fx" : "%.0fx", r.ratio);
    char target[32] = "";
    if (r.goal != Goal::None)
        std::snprintf(target, sizeof target, "%s%gx",
                      r.goal == Goal::AtMost ? "<=" : ">=", r.target);
    const char* verdict = "";
    if (r.goal != Goal::None) {
        const bool met = r.goal == Goal::AtMost ? r.ratio <= r.target : r.ratio >= r.target;
        verdict = !r.judged ? "(info)" : met ? "PASS" : "MISS";
    }
    std::printf(kFormat, sizeLabel(rows).c_str(), engine.c_str(), r.figure.c_str(), r.value.c_str(),
                r.baseline.c_str(), r.baseValue.c_str(), ratio, target, verdict);
    std::fflush(stdout);
}

// --- processes -------------------------------------------------------------

// Where the helper programs lie; read before the ini directory is pointed elsewhere.
const std::string& selfDirectory() {
    static const std::string dir = os::executableDirectory();
    return dir;
}

// Runs a program with its output to `out` (a file name) and waits for it; a
// program that complains on its error output has failed too (isql-fb does not
// always say so in its exit code).
int runProcess(const std::vector<std::string>& args, const std::string& out) {
    const std::string errors = "/tmp/tracora-bench-stderr.txt";
    const int code = testsupport::Process({.args = args, .out = out, .err = errors}).wait();
    std::string complaint;
    {
        std::ifstream in(errors);
        for (std::string line; std::getline(in, line);) {
            // Qt's notes about the offscreen platform are no failure.
            if (line.find("QStandardPaths") == std::string::npos &&
                line.find("propagateSizeHints") == std::string::npos)
                complaint += line + "\n";
        }
    }
    if (!complaint.empty()) {
        std::fprintf(stderr, "%s: %s", args[0].c_str(), complaint.c_str());
        return code == 0 ? 1 : code;
    }
    return code;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// --- memory ----------------------------------------------------------------

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return 0;
}

// Starts the peak resident size afresh from the current one.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// --- one engine --------------------------------------------------------------

struct Engine {
    std::string name;
    std::string dir;       // holds system.ini and SYSTEM.DAT
    std::string database;  // as the client library and isql-fb name it
    std::string qtName;    // as Qt's driver names it
    bool tcp = false;
};

std::string searchStatement() {
    FiltrosPesquisa f;
    f.data1 = QStringLiteral("01/01/2000");
    f.data2 = QStringLiteral("  /  /    ");
    f.hora1 = QStringLiteral("  :  ");
    f.hora2 = QStringLiteral("  :  ");
    const PesquisaMontada p = montaPesquisa(f);
    if (!p.ok())
        throw std::runtime_error("the search was refused: " + p.message.toStdString());
    return p.statement;
}

// Time until the preview has painted its first page, counting pass included.
double firstPreviewPage(const report::DataPipeline& pipeline, const LogReportCaptions& captions) {
    struct PaintSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                auto* w = qobject_cast<QWidget*>(watched);
                if (w && qobject_cast<report::PageView*>(w->parentWidget()))
                    seen = true;
            }
            return false;
        }
    } paint;
    qApp->installEventFilter(&paint);
    const auto start = Clock::now();
    {
        report::PreviewWindow preview(
            std::make_unique<report::ReportPages>(logReportDefinition(captions), pipeline));
        preview.show();
        QElapsedTimer limit;
        limit.start();
        while (!paint.seen && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The paint handler has run once processEvents returns.
    }
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    qApp->removeEventFilter(&paint);
    if (!paint.seen)
        throw std::runtime_error("the preview never painted its first page");
    return t;
}

double startupSeconds(const std::string& arg) {
    const std::string out = "/tmp/tracora-bench-startup.txt";
    double t = 1e9;
    for (int i = 0; i < 3; ++i) {
        if (runProcess({selfDirectory() + "bench_startup", arg}, out) != 0)
            throw std::runtime_error("bench_startup " + arg + " failed");
        t = std::min(t, std::atof(readFile(out).c_str()));
    }
    return t;
}

void measure(std::size_t n, const Engine& e, const std::string& sql) {
    const bool tcp = e.tcp;
    const bool atTargetSize = n == 100000;

    firebird::Attachment db = testsupport::attachAsAdmin(e.database);

    // The limit: the bare loops.
    bench::bareFetch(db, sql, bench::Blobs::NotRead);  // warms the server's cache
    bench::Fetched fetched;
    const double bare = best([&] { fetched = bench::bareFetch(db, sql, bench::Blobs::NotRead); });
    if (fetched.rows != n)
        throw std::runtime_error("the search found " + std::to_string(fetched.rows) + " of " +
                                 std::to_string(n) + " entries");
    const std::string bareName = "bare fetch, blobs not read";
    print(n, e.name, {bareName, fmtSeconds(bare), "", "", 0, Goal::None, 0, true});

    bench::Fetched whole;
    const double blobs = best([&] { whole = bench::bareFetch(db, sql, bench::Blobs::EveryOne); });
    print(n, e.name,
          {"bare fetch, every blob read", fmtSeconds(blobs), bareName, fmtSeconds(bare),
           blobs / bare, Goal::None, 0, true});

    double bestWhole = 1e9;
    std::size_t bestLimit = 0;
    for (const std::size_t limit : {256u, 512u, 1000u, 2000u}) {
        bench::Fetched f;
        const double t = best([&] { f = bench::inlineFetch(db, sql, limit); });
        if (f.textBytes != whole.textBytes)
            throw std::runtime_error("the inline fetch brought other texts");
        const bool providers = limit == dataset::Provider::kDefaultInlineLimit;
        print(
            n, e.name,
            {"bare, texts inline <= " + std::to_string(limit) + " B" +
                 (providers ? " (provider's)" : "") + ", " + std::to_string(f.blobsRead) + " blobs",
             fmtSeconds(t), bareName, fmtSeconds(bare), t / bare, Goal::None, 0, true});
        if (t < bestWhole) {
            bestWhole = t;
            bestLimit = limit;
        }
    }
    const std::string bestName =
        "best bare loop, whole texts (<= " + std::to_string(bestLimit) + " B inline)";
    db.detach();

    // The peers, each in a process of its own; run while this process holds
    // no attachment, since the embedded engine keeps a file to one process.
    double isql = 0;
    double qt = 1e9;
    {
        const std::string script = "/tmp/tracora-bench-search.sql";
        std::ofstream(script) << sql << ";\n";
        isql = best([&] {
            if (runProcess({"isql-fb", "-user", testsupport::kAdminUser, "-password",
                            testsupport::kAdminPassword, "-i", script, e.database},
                           "/dev/null") != 0)
                throw std::runtime_error("isql-fb failed");
        });
        const std::string out = "/tmp/tracora-bench-qt.txt";
        for (int i = 0; i < (isql < 3 ? 3 : 1); ++i) {
            if (runProcess({selfDirectory() + "bench_qt_ibase", e.qtName, sql}, out) != 0)
                throw std::runtime_error("bench_qt_ibase failed");
            qt = std::min(qt, std::atof(readFile(out).c_str()));
        }
    }

    // This viewer's search path: the data module's components.
    os::setExecutableDirectoryForTesting(e.dir + "/");
    std::unique_ptr<TdmLog> module(TdmLog::Create());
    if (!module->BDLog.connected())
        throw std::runtime_error("the data module did not connect to " + e.database);
    module->cdsPesq.close();
    module->sqlPesq.setCommandText(sql);
    const long rssBefore = statusKb("VmRSS:");
    resetPeak();
    module->dspPesq.open(module->cdsPesq);
    const long rssPeak = statusKb("VmHWM:");
    const double held = static_cast<double>(module->cdsPesq.bytesHeld());
    const double rowBytes = static_cast<double>(module->cdsPesq.rowBytes());
    if (module->cdsPesq.recordCount() != n || !module->dspPesq.inlinedTexts())
        throw std::runtime_error("the search did not bring its texts as expected");

    const double search = best([&] {
        module->cdsPesq.close();
        module->dspPesq.open(module->cdsPesq);
    });
    const std::string searchName = "search (cdsPesq), texts whole";
    print(n, e.name,
          {searchName, fmtSeconds(search), bareName, fmtSeconds(bare), search / bare, Goal::AtMost,
           2, tcp});
    print(n, e.name,
          {searchName, fmtSeconds(search), bestName, fmtSeconds(bestWhole), search / bestWhole,
           Goal::AtMost, 1.25, tcp});

    print(n, e.name,
          {"peer: isql-fb > /dev/null (process)", fmtSeconds(isql), searchName, fmtSeconds(search),
           isql / search, Goal::AtLeast, 20, tcp});
    print(n, e.name,
          {"peer: Qt's QIBASE driver, every text", fmtSeconds(qt), searchName, fmtSeconds(search),
           qt / search, Goal::AtLeast, 20, tcp});

    print(n, e.name,
          {"memory: bytesHeld", fmtBytes(held), "rowBytes", fmtBytes(rowBytes), held / rowBytes,
           Goal::AtMost, 1.5, true});
    const double rss = static_cast<double>(rssPeak - rssBefore) * 1024;
    print(n, e.name,
          {"memory: peak RSS growth during the search", fmtBytes(rss), "rowBytes",
           fmtBytes(rowBytes), rss / rowBytes, Goal::AtMost, 1.5, true});

    // The export, as the viewer does it, against one write of the same bytes.
    {
        const std::string path = e.dir + "/Log.xml";
        const std::string raw = e.dir + "/raw.bin";
        std::size_t size = 0;
        // Dirty pages of the log files just written would otherwise be flushed
        // by the first fsync timed here (ext4 commits them together).
        ::sync();
        const double exportTime = best([&] {
            if (auto error = exportXmlPacket(module->cdsPesq, path))
                throw std::runtime_error("export failed: " + *error);
        });
        size = static_cast<std::size_t>(std::filesystem::file_size(path));
        {
            const long before = statusKb("VmRSS:");
            resetPeak();
            if (auto error = exportXmlPacket(module->cdsPesq, path))
                throw std::runtime_error("export failed: " + *error);
            const double growth = static_cast<double>(statusKb("VmHWM:") - before) * 1024;
            print(n, e.name,
                  {"memory: peak RSS growth during the export", fmtBytes(growth), "rowBytes",
                   fmtBytes(rowBytes), growth / rowBytes, Goal::None, 0, true});
        }
        auto writeOnce = [&](const std::string& bytes, bool sync) {
            const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 ||
                ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                (sync && ::fsync(fd) != 0)) {
                throw std::runtime_error("write failed");
            }
            ::close(fd);
        };
        const std::string bytes(size, 'x');
        ::sync();
        const double writeTime = best([&] { writeOnce(bytes, true); });
        print(n, e.name,
              {"XML export (" + fmtBytes(static_cast<double>(size)) + ", file replaced)",
               fmtSeconds(exportTime), "one write(2)+fsync, same bytes", fmtSeconds(writeTime),
               exportTime / writeTime, Goal::AtMost, 2, true});
        std::string packet;
        const double build = best([&] { packet = dataset::toXmlPacket(module->cdsPesq); });
        const double plain = best([&] { writeOnce(bytes, false); });
        print(n, e.name,
              {"  of which the packet built in memory", fmtSeconds(build),
               "one write(2), same bytes, no fsync", fmtSeconds(plain), build / plain, Goal::None,
               0, true});

        // The grid's command "Salvar como CSV...": its time is what counts, the write of
        // the same bytes shows how much of it the disk takes.
        const std::string csv = e.dir + "/Log.csv";
        ::sync();
        const double csvTime = best([&] {
            const CsvSaveResult saved = saveCsv(module->cdsPesq, csv);
            if (saved.outcome != CsvOutcome::Saved)
                throw std::runtime_error("CSV save failed: " + saved.failure);
        });
        const std::string csvBytes(std::filesystem::file_size(csv), 'x');
        ::sync();
        const double csvWriteTime = best([&] { writeOnce(csvBytes, true); });
        print(n, e.name,
              {"CSV save (" + fmtBytes(static_cast<double>(csvBytes.size())) + ", file replaced)",
               fmtSeconds(csvTime), "one write(2)+fsync, same bytes", fmtSeconds(csvWriteTime),
               csvTime / csvWriteTime, Goal::None, 0, true});
        std::remove(raw.c_str());
        std::remove(path.c_str());
        std::remove(csv.c_str());
    }

    // The report: both passes, then the preview's first page.
    const LogReportCaptions captions{QStringLiteral("Data: 01/01/2000 à   /  /    "),
                                     QStringLiteral("Usuário: "),
                                     QStringLiteral("Ação: "),
                                     QStringLiteral("Hora:   :   à   :  "),
                                     QStringLiteral("Tabela: "),
                                     QStringLiteral("Conteúdo: ")};
    const ResultSetPipeline pipeline(module->cdsPesq);
    int pageCount = 0;
    const double paginate = best([&] {
        const report::ReportPages pages(logReportDefinition(captions), pipeline);
        pageCount = pages.pageCount();
        std::size_t items = 0;
        for (int i = 0; i < pageCount; ++i)
            items += pages.page(i).texts.size();
        if (items == 0)
            throw std::runtime_error("the report has no texts");
    });
    const double perSecond = static_cast<double>(n) / paginate;
    print(n, e.name,
          {"report, both passes (" + std::to_string(pageCount) + " pages)", fmtRate(perSecond),
           "200,000 entries/s", "200000/s", perSecond / 200000, Goal::AtLeast, 1, true});
    const double preview = firstPreviewPage(pipeline, captions);
    print(n, e.name,
          {"preview shown with page 1 painted", fmtSeconds(preview), "1 s", "1.000 s", preview,
           Goal::AtMost, 1, atTargetSize});

    module.reset();

    const double empty = startupSeconds("--empty");
    const double startup = startupSeconds(e.dir);
    print(n, e.name,
          {"start-up to the main window shown", fmtSeconds(startup), "empty main window shown",
           fmtSeconds(empty), startup / empty, Goal::None, 0, true});
}

// --- links with latency ----------------------------------------------------

// A delaying proxy of our own on loopback, for as long as the object lives:
// a process of its own, so that what it holds counts in no figure of this one.
class DelayProxy {
  public:
    // `trace`: the file where the proxy writes each request as it comes.
    DelayProxy(int roundTripMs, const std::string& trace)
        : port_(testsupport::freeLoopbackPort()),
          process_({.args = {selfDirectory() + "delay_proxy", "--listen", std::to_string(port_),
                             "--target", "3050", "--delay-ms", std::to_string(roundTripMs / 2),
                             "--trace", trace},
                    .out = "/dev/null"}) {
        for (int i = 0; i < 200 && !accepts(); ++i)
            ::usleep(10000);
        if (!accepts())
            throw std::runtime_error("delay_proxy does not accept");
    }
    ~DelayProxy() { process_.stop(SIGTERM); }
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;
    int port() const noexcept { return port_; }

  private:
    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = testsupport::loopbackAddress(port_);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }
    int port_;
    testsupport::Process process_;
};

// The first `rows` entries of the search: the peers that read every blob
// would take too long over a slow link for the whole of it.
std::string firstRows(const std::string& sql, std::size_t rows) {
    return "SELECT FIRST " + std::to_string(rows) + sql.substr(std::strlen("SELECT"));
}

std::string fmtExtrapolated(double perSecond, std::size_t n) {
    return fmtSeconds(static_cast<double>(n) / perSecond);
}

// "&Pesquisar" pressed in the main window with the same filter as the
// statement: the seconds until the grid first holds rows, until the search
// has ended (the count line final), and until every text is in (the second
// panel back to "->"); and how long the last row's text took when it was
// made current while the texts still arrived.
struct WindowSearch {
    double cpu = 0;        // the viewer's processor time, every thread, until every text is in
    PeersCpu peersCpu;     // the server's and the proxy's over the same time
    double rowsCpu = 0;    // the same until the rows are in
    double windowCpu = 0;  // the window's thread alone, until the rows are in
    double firstRows = -1;
    double whole = 0;
    double texts = 0;
    double ahead = -1;  // -1: every text was in already
    int rows = 0;
    Clock::time_point pressed;
};
// The requests that went through the proxy from `from` for `span` seconds,
// one line each, as the proxy's trace holds them: when, on which connection
// (numbered as the proxy accepted them) and how many bytes. The operation of
// the wire protocol is named up to the link's encryption, which the server
// asks for by default; after it a request is only its size.
void printRequests(const std::string& trace, Clock::time_point from, double span) {
    static const std::map<unsigned, const char*> names{
        {1, "connect"},    {19, "attach"}, {29, "start transaction"}, {40, "database info"},
        {63, "execute"},   {65, "fetch"},  {68, "prepare statement"}, {92, "authentication"},
        {96, "encryption"}};
    constexpr unsigned kCrypt = 96;
    std::ifstream in(trace);
    const long long start =
        std::chrono::duration_cast<std::chrono::nanoseconds>(from.time_since_epoch()).count();
    long long at = 0;
    int connection = 0;
    std::size_t bytes = 0;
    unsigned op = 0;
    std::map<int, bool> encrypted;
    int requests = 0;
    while (in >> at >> connection >> bytes >> op) {
        const double t = static_cast<double>(at - start) / 1e9;
        const bool secret = encrypted[connection];
        if (op == kCrypt)
            encrypted[connection] = true;
        if (t < 0 || t > span)
            continue;
        const auto name = names.find(op);
        const std::string what = secret                ? "request"
                                 : name != names.end() ? name->second
                                                       : "op " + std::to_string(op);
        std::printf("%28s+%7.1f ms  connection %-3d %-18s %7zu B\n", "", t * 1000, connection,
                    what.c_str(), bytes);
        ++requests;
    }
    std::printf("%28s%d requests before the first rows\n", "", requests);
}

// The main window shown on the data module, its filter set to the
// benchmark's statement; returns its grid.
QTableView* prepareWindow(TfrmPrincipal_Log& window) {
    window.bindDataModule(*dmLog);
    window.show();
    QApplication::processEvents();
    window.findChild<QLineEdit*>(QStringLiteral("edData1"))->setText(QStringLiteral("01/01/2000"));
    return window.findChild<QTableView*>(QStringLiteral("DBGrid1"));
}

WindowSearch searchThroughWindow() {
    TfrmPrincipal_Log window;
    QTableView* grid = prepareWindow(window);
    WindowSearch out;
    QElapsedTimer clock;
    // Looks at the grid while the search runs: the window lets events through
    // as the rows arrive.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (out.firstRows < 0 && grid->model() != nullptr && grid->model()->rowCount() > 0)
            out.firstRows = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    });
    watch.start();
    const double cpuBefore = cpuSeconds();
    const PeersCpu peersBefore = PeersCpu::now();
    clock.start();
    out.pressed = Clock::now();
    const double windowCpuBefore = threadCpuSeconds();
    window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    out.whole = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    out.windowCpu = threadCpuSeconds() - windowCpuBefore;
    out.rowsCpu = cpuSeconds() - cpuBefore;
    out.rows = grid->model()->rowCount();
    if (out.firstRows < 0)
        out.firstRows = out.whole;
    const QLabel* panel = window.findChild<QLabel*>(QStringLiteral("Panel8"));
    if (panel->text() != QStringLiteral("->") && out.rows > 0) {
        const auto& rows = dmLog->cdsPesq.rows();
        const int log = dmLog->cdsPesq.fieldIndex("LOG");
        std::size_t last = static_cast<std::size_t>(out.rows) - 1;
        while (last > 0 && (rows.isNull(last, log) || rows.arrivedText(last, log)))
            --last;
        QElapsedTimer ahead;
        ahead.start();
        dmLog->cdsPesq.moveTo(last);  // the detail shows its text
        out.ahead = static_cast<double>(ahead.nsecsElapsed()) / 1e9;
    }
    while (panel->text() != QStringLiteral("->")) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out.texts = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    out.cpu = cpuSeconds() - cpuBefore;
    out.peersCpu = PeersCpu::now().since(peersBefore);
    return out;
}

// Following the window's search for `seconds` while another program writes
// an entry each second: the longest the window's event loop was held (the
// lateness of a 5 ms timer) and the longest from an entry's commit to its
// row in the grid.
struct WindowFollow {
    double longestStall = 0;
    double longestArrival = 0;
    int written = 0;
    int shown = 0;
};
WindowFollow followThroughWindow(const std::string& writerDatabase, int seconds) {
    TfrmPrincipal_Log window;
    QTableView* grid = prepareWindow(window);
    window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    const int before = grid->model()->rowCount();
    window.follower()->action()->trigger();

    // Written straight to the server, not through the link, on a thread of its own.
    std::mutex mutex;
    std::vector<Clock::time_point> committed;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        firebird::Attachment db =
            firebird::Attachment::attach(testsupport::adminConnection(writerDatabase));
        while (!done) {
            db.executeImmediate(
                "INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) "
                "VALUES ('FOLLOW', 'MSG', 'BENCH', 'followed')");
            {
                const std::lock_guard lock(mutex);
                committed.push_back(Clock::now());
            }
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    WindowFollow out;
    auto last = Clock::now();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        out.longestStall =
            std::max(out.longestStall, std::chrono::duration<double>(now - last).count() - 0.005);
        last = now;
        const int shown = grid->model()->rowCount() - before;
        const std::lock_guard lock(mutex);
        for (; out.shown < shown && out.shown < static_cast<int>(committed.size()); ++out.shown) {
            out.longestArrival = std::max(
                out.longestArrival,
                std::chrono::duration<double>(now - committed[static_cast<std::size_t>(out.shown)])
                    .count());
        }
    });
    tick.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    done = true;
    writer.join();
    out.written = static_cast<int>(committed.size());
    if (!window.follower()->following())
        throw std::runtime_error("following stopped while it was measured");
    // The log as it was: the next link's search counts its rows, and a cached
    // log must not grow by a minute's entries each run.
    firebird::Attachment::attach(testsupport::adminConnection(writerDatabase))
        .executeImmediate("DELETE FROM LOG WHERE USUARIO = 'FOLLOW' AND TABELA = 'BENCH'");
    return out;
}

void measureLink(std::size_t n, const std::string& dir, int roundTripMs, const std::string& sql,
                 int followSeconds) {
    std::optional<DelayProxy> proxy;
    const std::string trace = "/tmp/tracora-bench-trace-" + std::to_string(::getpid());
    if (roundTripMs > 0)
        proxy.emplace(roundTripMs, trace);
    const std::string host = proxy ? "localhost/" + std::to_string(proxy->port()) : "localhost";
    const std::string engine = roundTripMs > 0 ? std::to_string(roundTripMs) + " ms" : "loopback";
    const std::string database = host + ":" + dir + "/SYSTEM.DAT";

    const firebird::ConnectionParams params = testsupport::adminConnection(database);
    double bare = 0;
    double bareCpu = 0;
    PeersCpu barePeersCpu;
    // Each blob costs about three round trips: a sample sized to take ~30 s.
    std::size_t sample = std::min<std::size_t>(n, roundTripMs == 0 ? 10000 : 10000 / roundTripMs);
    double blobRate = 0;
    {
        firebird::Attachment db = firebird::Attachment::attach(params);
        bench::bareFetch(db, sql, bench::Blobs::NotRead);  // warms the server's cache
        bench::Fetched fetched;
        if (windowOnly)
            bare = seconds([&] { fetched = bench::bareFetch(db, sql, bench::Blobs::NotRead); });
        else
            bare = best([&] { fetched = bench::bareFetch(db, sql, bench::Blobs::NotRead); });
        const double cpuBefore = cpuSeconds();
        const PeersCpu peersBefore = PeersCpu::now();
        bench::bareFetch(db, sql, bench::Blobs::NotRead);
        bareCpu = cpuSeconds() - cpuBefore;
        barePeersCpu = PeersCpu::now().since(peersBefore);
        if (fetched.rows != n)
            throw std::runtime_error("the search found " + std::to_string(fetched.rows) + " rows");
        if (windowOnly)
            sample = std::min<std::size_t>(sample, 100);
        const double blobs =
            seconds([&] { bench::bareFetch(db, firstRows(sql, sample), bench::Blobs::EveryOne); });
        blobRate = static_cast<double>(sample) / blobs;
    }
    const std::string bareName = "bare fetch, blobs not read (the limit)";
    print(n, engine, {bareName, fmtSeconds(bare), "", "", 0, Goal::None, 0, true});
    print(n, engine,
          {"  its processor time, every process's: its own " + fmtSeconds(bareCpu) + ", server " +
               fmtSeconds(barePeersCpu.server) + ", proxy " + fmtSeconds(barePeersCpu.proxy),
           fmtSeconds(bareCpu + barePeersCpu.total()), "", "", 0, Goal::None, 0, true});
    const std::string sampled =
        sample < n ? " (" + sizeLabel(sample) + " read, " + fmtRate(blobRate) + ")" : "";
    const double blobAll = static_cast<double>(n) / blobRate;
    print(n, engine,
          {"bare fetch, every blob read" + sampled, fmtExtrapolated(blobRate, n), bareName,
           fmtSeconds(bare), blobAll / bare, Goal::None, 0, true});

    if (!windowOnly) {
        const std::string script = "/tmp/tracora-bench-link.sql";
        std::ofstream(script) << firstRows(sql, sample) << ";\n";
        const double isql = seconds([&] {
            if (runProcess({"isql-fb", "-user", testsupport::kAdminUser, "-password",
                            testsupport::kAdminPassword, "-i", script, database},
                           "/dev/null") != 0)
                throw std::runtime_error("isql-fb failed");
        });
        const double rate = static_cast<double>(sample) / isql;
        const std::string isqlSampled =
            sample < n ? " (" + sizeLabel(sample) + " read, " + fmtRate(rate) + ")" : "";
        print(n, engine,
              {"peer: isql-fb > /dev/null" + isqlSampled, fmtExtrapolated(rate, n), bareName,
               fmtSeconds(bare), static_cast<double>(n) / rate / bare, Goal::None, 0, true});
    }

    // The viewer's search through the data module, with its settings
    // naming the link.
    const std::string linkDir = dir + "/link-" + std::to_string(roundTripMs);
    std::filesystem::create_directories(linkDir);
    std::ofstream(linkDir + "/system.ini")
        << "[SYSTEM]\r\nServidor=" << host << "\r\nCaminho=" << dir << "/\r\n";
    os::setExecutableDirectoryForTesting(linkDir + "/");
    std::unique_ptr<TdmLog> module(TdmLog::Create());
    if (!module->BDLog.connected())
        throw std::runtime_error("the data module did not connect to " + database);
    module->sqlPesq.setCommandText(sql);
    module->cdsPesq.close();
    long rssBefore = statusKb("VmRSS:");
    resetPeak();
    long rssPeak = 0;
    double held = 0;
    double rowBytes = 0;
    if (!windowOnly) {
        module->dspPesq.open(module->cdsPesq);
        rssPeak = statusKb("VmHWM:");
        if (module->cdsPesq.recordCount() != n)
            throw std::runtime_error("the search did not bring every row");
        held = static_cast<double>(module->cdsPesq.bytesHeld());
        rowBytes = static_cast<double>(module->cdsPesq.rowBytes());
        const double search = best([&] {
            module->cdsPesq.close();
            module->dspPesq.open(module->cdsPesq);
        });
        print(n, engine,
              {"search (cdsPesq), texts whole", fmtSeconds(search), bareName, fmtSeconds(bare),
               search / bare, Goal::AtMost, 1.25, roundTripMs > 0});
        // The plan of a loopback link: short texts inline, longer ones as blobs.
        module->dspPesq.setRoundTrip(std::chrono::microseconds{0});
        const double before = best([&] {
            module->cdsPesq.close();
            module->dspPesq.open(module->cdsPesq);
        });
        module->dspPesq.setRoundTrip(std::nullopt);
        print(n, engine,
              {"  search with long texts read as blobs (before)", fmtSeconds(before), bareName,
               fmtSeconds(bare), before / bare, Goal::None, 0, true});
    }
    // Where the window's time goes: the rows' own statement in a bare loop,
    // and the provider's fetch of the rows with no window.
    {
        firebird::Attachment db = firebird::Attachment::attach(params);
        firebird::Transaction tr = firebird::Transaction::start(db);
        const auto columns = firebird::Statement::prepare(db, tr, sql).columns();
        // As the provider plans it for this link: by place, the statement itself.
        const dataset::FetchPlan plan = dataset::chooseFetchPlan(
            std::chrono::microseconds(roundTripMs == 0 ? 100 : roundTripMs * 1000), sql, columns,
            dataset::Provider::kDefaultInlineLimit,
            dataset::readTableKeys(db, tr, "LOG").primaryKey);
        tr.commit();
        if (plan.packed) {
            const bool byPlace = plan.packed->keys == dataset::PackedTextKeys::Places;
            const double cpuBefore = cpuSeconds();
            const double rowsBare =
                seconds([&] { bench::bareFetch(db, plan.packed->rows, bench::Blobs::NotRead); });
            const double rowsBareCpu = cpuSeconds() - cpuBefore;
            print(n, engine,
                  {std::string("  the rows' statement") +
                       (byPlace ? " (texts by place: the search's own)" : "") +
                       ", bare loop (cpu " + fmtSeconds(rowsBareCpu) + ")",
                   fmtSeconds(rowsBare), bareName, fmtSeconds(bare), rowsBare / bare, Goal::None, 0,
                   true});
        }
        db.detach();
        module->cdsPesq.close();
        module->dspPesq.setTextsAfterRows(true);
        module->dspPesq.setWaiting([](std::size_t) {}, std::chrono::milliseconds(20));
        const double cpuBefore = cpuSeconds();
        const double rows = seconds([&] { module->dspPesq.open(module->cdsPesq); });
        const double rowsCpu = cpuSeconds() - cpuBefore;
        module->dspPesq.setWaiting(nullptr);
        module->dspPesq.endTexts();
        module->cdsPesq.close();
        module->dspPesq.setTextsAfterRows(false);
        print(n, engine,
              {"  the rows through the provider, no window (cpu " + fmtSeconds(rowsCpu) + ")",
               fmtSeconds(rows), bareName, fmtSeconds(bare), rows / bare, Goal::None, 0, true});
    }
    if (windowOnly) {
        // The window's first showing (its fonts and styles) is not the
        // search's memory, nor are the pages of a result already closed.
        {
            TfrmPrincipal_Log warm;
            prepareWindow(warm);
        }
        ::malloc_trim(0);
        rssBefore = statusKb("VmRSS:");
        resetPeak();
    }
    WindowSearch window;
    for (int i = 0; i < (windowOnly ? 1 : 2); ++i) {  // the better of two, as for the others
        const WindowSearch w = searchThroughWindow();
        if (static_cast<std::size_t>(w.rows) != n)
            throw std::runtime_error("the window's search did not show every row");
        if (i == 0 || w.whole < window.whole)
            window = w;
    }
    if (windowOnly) {
        rssPeak = statusKb("VmHWM:");
        held = static_cast<double>(dmLog->cdsPesq.bytesHeld());
        rowBytes = static_cast<double>(dmLog->cdsPesq.rowBytes());
        // The export of the whole result, once, as the viewer writes it.
        const std::string path = linkDir + "/Log.xml";
        const double exported = seconds([&] {
            if (auto error = exportXmlPacket(dmLog->cdsPesq, path))
                throw std::runtime_error("export failed: " + *error);
        });
        const auto size = static_cast<double>(std::filesystem::file_size(path));
        std::filesystem::remove(path);
        print(n, engine,
              {"XML export of the result (" + fmtBytes(size) + ")", fmtSeconds(exported), "", "", 0,
               Goal::None, 0, true});
    }
    print(n, engine,
          {"search through the main window", fmtSeconds(window.whole), bareName, fmtSeconds(bare),
           window.whole / bare, Goal::AtMost, 1.15, roundTripMs > 0});
    print(n, engine,
          {"  processor time until the rows are in: the window's thread",
           fmtSeconds(window.windowCpu), "every thread's", fmtSeconds(window.rowsCpu),
           window.windowCpu / window.rowsCpu, Goal::None, 0, true});
    print(n, engine,
          {"  every text in (second panel \"->\")", fmtSeconds(window.texts), bareName,
           fmtSeconds(bare), window.texts / bare, Goal::AtMost, 1.6, roundTripMs > 0});
    {
        // Every process of the search shares this machine's processors: the
        // texts cannot be in before all their work, spread over every one.
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        const PeersCpu& peers = window.peersCpu;
        const double floor = (window.cpu + peers.total()) / cores;
        print(n, engine,
              {"    at the least, every process's processor time over " + std::to_string(cores) +
                   " processors (viewer " + fmtSeconds(window.cpu) + ", server " +
                   fmtSeconds(peers.server) + ", proxy " + fmtSeconds(peers.proxy) + ")",
               fmtSeconds(floor), bareName, fmtSeconds(bare), floor / bare, Goal::None, 0, true});
    }
    {
        const double per = 100000.0 / static_cast<double>(n);
        print(n, engine,
              {"  the viewer's processor time per 100,000 (to every text)",
               fmtSeconds(window.cpu * per), "the bare loop's", fmtSeconds(bareCpu * per),
               window.cpu / bareCpu, Goal::AtMost, 1.5, roundTripMs == 2});
    }
    if (window.ahead >= 0) {
        const double limit = roundTripMs / 1000.0 + 0.020;
        print(n, engine,
              {"  the last row's text, read ahead of the others", fmtSeconds(window.ahead),
               "a round trip and 20 ms", fmtSeconds(limit), window.ahead / limit, Goal::AtMost, 1.0,
               true});
    }
    print(n, engine,
          {"  first rows in the grid after \"&Pesquisar\"", fmtSeconds(window.firstRows),
           "at once: 0.2 s", fmtSeconds(0.2), window.firstRows / 0.2,
           roundTripMs == 2 && n <= 100000 ? Goal::AtMost : Goal::None, 1.0, true});
    if (proxy) {
        printRequests(trace, window.pressed, window.firstRows);
        std::filesystem::remove(trace);
    }
    if (followSeconds > 0 && roundTripMs > 0) {
        const WindowFollow f =
            followThroughWindow("localhost:" + dir + "/SYSTEM.DAT", followSeconds);
        print(n, engine,
              {"following " + std::to_string(followSeconds) + " s: longest stall of the window",
               fmtSeconds(f.longestStall), "20 ms", fmtSeconds(0.020), f.longestStall / 0.020,
               Goal::AtMost, 1.0, roundTripMs == 20});
        print(n, engine,
              {"  longest from commit to the grid (" + std::to_string(f.shown) + " of " +
                   std::to_string(f.written) + " shown)",
               fmtSeconds(f.longestArrival), "2 s", fmtSeconds(2.0), f.longestArrival / 2.0,
               Goal::AtMost, 1.0, true});
    }
    print(n, engine,
          {"memory: bytesHeld", fmtBytes(held), "rowBytes", fmtBytes(rowBytes), held / rowBytes,
           Goal::AtMost, 1.5, true});
    const double rss = static_cast<double>(rssPeak - rssBefore) * 1024;
    print(n, engine,
          {"memory: peak RSS growth during the search", fmtBytes(rss), "rowBytes",
           fmtBytes(rowBytes), rss / rowBytes, Goal::AtMost, 1.5, true});
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t rows = 0;
    std::string tcpDir, embeddedDir;
    std::vector<int> links;
    bool linksOnly = false;
    int followSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--window-only") {
            windowOnly = true;
            continue;
        }
        if (a == "--header") {
            printHeader();
            return 0;
        }
        if (a == "--links-only") {
            linksOnly = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tracora_bench: %s needs a value\n", a.c_str());
            return 2;
        }
        if (a == "--follow")
            followSeconds = std::atoi(argv[++i]);
        else if (a == "--rows")
            rows = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--tcp")
            tcpDir = argv[++i];
        else if (a == "--embedded")
            embeddedDir = argv[++i];
        else if (a == "--links") {
            std::stringstream list(argv[++i]);
            for (std::string ms; std::getline(list, ms, ',');)
                links.push_back(std::atoi(ms.c_str()));
        }
    }
    if (rows == 0 || (tcpDir.empty() && embeddedDir.empty())) {
        std::fprintf(stderr, "usage: tracora_bench --rows N [--tcp DIR] [--embedded DIR]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    widgets::Application app(qtArgc, argv);
    // The command line the system's main module gives the viewer.
    app.setCommandLine({argv[0], kLaunchToken});
    app.setTitle(QStringLiteral("Tracora"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    widgets::setMessageInterceptor([](const widgets::MessageRequest& m) {
        std::fprintf(stderr, "tracora_bench: message: %s\n", qPrintable(m.text));
    });
    selfDirectory();
    try {
        const std::string sql = searchStatement();
        std::vector<Engine> engines;
        if (!tcpDir.empty()) {
            engines.push_back({"TCP", tcpDir, "localhost:" + tcpDir + "/SYSTEM.DAT",
                               "localhost:" + tcpDir + "/SYSTEM.DAT", true});
        }
        if (!embeddedDir.empty()) {
            engines.push_back({"embedded", embeddedDir, embeddedDir + "/SYSTEM.DAT",
                               embeddedDir + "/SYSTEM.DAT", false});
        }
        if (!linksOnly) {
            for (const Engine& e : engines)
                measure(rows, e, sql);
        }
        if (!links.empty() && !tcpDir.empty()) {
            measureLink(rows, tcpDir, 0, sql, 0);
            for (const int ms : links) {
                if (ms > 0)  // 0: loopback alone
                    measureLink(rows, tcpDir, ms, sql, followSeconds);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tracora_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
