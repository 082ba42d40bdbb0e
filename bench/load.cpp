// Many operators on one log while the applications write to it. Operator
// processes search in a loop through the data module (the statement builder,
// sqlPesq, dspPesq and cdsPesq, as the main window runs them, without a
// window); writer processes insert through the log's insert form at a set
// rate. Afterwards the log and every search are checked against what the
// writers committed, and one table is printed. Asserts nothing about time.
//
//   tracora_load run --dir DIR [--minutes M] [--seconds S] [--operators 8] [--writers 4]
//                    [--rate 200] [--alone-seconds 20] [--day-searches N]
//
// DIR holds the log's SYSTEM.DAT and a system.ini that names it over TCP. The
// operator and writer processes are this program started again by `run`; the
// checks are LoadChecks.h's.

#include "LoadChecks.h"
#include "LogWriter.h"
#include "Process.h"
#include "SyntheticLog.h"
#include "TestServer.h"

#include "Dados_Log/Dados_Log.h"
#include "Principal_Log/Pesquisa.h"
#include "firebird/Attachment.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "os/Os.h"
#include "text/Windows1252.h"
#include "widgets/Application.h"
#include "widgets/MessageBox.h"

#include <time.h>
#include <unistd.h>

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using load::Ns;

// One clock for every process of the run: CLOCK_MONOTONIC is system-wide.
Ns now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, 3 s and 5 ns give 3000000005.
    return Ns{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void sleepUntil(Ns when) {
    // The deadline is absolute, on the same clock as `now()`. The loop retries on any nonzero
    // return, such as an interrupting signal, so the wait is not cut short; a time already past
    // returns at once.
    const timespec t{static_cast<time_t>(when / 1000000000), static_cast<long>(when % 1000000000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

// Returns the resident size in kB from the VmRSS line of /proc/self/status, or 0 when that line is
// absent. `atol` skips the spaces after the colon and stops at " kB".
long rssKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

struct Options {
    std::map<std::string, std::string> values;
    std::string get(const std::string& key, const std::string& fallback = {}) const {
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    // A missing key gives `fallback`; a present value that is not a number gives 0 from `atoll`.
    long long number(const std::string& key, long long fallback) const {
        const auto it = values.find(key);
        return it == values.end() ? fallback : std::atoll(it->second.c_str());
    }
};

// Every argument from `from` on must be a "--key value" pair. A word without "--", or a key with
// no value after it, throws. A repeated key keeps its last value.
Options parse(int argc, char** argv, int from) {
    Options o;
    for (int i = from; i < argc; ++i) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc)
            throw std::runtime_error("bad argument: " + key);
        o.values[key.substr(2)] = argv[++i];
    }
    return o;
}

// --- the filters ---------------------------------------------------------------

// The eight texts of the window's fields, one filter a line, tab-separated.
using Filter = FiltrosPesquisa;

// `filterFrom` reads the eight fields back in this same order, so the two must change together. No
// field may hold a tab or a newline.
std::string filterLine(const Filter& f) {
    QStringList fields{f.data1, f.data2, f.hora1, f.hora2, f.acao, f.usuario, f.tabela, f.conteudo};
    return fields.join(u'\t').toStdString();
}

Filter filterFrom(const std::string& line) {
    const QStringList p = QString::fromStdString(line).split(u'\t');
    // Exactly eight fields are required. Empty fields still count, so blank filters come back as
    // they were written.
    if (p.size() != 8)
        throw std::runtime_error("bad filter line: " + line);
    return {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
}

std::vector<Filter> readFilters(const std::string& path) {
    std::vector<Filter> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(filterFrom(line));
    return out;
}

// Builds the SQL as the main window would. A refused filter throws, which ends the process.
std::string statementOf(const Filter& f) {
    const PesquisaMontada p = montaPesquisa(f);
    if (!p.ok())
        throw std::runtime_error("a filter was refused: " + p.message.toStdString());
    return p.statement;
}

// --- an operator ---------------------------------------------------------------

// Searches until the deadline or the number of searches, one line of results a
// search: S filter start duration rows ordered lowCount lowHash rssKb bytes ranges...
// where low* are the IDs up to --static-max and the ranges the IDs above it.
int runOperator(const Options& o, int& argc, char** argv) {
    widgets::Application app(argc, argv);
    app.setTitle(QStringLiteral("Tracora"));
    std::ofstream out(o.get("out"));
    int messages = 0;
    // Any message the code would show is written as an E line and counted instead. Any such
    // message makes the operator exit with 1.
    widgets::setMessageInterceptor([&](const widgets::MessageRequest& m) {
        ++messages;
        out << "E -1 0 0 message: " << m.text.simplified().toStdString() << "\n" << std::flush;
    });
    const std::vector<Filter> filters = readFilters(o.get("filters"));
    const double staticMax = std::atof(o.get("static-max").c_str());
    // `start-at` defaults to now, so an operator started alone begins at once. `endAt` uses
    // `--seconds`, which is 0 when absent.
    const Ns startAt = o.number("start-at", now());
    const Ns endAt = startAt + o.number("seconds", 0) * 1000000000;
    const long long searches = o.number("searches", 0);
    // Each operator gets its own seed (`runPhase` passes k+1), so each draws its own repeatable
    // sequence of filters.
    std::mt19937_64 random(static_cast<std::uint64_t>(o.number("seed", 1)));

    os::setExecutableDirectoryForTesting(o.get("dir") + "/");
    std::unique_ptr<TdmLog> module(TdmLog::Create());
    if (!module->BDLog.connected()) {
        out << "E -1 0 0 the data module did not connect\n";
        return 1;
    }
    // As the window does: the fetch on a thread of its own, the caller waiting.
    module->dspPesq.setWaiting([](std::size_t) {});
    // The first R line is the RSS before any search; `readOperator` takes the first R line as the
    // start and a later one as the end.
    out << "R " << rssKb() << "\n" << std::flush;
    sleepUntil(startAt);

    // With `--searches`, the count ends the loop; otherwise the deadline does. A search starts
    // only before `endAt`, so the last one may end after it.
    for (long long done = 0; searches > 0 ? done < searches : now() < endAt; ++done) {
        const auto f = static_cast<std::size_t>(random() % filters.size());
        const std::string sql = statementOf(filters[f]);
        // The previous result is closed before the new statement is set.
        module->cdsPesq.close();
        module->sqlPesq.setCommandText(sql);
        const Ns start = now();
        try {
            // Connects again in case an earlier failure closed BDLog. On any exception, an E line
            // records the filter, start, duration and message, the connection is closed, and the
            // loop goes on.
            module->BDLog.setConnected(true);
            module->dspPesq.open(module->cdsPesq);
        } catch (const std::exception& e) {
            out << "E " << f << " " << start << " " << now() - start << " "
                << QString::fromUtf8(e.what()).simplified().toStdString() << "\n"
                << std::flush;
            module->BDLog.close();
            continue;
        }
        const Ns took = now() - start;
        const auto& rows = module->cdsPesq;
        const int id = rows.fieldIndex("ID");
        load::RowSummer summer(staticMax);
        // Stops adding at the first ID that does not rise, since the summary says nothing after
        // it. A result without an ID field writes ordered as 0.
        for (std::size_t r = 0; id >= 0 && summer.ordered() && r < rows.recordCount(); ++r)
            summer.add(rows.floatValue(r, id));
        const load::RowSummary& seen = summer.summary();
        std::ostringstream ranges;
        for (const auto& [first, last] : seen.ranges)
            ranges << " " << first << "-" << last;
        // `readOperator` reads the fields of this line back in this exact order.
        out << "S " << f << " " << start << " " << took << " " << rows.recordCount() << " "
            << (id >= 0 && seen.ordered ? 1 : 0) << " " << seen.lowCount << " " << seen.lowHash
            << " " << rssKb() << " " << rows.bytesHeld() << ranges.str() << "\n"
            << std::flush;
    }
    module->cdsPesq.close();
    out << "R " << rssKb() << "\n";
    module.reset();
    return messages == 0 ? 0 : 1;
}

// --- a writer ------------------------------------------------------------------

// Writes at the rate until the deadline, each entry committed on its own and
// marked at the end of its text; one line an entry: W seq start committed.
int runWriter(const Options& o) {
    os::setExecutableDirectoryForTesting(o.get("dir") + "/");
    std::ofstream out(o.get("out"));
    const std::string tag = o.get("tag");
    const double rate = std::atof(o.get("rate", "50").c_str());
    const Ns startAt = o.number("start-at", now());
    const Ns endAt = startAt + o.number("seconds", 10) * 1000000000;
    // The expected number of entries; for example, 50 a second for 10 s gives 500. The synthetic
    // log is made one larger than that.
    const auto count = static_cast<std::size_t>(rate * static_cast<double>(endAt - startAt) / 1e9);
    logwriter::SyntheticLog log(static_cast<std::uint64_t>(o.number("seed", 1)), count + 1);
    std::unique_ptr<logwriter::LogWriter> writer;
    sleepUntil(startAt);
    for (std::size_t i = 0;; ++i) {
        // Entry i is due at startAt + i/rate seconds; at a rate of 50 that is every 20 ms. A late
        // write does not shift later due times, so the schedule catches up. The loop ends at the
        // first due time at or after `endAt`.
        const Ns due = startAt + static_cast<Ns>(static_cast<double>(i) * 1e9 / rate);
        if (due >= endAt)
            break;
        sleepUntil(due);
        logwriter::LogEntry e = log.next().entry;
        // Marks the end of the text with the tag and i; `markIn` reads them back from the log.
        e.log += load::markOf(tag, static_cast<long>(i));
        const Ns start = now();
        // The writer connects on first use and is dropped after any error, so the next entry
        // connects again. A failed entry writes an E line and is not counted as written.
        try {
            if (!writer)
                writer = std::make_unique<logwriter::LogWriter>(logwriter::logConnection(), 1);
            writer->write(e);
            out << "W " << i << " " << start << " " << now() << "\n";
        } catch (const std::exception& ex) {
            out << "E " << i << " " << start << " "
                << QString::fromUtf8(ex.what()).simplified().toStdString() << "\n";
            writer.reset();
        }
    }
    return 0;
}

// --- the run -------------------------------------------------------------------

std::string selfPath() {
    // `readlink` adds no terminating null, so only the returned length is used. Operators and
    // writers are started from this same path.
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this program");
    return std::string(buffer, static_cast<std::size_t>(n));
}

using load::Written;

struct WriterRun {
    std::vector<Written> entries;
    std::vector<std::string> errors;
    double seconds = 0;
};

struct Search {
    std::size_t filter = 0;
    Ns start = 0;
    Ns took = 0;
    std::size_t rows = 0;
    load::RowSummary seen;
    long rss = 0;
    std::size_t bytes = 0;
};

struct OperatorRun {
    long rssStart = 0, rssEnd = 0;
    std::vector<Search> searches;
    std::vector<std::string> errors;
};

// Reads back `runOperator`'s lines. The first R line sets `rssStart` (0 counts as unset) and a
// later one sets `rssEnd`. S lines become `Search` records. Every other line, E lines included,
// becomes an error.
OperatorRun readOperator(const std::string& path) {
    OperatorRun run;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "R") {
            (run.rssStart == 0 ? run.rssStart : run.rssEnd) = [&] {
                long v = 0;
                s >> v;
                return v;
            }();
        } else if (kind == "S") {
            Search x;
            int ordered = 0;
            s >> x.filter >> x.start >> x.took >> x.rows >> ordered >> x.seen.lowCount >>
                x.seen.lowHash >> x.rss >> x.bytes;
            x.seen.ordered = ordered == 1;
            for (std::string r; s >> r;) {
                const auto dash = r.find('-');
                // Each range was written as first-last and is split at the dash.
                x.seen.ranges.emplace_back(std::atoll(r.c_str()), std::atoll(r.c_str() + dash + 1));
            }
            run.searches.push_back(std::move(x));
        } else {
            run.errors.push_back(line);
        }
    }
    return run;
}

// Each W line becomes a `Written` carrying this writer's tag. Other lines become errors prefixed
// with the tag.
void readWriter(const std::string& path, const std::string& tag, WriterRun& run) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "W") {
            Written w;
            w.tag = tag;
            s >> w.seq >> w.start >> w.committed;
            run.entries.push_back(w);
        } else {
            run.errors.push_back(tag + ": " + line);
        }
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Rounds to the nearest rank. With 10 values, p 0.5 gives index 5 (4.5 + 0.5) and p 0.95 gives
    // index 9 (8.55 + 0.5 = 9.05). An empty list returns 0.
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

std::string fmt(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

// The direct view of the log, over the client library, for the checks.
class Log {
  public:
    explicit Log(const std::string& database) : db_(testsupport::attachAsAdmin(database)) {}
    // Runs `sql` in its own transaction, calls `row` for each fetched row, and commits after the
    // statement's block ends.
    template <typename Row>
    void query(const std::string& sql, Row row) {
        firebird::Transaction tr = firebird::Transaction::start(db_);
        {
            firebird::Statement st = firebird::Statement::prepare(db_, tr, sql);
            st.execute();
            while (st.fetch())
                row(st);
        }
        tr.commit();
    }
    // Returns 0 for an empty log, where MAX is null.
    double maxId() {
        double id = 0;
        query("SELECT MAX(ID) FROM LOG", [&](firebird::Statement& st) {
            if (!st.isNull(0))
                id = st.doubleValue(0);
        });
        return id;
    }
    std::vector<std::string> texts(const std::string& sql) {
        std::vector<std::string> out;
        query(sql, [&](firebird::Statement& st) {
            if (!st.isNull(0))
                out.emplace_back(st.textValue(0));
        });
        return out;
    }
    // The entries above `id`, with the writers' marks in their texts.
    std::vector<load::Logged> entriesAbove(double id) {
        std::vector<load::Logged> out;
        // `%.17g` prints the double with enough digits to read back as the same value. An entry
        // without a mark keeps an empty tag and seq -1, so `checkEachEntryOnce` counts it as a
        // stranger.
        query("SELECT ID, LOG FROM LOG WHERE ID > " + fmt("%.17g", id) + " ORDER BY ID",
              [&](firebird::Statement& st) {
                  std::string text;
                  st.readBlob(1, text);
                  load::Logged entry;
                  entry.id = st.doubleValue(0);
                  if (const auto mark = load::markIn(text)) {
                      entry.tag = mark->first;
                      entry.seq = mark->second;
                  }
                  out.push_back(std::move(entry));
              });
        return out;
    }
    // What each filter matches now, summed up as the operators sum their searches up.
    std::vector<load::RowSummary> matching(const std::vector<Filter>& filters, double staticMax) {
        std::vector<load::RowSummary> out;
        for (const Filter& f : filters) {
            std::string sql = statementOf(f);
            // Replaces the first eight characters, so the built statement must start with exactly
            // "SELECT *". RowSummer needs the rows in ascending ID, in the statement's own order.
            sql.replace(0, std::strlen("SELECT *"), "SELECT ID");
            load::RowSummer summer(staticMax);
            query(sql, [&](firebird::Statement& st) { summer.add(st.doubleValue(0)); });
            out.push_back(summer.summary());
        }
        return out;
    }

  private:
    firebird::Attachment db_;
};

// Makes twelve filters from the log's own users, tables and actions: single fields, pairs, dates
// counted back from today, a time range and a content text. It needs at least three users, two
// tables and one action.
std::vector<Filter> makeFilters(Log& log) {
    const auto users = log.texts("SELECT USUARIO FROM USERS ORDER BY USUARIO");
    const auto tables = log.texts("SELECT TABELA FROM TABLES ORDER BY TABELA");
    const auto actions = log.texts("SELECT DISTINCT ACAO FROM LOG");
    if (users.size() < 3 || tables.size() < 2 || actions.empty())
        throw std::runtime_error("the log is too small for the filters: fill it first");
    // The lists show the stored bytes decoded; the operator picks from them.
    auto shown = [](const std::string& bytes) { return text::fromWindows1252(bytes); };
    // These masks are what empty date and time fields hold; `none` starts every filter from them.
    const QString blankDate = QStringLiteral("  /  /    "), blankTime = QStringLiteral("  :  ");
    // Returns the date `back` days before today, as dd/MM/yyyy.
    auto day = [](int back) {
        return QDate::currentDate().addDays(-back).toString(QStringLiteral("dd/MM/yyyy"));
    };
    Filter none{blankDate, blankDate, blankTime, blankTime, {}, {}, {}, {}};
    std::vector<Filter> out;
    auto add = [&](auto change) {
        Filter f = none;
        change(f);
        out.push_back(f);
    };
    add([&](Filter& f) { f.usuario = shown(users[0]); });
    add([&](Filter& f) {
        f.usuario = shown(users[1]);
        f.acao = shown(actions[0]);
    });
    add([&](Filter& f) { f.acao = QStringLiteral("ENTROU"); });
    add([&](Filter& f) { f.tabela = shown(tables[0]); });
    add([&](Filter& f) {
        f.tabela = shown(tables[1]);
        f.acao = shown(actions.back());
    });
    add([&](Filter& f) { f.data1 = day(0); });
    // A single day: both ends are the date three days ago.
    add([&](Filter& f) {
        f.data1 = day(3);
        f.data2 = day(3);
    });
    add([&](Filter& f) {
        f.data1 = day(10);
        f.data2 = day(4);
    });
    add([&](Filter& f) {
        f.data1 = day(40);
        f.data2 = day(20);
    });
    add([&](Filter& f) {
        f.hora1 = QStringLiteral("12:00");
        f.hora2 = QStringLiteral("12:30");
    });
    add([&](Filter& f) {
        f.data1 = day(30);
        f.hora1 = QStringLiteral("18:00");
    });
    add([&](Filter& f) {
        f.usuario = shown(users[2]);
        f.conteudo = QStringLiteral("Situação");
    });
    return out;
}

struct Phase {
    std::vector<std::string> writerTags;
    WriterRun writers;
    std::vector<OperatorRun> operators;
};

// How long after its end a phase's processes may take to end; then they are killed.
constexpr Ns kOverrun = 120 * 1000000000LL;

Phase runPhase(const Options& o, const std::string& work, const std::string& tagPrefix,
               int operators, int writers, long long seconds, long long searches,
               double staticMax) {
    const std::string self = selfPath();
    const std::string dir = o.get("dir");
    const double rate = std::atof(o.get("rate", "200").c_str());
    // Time for every process to connect before the start.
    const Ns startAt = now() + 5000000000LL;
    std::vector<std::pair<std::string, testsupport::Process>> processes;
    auto start = [&](const std::string& name, std::vector<std::string> args) {
        processes.emplace_back(name, testsupport::Process({.args = std::move(args),
                                                           .err = work + "/" + name + ".err",
                                                           .endsWithStarter = true}));
    };
    Phase phase;
    for (int w = 0; w < writers; ++w) {
        const std::string tag = tagPrefix + std::to_string(w + 1);
        phase.writerTags.push_back(tag);
        // The total rate is split among the writers, so 200 over 4 gives 50 each. Writer seeds of
        // 100+w differ from the operators' k+1.
        start(tag,
              {self, "writer", "--dir", dir, "--tag", tag, "--rate", std::to_string(rate / writers),
               "--seconds", std::to_string(seconds), "--start-at", std::to_string(startAt),
               "--seed", std::to_string(100 + w), "--out", work + "/" + tag + ".txt"});
    }
    for (int k = 0; k < operators; ++k) {
        const std::string name = tagPrefix + "op" + std::to_string(k + 1);
        std::vector<std::string> args{
            self,           "operator",
            "--dir",        dir,
            "--filters",    work + "/filters.txt",
            "--static-max", std::to_string(static_cast<long long>(staticMax)),
            "--start-at",   std::to_string(startAt),
            "--seed",       std::to_string(k + 1),
            "--out",        work + "/" + name + ".txt"};
        if (searches > 0) {
            args.insert(args.end(), {"--searches", std::to_string(searches)});
        } else {
            args.insert(args.end(), {"--seconds", std::to_string(seconds)});
        }
        start(name, std::move(args));
    }
    // A phase of a number of searches has no end to wait for.
    const std::optional<Ns> deadline =
        searches > 0 ? std::nullopt : std::optional<Ns>(startAt + seconds * 1000000000 + kOverrun);
    int failed = 0;
    for (auto& [name, process] : processes) {
        const std::optional<int> code = deadline
                                            ? process.waitFor(std::chrono::milliseconds(
                                                  std::max<Ns>(0, (*deadline - now()) / 1000000)))
                                            : std::optional<int>(process.wait());
        // With no exit code by the deadline, the process is killed and reported. An empty optional
        // also compares unequal to 0, so a killed process counts as failed too.
        if (!code) {
            process.stop(SIGKILL);
            phase.writers.errors.push_back(name + " had not ended " +
                                           std::to_string(kOverrun / 1000000000) +
                                           " s after the phase: killed");
        }
        failed += code != 0 ? 1 : 0;
    }
    // The planned length is used, not the measured one.
    phase.writers.seconds = static_cast<double>(seconds);
    for (const std::string& tag : phase.writerTags)
        readWriter(work + "/" + tag + ".txt", tag, phase.writers);
    for (int k = 0; k < operators; ++k)
        phase.operators.push_back(
            readOperator(work + "/" + tagPrefix + "op" + std::to_string(k + 1) + ".txt"));
    if (failed > 0)
        phase.writers.errors.push_back(std::to_string(failed) + " process(es) ended with an error" +
                                       " (their .err files in " + work + ")");
    return phase;
}

struct Checked {
    std::vector<std::string> problems;
    std::size_t entries = 0;
    std::size_t searches = 0;
};

// Every entry written is in the log once, its ID in commit order, and every
// search is complete.
Checked check(Log& log, double firstId, double staticMax, const std::vector<Filter>& filters,
              const std::vector<const Phase*>& phases) {
    // Entries written in all phases are checked together against every entry above `firstId`. The
    // `found` map filled by the first check feeds the other two.
    Checked c;
    std::vector<Written> written;
    for (const Phase* p : phases)
        written.insert(written.end(), p->writers.entries.begin(), p->writers.entries.end());
    c.entries = written.size();
    load::FoundById found;
    c.problems = load::checkEachEntryOnce(written, log.entriesAbove(firstId), found);
    for (std::string& p : load::checkIdOrder(found))
        c.problems.push_back(std::move(p));

    // The filters are matched once, after every phase has ended. Each search is compared with the
    // summary at its filter's index.
    const std::vector<load::RowSummary> matching = log.matching(filters, staticMax);
    for (const Phase* p : phases) {
        for (const OperatorRun& op : p->operators) {
            for (const Search& s : op.searches) {
                ++c.searches;
                for (const std::string& what :
                     load::checkSearch(s.seen, s.start, matching[s.filter], found))
                    c.problems.push_back("search (filter " + std::to_string(s.filter) +
                                         "): " + what);
            }
        }
    }
    return c;
}

void row(const std::string& figure, const std::string& value, const std::string& note = {}) {
    std::printf("%-58s %-22s %s\n", figure.c_str(), value.c_str(), note.c_str());
    std::fflush(stdout);
}

// Converts kB to decimal MB; for example, 1024 kB is 1048576 bytes, which prints as 1.0 MB.
std::string mb(long kb) {
    return fmt("%.1f MB", static_cast<double>(kb) * 1024.0 / 1e6);
}

struct Latency {
    double median = 0, p95 = 0;
};

// Milliseconds from each insert's start to its commit's return.
Latency commitTimes(const WriterRun& run) {
    std::vector<double> t;
    for (const Written& w : run.entries)
        t.push_back(static_cast<double>(w.committed - w.start) / 1e6);
    return {percentile(t, 0.5), percentile(t, 0.95)};
}

// The table of figures and the operators' memory.
void printFigures(int operators, long long seconds, long long alone, const Phase& solo,
                  const Phase& load, const Phase& day, std::size_t errorsSeen,
                  const Checked& checked) {
    // Counts only the load phase's searches; for example, 6000 searches in 600 s print as 10.0 a
    // second.
    std::vector<double> times, sizes;
    for (const OperatorRun& op : load.operators) {
        for (const Search& s : op.searches) {
            times.push_back(static_cast<double>(s.took) / 1e9);
            sizes.push_back(static_cast<double>(s.rows));
        }
    }
    row("searches done (" + std::to_string(operators) + " operators)", std::to_string(times.size()),
        fmt("%.1f a second", static_cast<double>(times.size()) / static_cast<double>(seconds)));
    row("search time, median", fmt("%.3f s", percentile(times, 0.5)));
    row("search time, 95th percentile", fmt("%.3f s", percentile(times, 0.95)));
    row("rows a search: median / largest",
        fmt("%.0f", percentile(sizes, 0.5)) + " / " + fmt("%.0f", percentile(sizes, 1.0)));
    const double soloRate = static_cast<double>(solo.writers.entries.size()) / solo.writers.seconds;
    const double loadRate = static_cast<double>(load.writers.entries.size()) / load.writers.seconds;
    row("entries written under load", std::to_string(load.writers.entries.size()));
    row("writers' rate under load", fmt("%.1f entries/s", loadRate),
        fmt("%.2fx the writers alone", soloRate > 0 ? loadRate / soloRate : 0));
    row("writers' rate alone", fmt("%.1f entries/s", soloRate),
        std::to_string(solo.writers.entries.size()) + " entries in " + std::to_string(alone) +
            " s");
    const Latency la = commitTimes(solo.writers), ll = commitTimes(load.writers);
    row("insert + commit time alone, median / 95th",
        fmt("%.1f", la.median) + " / " + fmt("%.1f ms", la.p95));
    row("insert + commit time under load, median / 95th",
        fmt("%.1f", ll.median) + " / " + fmt("%.1f ms", ll.p95));
    row("errors (expected: none)", std::to_string(errorsSeen));
    // One verdict, from all problems together, serves both rows.
    const std::string verdict = checked.problems.empty() ? "yes" : "NO";
    row("entries written in the log once, IDs in commit order", verdict,
        std::to_string(checked.entries) + " entries checked");
    row("searches ascending, unique, holding all committed before", verdict,
        std::to_string(checked.searches) + " searches checked");

    auto memory = [&](const std::string& name, const OperatorRun& op) {
        // The RSS just after the largest result, and the highest after any other.
        std::size_t largest = 0;
        long atLargest = 0, highest = 0;
        for (const Search& s : op.searches) {
            // `>=` lets the later of equal-sized results win. `atLargest` is the RSS written right
            // after that search.
            if (s.bytes >= largest) {
                largest = s.bytes;
                atLargest = s.rss;
            }
            highest = std::max(highest, s.rss);
        }
        std::printf("%-9s %8zu %12s %14s %14s %16s %12s\n", name.c_str(), op.searches.size(),
                    mb(op.rssStart).c_str(),
                    fmt("%.1f MB", static_cast<double>(largest) / 1e6).c_str(),
                    mb(atLargest).c_str(), mb(highest).c_str(), mb(op.rssEnd).c_str());
    };
    std::printf("\n%-9s %8s %12s %14s %14s %16s %12s\n", "operator", "searches", "RSS start",
                "largest result", "RSS after it", "highest RSS after", "RSS end");
    for (std::size_t k = 0; k < load.operators.size(); ++k)
        memory(std::to_string(k + 1), load.operators[k]);
    // The day operator's row is printed only when that phase ran.
    if (!day.operators.empty())
        memory("day, 1 process", day.operators[0]);
}

int runAll(const Options& o) {
    const std::string dir = o.get("dir");
    if (dir.empty())
        throw std::runtime_error("run needs --dir");
    const int operators = static_cast<int>(o.number("operators", 8));
    const int writers = static_cast<int>(o.number("writers", 4));
    // `--seconds` wins over `--minutes`; the default is 10 minutes, or 600 s.
    const long long seconds = o.number("seconds", o.number("minutes", 10) * 60);
    const long long alone = o.number("alone-seconds", 20);
    const long long daySearches = o.number("day-searches", 0);
    const double rate = std::atof(o.get("rate", "200").c_str());
    // `mkdtemp` replaces the XXXXXX in place with a new folder's name.
    char workDir[] = "/tmp/tracora-load.XXXXXX";
    if (::mkdtemp(workDir) == nullptr)
        throw std::runtime_error("no work folder");
    const std::string work = workDir;

    // The database as the viewer names it, from the same system.ini.
    os::setExecutableDirectoryForTesting(dir + "/");
    const std::string database = logwriter::logConnection().database;
    os::setExecutableDirectoryForTesting({});
    Log log(database);
    // The highest ID before any phase. Every entry above it was written during the run.
    const double firstId = log.maxId();
    {
        // The filters are written to a file and read back, so this process and every operator work
        // from the same lines, and filter numbers index the same list.
        std::ofstream filters(work + "/filters.txt");
        for (const Filter& f : makeFilters(log))
            filters << filterLine(f) << "\n";
    }
    const std::vector<Filter> filters = readFilters(work + "/filters.txt");
    long long entries = 0;
    log.query("SELECT COUNT(*) FROM LOG",
              [&](firebird::Statement& st) { entries = st.integerValue(0); });

    std::printf(
        "Load on %s: %lld entries, %d operators, %d writers at %.0f entries/s in all, "
        "%lld s (writers alone first for %lld s)\n",
        database.c_str(), entries, operators, writers, rate, seconds, alone);
    std::printf("%s\n", std::string(100, '-').c_str());

    // Phases run in order: writers alone, then operators with writers, then optionally one
    // operator doing a fixed number of searches with no writers. `staticMax` is taken after the
    // solo phase, so its entries count as from before the run for every search.
    const Phase solo = runPhase(o, work, "A", 0, writers, alone, 0, 0);
    const double staticMax = log.maxId();
    const Phase load = runPhase(o, work, "L", operators, writers, seconds, 0, staticMax);
    const Phase day =
        daySearches > 0 ? runPhase(o, work, "D", 1, 0, 0, daySearches, staticMax) : Phase{};

    const Checked checked = check(log, firstId, staticMax, filters, {&solo, &load, &day});
    std::vector<std::string> allErrors;
    // Operator errors come from the load and day phases, writer errors from all three; the solo
    // phase has no operators.
    for (const Phase* p : {&load, &day}) {
        for (const OperatorRun& op : p->operators)
            allErrors.insert(allErrors.end(), op.errors.begin(), op.errors.end());
    }
    for (const Phase* p : {&solo, &load, &day})
        allErrors.insert(allErrors.end(), p->writers.errors.begin(), p->writers.errors.end());

    printFigures(operators, seconds, alone, solo, load, day, allErrors.size(), checked);
    // At most ten problems and ten errors are printed.
    for (std::size_t i = 0; i < std::min<std::size_t>(checked.problems.size(), 10); ++i)
        std::printf("PROBLEM: %s\n", checked.problems[i].c_str());
    for (std::size_t i = 0; i < std::min<std::size_t>(allErrors.size(), 10); ++i)
        std::printf("ERROR: %s\n", allErrors[i].c_str());
    const bool passed = checked.problems.empty() && allErrors.empty();
    // A failed run keeps its processes' records for a look.
    if (passed)
        std::filesystem::remove_all(work);
    else
        std::printf("The processes' records are in %s\n", work.c_str());
    return passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: tracora_load run --dir DIR [--minutes M] [--seconds S] "
                     "[--operators 8] [--writers 4] [--rate 200] [--alone-seconds 20] "
                     "[--day-searches N]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string mode = argv[1];
    try {
        const Options o = parse(argc, argv, 2);
        if (mode == "operator") {
            // The operator is given a Qt argc of 1, so Qt sees only the program name and none of
            // the options.
            int qtArgc = 1;
            return runOperator(o, qtArgc, argv);
        }
        if (mode == "writer")
            return runWriter(o);
        if (mode == "run")
            return runAll(o);
        throw std::runtime_error("unknown mode: " + mode);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tracora_load: %s\n", e.what());
        return 1;
    }
}
