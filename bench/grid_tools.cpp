// Speed of the grid's tools on a result of a million entries held in memory:
// sorting by each column, the timeline, the summary, copying every entry, and
// marking a text filter in a 10 MB text; and, for the tools that may take
// long, how long the window's thread was still while one ran as the window
// runs it, and whether a progress window was up. Prints figures; asserts
// nothing.
//
//   bench_grid_tools [entries]      (a million by default)

#include "Principal_Log/LikeMatch.h"
#include "Principal_Log/ResultSummary.h"
#include "Principal_Log/RowCopy.h"
#include "Principal_Log/SummaryWindow.h"
#include "Principal_Log/Timeline.h"
#include "dataset/ResultSet.h"
#include "dataset/SortOrder.h"
#include "widgets/BackgroundWork.h"
#include "widgets/ResultSetModel.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

namespace {

// Returns the shortest time, in milliseconds, of `runs` calls to `work`. Taking the minimum leaves
// out runs slowed by other load.
double milliseconds(const std::function<void()>& work, int runs = 3) {
    double best = 1e12;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
    }
    return best;
}

// Entries as the log holds them: in writing order over a year, some fifty
// users, the nine actions, a hundred tables, texts of about 200 bytes.
void fill(dataset::ResultSet& set, int entries, bool oneDay) {
    dataset::RowStore rows({{"ID", dataset::FieldType::Float, 0, true},
                            {"DATA", dataset::FieldType::Date, 0, false},
                            {"HORA", dataset::FieldType::Time, 0, false},
                            {"USUARIO", dataset::FieldType::String, 30, false},
                            {"ACAO", dataset::FieldType::String, 8, false},
                            {"TABELA", dataset::FieldType::String, 31, false},
                            {"LOG", dataset::FieldType::Memo, 0, false}});
    const char* actions[] = {"INCLUIU",  "ALTEROU",  "EXCLUIU", "ENTROU", "SAIU",
                             "IMPRIMIU", "EXPORTOU", "MSG",     "ERRO"};
    // The seeds are fixed (7 here, 1 for the sort baseline), so every run draws the same users,
    // actions, tables and times.
    std::mt19937 random(7);
    const firebird::CivilDate start{2014, 1, 1};
    const ISC_DATE day0 = firebird::iscDateFromCivil(start);
    std::string text;
    for (int i = 0; i < entries; ++i) {
        // Days spread evenly over 365 from 2014-01-01: entry i falls on day i*365/entries, so a
        // million entries give about 2740 a day, in rising ID order. `oneDay` puts every entry on
        // the first day, for the timeline by hours.
        const ISC_DATE day = oneDay ? day0 : day0 + static_cast<ISC_DATE>(i * 365LL / entries);
        // A random second of the day, split below into hours, minutes and seconds. For example,
        // 45296 becomes 12:34:56.
        const int second = static_cast<int>(random() % 86400);
        const std::string user = "USUARIO" + std::to_string(random() % 50);
        const std::string table = "TABELA_" + std::to_string(random() % 100);
        // Each text is its prefix plus 180 'x' characters, about 200 bytes in all.
        text = "Registro " + std::to_string(i) + " alterado: " + std::string(180, 'x');
        dataset::appendRow(rows,
                           {static_cast<double>(i + 1), firebird::civilFromIscDate(day),
                            dataset::TimeValue{second / 3600, second / 60 % 60, second % 60, 0},
                            std::string_view(user), std::string_view(actions[random() % 9]),
                            std::string_view(table), std::string_view(text)});
    }
    set.open(std::move(rows));
}

// Runs `work` as the window would, with a 5 ms timer on the window's thread:
// the longest the thread was still (the timer's lateness, the work's start
// and end included) and whether a progress window came up meanwhile.
struct Stillness {
    double longestMs = 0;
    double totalMs = 0;
    bool progressShown = false;
};
Stillness windowStillness(const std::function<void()>& work) {
    using Clock = std::chrono::steady_clock;
    Stillness out;
    // `last` is the moment the thread was last seen running. Each tick, and the final call after
    // `work`, measures the gap from it.
    auto last = Clock::now();
    const auto start = last;
    const auto lateness = [&] {
        const auto now = Clock::now();
        // The gap is the time since `last` minus the 5 ms interval. A tick on time gives about 0;
        // a call that blocks for 300 ms gives about 295.
        out.longestMs = std::max(
            out.longestMs, std::chrono::duration<double, std::milli>(now - last).count() - 5);
        last = now;
    };
    // The timer fires only while this thread runs its event loop. So a `work` that never processes
    // events shows up as a single gap, closed by the final `lateness` call.
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        lateness();
        // Records whether a modal progress dialog is up at a tick. This can only be seen if `work`
        // lets events run.
        if (qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()) != nullptr)
            out.progressShown = true;
    });
    tick.start();
    work();
    // Closes the last gap, so a `work` that never lets a tick run is still measured whole.
    lateness();
    out.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return out;
}

void printStillness(const char* what, const Stillness& s) {
    std::printf("%-34s %10.1f %10.1f %10s\n", what, s.totalMs, s.longestMs,
                s.progressShown ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless one is already set, so the benchmark needs no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
    dataset::ResultSet set;
    fill(set, entries, false);
    std::printf("%d entries in memory\n\n", entries);

    std::printf("%-34s %10s\n", "sort (best of 3)", "ms");
    // The baseline refills the keys inside the timed lambda. Every run therefore sorts unsorted
    // data, and the time includes generating the keys.
    std::vector<std::uint64_t> plain(static_cast<std::size_t>(entries));
    std::mt19937_64 random(1);
    const double baseline = milliseconds([&] {
        for (auto& v : plain)
            v = random();
        std::sort(plain.begin(), plain.end());
    });
    std::printf("%-34s %10.1f\n", "baseline: std::sort of 64-bit keys", baseline);
    for (const char* field : {"DATA", "HORA", "ACAO", "TABELA", "USUARIO"}) {
        for (const bool descending : {false, true}) {
            const double ms = milliseconds([&] {
                // Aborts if the order does not cover every row, so a wrong sort is never reported
                // as a time.
                const auto order = dataset::sortedRows(set, set.fieldIndex(field), descending);
                if (order.size() != static_cast<std::size_t>(entries))
                    std::abort();
            });
            std::printf("%-34s %10.1f\n",
                        (std::string(field) + (descending ? " descending" : " ascending")).c_str(),
                        ms);
        }
    }
    // The model shows five fields; column 4 is USUARIO, the fifth in this list.
    widgets::ResultSetModel model(set, {"DATA", "HORA", "ACAO", "TABELA", "USUARIO"});
    std::printf("%-34s %10.1f\n", "grid model, USUARIO (view order)",
                milliseconds([&] { model.sort(4, Qt::AscendingOrder); }));

    std::printf("\n%-34s %10s\n", "timeline (best of 5)", "ms");
    const int date = set.fieldIndex("DATA");
    const double pass = milliseconds(
        [&] {
            // The sum is summed and compared so that the pass over DATA has a result that is used.
            long long sum = 0;
            for (std::size_t r = 0; r < set.recordCount(); ++r)
                sum += set.rawDate(r, date);
            if (sum == 42)
                std::puts("");
        },
        5);
    std::printf("%-34s %10.1f\n", "baseline: one pass reading DATA", pass);
    std::size_t periods = 0;
    std::printf("%-34s %10.1f\n", "days over a year",
                milliseconds([&] { periods = makeTimeline(set).periods.size(); }, 5));
    std::printf("%-34s %10zu\n", "  periods", periods);
    {
        dataset::ResultSet day;
        // A second set with every entry on one day, for the timeline by hours. It is freed at the
        // end of this block, before the summary runs.
        fill(day, entries, true);
        std::printf("%-34s %10.1f\n", "hours of one day",
                    milliseconds([&] { periods = makeTimeline(day).periods.size(); }, 5));
        std::printf("%-34s %10zu\n", "  periods", periods);
    }

    std::printf("\n%-34s %10s\n", "summary (best of 3)", "ms");
    std::size_t counted = 0;
    std::printf("%-34s %10.1f\n", "summary computed",
                milliseconds([&] { counted = makeSummary(set, false).entries; }));
    // The summary must count every entry, or the benchmark aborts.
    if (counted != set.recordCount())
        std::abort();
    std::size_t reversals = 0;
    // Passing `true` makes the summary also find gaps and times that run backwards. Their count is
    // printed below.
    std::printf("%-34s %10.1f\n", "  and gaps, times backwards",
                milliseconds([&] { reversals = makeSummary(set, true).reversals.size(); }));
    std::printf("%-34s %10zu\n", "  times backwards", reversals);
    // Each run builds the window, shows it and processes events once, then destroys it.
    std::printf("%-34s %10.1f\n", "summary opened", milliseconds([&] {
                    SummaryWindow window(set);
                    window.show();
                    QApplication::processEvents();
                }));

    std::printf("\n%-34s %10s %10s %10s\n", "as the window runs them", "ms", "still ms",
                "progress");
    // The same model is sorted again, now descending, with the stillness timer running. It was
    // last sorted ascending, so the order changes.
    printStillness("sort, USUARIO descending",
                   windowStillness([&] { model.sort(4, Qt::DescendingOrder); }));
    printStillness("timeline, days", windowStillness([&] {
                       Timeline t;
                       // Runs `makeTimeline` through `readInBackground`, as the window does. The
                       // progress column shows whether its progress dialog appeared.
                       widgets::readInBackground(set, QStringLiteral("Linha do tempo"),
                                                 QStringLiteral("%1"),
                                                 [&] { t = makeTimeline(set); });
                   }));
    printStillness("summary opened", windowStillness([&] {
                       SummaryWindow window(set);
                       window.show();
                       QApplication::processEvents();
                   }));

    // The text and the HTML of every entry take some 2.4 GB a million: above
    // two million, only the first million is copied.
    const std::size_t copiedEntries =
        set.recordCount() > 2000000 ? std::size_t{1000000} : set.recordCount();
    std::printf("\n%-34s %10s\n",
                copiedEntries == set.recordCount() ? "copy of every entry (one run)"
                                                   : "copy of the first 1,000,000 (one run)",
                "ms");
    // `chars`, the combined size of the copy's text and HTML, is printed to show the work was done
    // in full.
    qsizetype chars = 0;
    // The copy is timed once rather than as a best of several.
    const double copied = milliseconds(
        [&] {
            RowCopy copy(set);
            for (std::size_t r = 0; r < copiedEntries; ++r)
                copy.add(r);
            chars = copy.text().size() + copy.html().size();
        },
        1);
    std::printf("%-34s %10.1f\n", "text and HTML", copied);
    // Scales the time to one 50,000-entry step. For example, 1,000,000 entries copied in 4000 ms
    // give 200 ms.
    std::printf("%-34s %10.1f\n", "  per 50,000 entries (one step)",
                copied * 50000 / static_cast<double>(copiedEntries));
    std::printf("%-34s %10lld\n", "  characters", static_cast<long long>(chars));

    std::printf("\n%-34s %10s\n", "marking in a 10 MB text (best of 3)", "ms");
    std::string big;
    // Builds lines with padding of 0 to 299 'x' characters, repeating, until the text reaches 10
    // MiB. Each line holds the accented word as single bytes.
    for (int line = 0; big.size() < 10 * 1024 * 1024; ++line)
        big += "linha " + std::to_string(line) + ": a\xE7\xE3o " + std::string(line % 300, 'x') +
               "\r\n";
    const std::size_t middle = big.size() / 2;
    for (const char* filter : {"a\xE7\xE3o", "linha 1%x", "_x_x_x_x_y"}) {
        const LikeMatch m(filter);
        // The first filter is single-byte, so its printed name is given in UTF-8 instead; it is
        // chosen by the filter's second byte.
        const std::string shownName = filter[1] == '\xE7' ? "a\u00e7\u00e3o" : filter;
        std::size_t found = 0;
        const double shown = milliseconds([&] {
            // A page shown in the middle, with the margin the memo scans.
            found =
                m.find(big, middle - 70 * 1024, middle + 4096, middle + 4096 + 70 * 1024).size();
        });
        // The whole text is timed as well, for comparison with the shown page.
        const double whole = milliseconds([&] { m.find(big); });
        std::printf("%-34s %10.2f  (%zu stretches; whole text, budgeted: %.1f ms)\n",
                    (std::string("shown page, \"") + shownName + "\"").c_str(), shown, found,
                    whole);
    }

    // A new search first closes the result: its memory goes back to the system.
    std::printf("\n%-34s %10s %10s %10s\n", "as the window runs it", "ms", "still ms",
                "progress");
    // Closing is timed with the stillness timer, like the window's tools.
    printStillness("closing the result", windowStillness([&] { set.close(); }));
    return 0;
}
