/*
 * Parses the command line of tracora-logwriter and runs one of three commands against the log
 * database that logConnection names. runLogWriter first takes out an --ini option, then hands the
 * remaining words to provision, entry or synthetic. A UsageError from any of them prints its
 * message with the usage text and exits 2; any other std::exception exits 1. synthetic writes its
 * entries through a LogWriter and then, unless its spread is 0, reads back the IDs the server gave
 * them and redates each one through EntryDates.
 */
#include "CommandLine.h"

#include "EntryDates.h"
#include "LogWriter.h"
#include "Provision.h"
#include "SyntheticLog.h"
#include "Utf8Text.h"

#include "os/Os.h"
#include "widgets/Application.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Printed alone for -h or --help (to stdout) and for no arguments (to stderr), and after the
// message of every UsageError.
const char* const kUsage =
    "usage: tracora-logwriter [--ini DIR] provision\n"
    "       tracora-logwriter [--ini DIR] entry USER ACTION TABLE TEXT\n"
    "       tracora-logwriter [--ini DIR] synthetic N [--seed S] [--long-every K]\n"
    "                         [--spread-days D] [--if-empty]\n"
    "\n"
    "Writes entries into the log database named by system.ini (in DIR; by default\n"
    "where the viewer would read it beside this program). Texts are taken as\n"
    "UTF-8 and written as Windows-1252. TABLE \"-\" means none. synthetic dates its\n"
    "entries over the D days before today (default 90; 0 keeps the server's stamp).\n"
    "provision prepares the database as the viewer does on its first start.\n";

// Thrown for a mistake in the arguments. It is not a std::exception, so only the first handler in
// runLogWriter catches it, and the exit status is 2 rather than 1.
struct UsageError {
    std::string message;
};

// "12x" stops strtoull at 'x', and a value past 64 bits sets errno to ERANGE, so both are refused.
// A leading '-' is refused explicitly, because strtoull would accept "-1" and wrap it to the
// largest value.
std::uint64_t number(const std::string& text, const char* what) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-')
        throw UsageError{std::string(what) + " must be a whole number: " + text};
    return value;
}

// An empty result from the converter means a character outside the code page; `what` names the
// argument in the message.
std::string cp1252(const std::string& utf8, const char* what) {
    auto bytes = logwriter::utf8ToWindows1252(utf8);
    if (!bytes)
        throw UsageError{std::string(what) + " holds characters Windows-1252 cannot write"};
    return *bytes;
}

// Reached only with no words after provision; "provision x" falls through to the unknown-command
// error. The platform variable is set before the Application is made. Messages go to stderr
// whatever the outcome, and only a failed connection makes the exit status 1.
int provision(int argc, char** argv) {
    // Headless whatever the desktop says: the writer never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    widgets::Application app(argc, argv);
    app.setTitle(QStringLiteral("Tracora"));
    const auto result = logwriter::provisionLog();
    for (const QString& m : result.messages)
        std::fprintf(stderr, "%s\n", qPrintable(m));
    const auto database = logwriter::logConnection().database;
    if (!result.connected) {
        std::fprintf(stderr, "tracora-logwriter: could not provision %s\n", database.c_str());
        return 1;
    }
    std::printf("The log database %s is ready.\n", database.c_str());
    return 0;
}

// TABLE "-" leaves tabela empty, which write sends as a null. With a commit interval of 1, the
// single insert is committed as soon as it is written.
int entry(const std::vector<std::string>& args) {
    if (args.size() != 4)
        throw UsageError{"entry takes USER ACTION TABLE TEXT"};
    logwriter::LogEntry e;
    e.usuario = cp1252(args[0], "USER");
    e.acao = cp1252(args[1], "ACTION");
    if (args[2] != "-")
        e.tabela = cp1252(args[2], "TABLE");
    e.log = cp1252(args[3], "TEXT");
    logwriter::LogWriter writer(logwriter::logConnection(), 1);
    writer.write(e);
    writer.commit();
    return 0;
}

int synthetic(const std::vector<std::string>& args) {
    std::optional<std::uint64_t> count;
    std::uint64_t seed = 1;
    std::uint64_t longEvery = 500;
    std::uint64_t spreadDays = 90;
    bool ifEmpty = false;
    // The first word that is not an option becomes N, and a second such word is refused. value()
    // advances i past an option's value, so "--seed 7" consumes both words.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "--seed")
            seed = number(value(), "--seed");
        else if (a == "--long-every")
            longEvery = number(value(), "--long-every");
        else if (a == "--spread-days")
            spreadDays = number(value(), "--spread-days");
        else if (a == "--if-empty")
            ifEmpty = true;
        else if (!count)
            count = number(a, "N");
        else
            throw UsageError{"unexpected argument: " + a};
    }
    if (!count)
        throw UsageError{"synthetic needs the number of entries N"};
    if (spreadDays > 36500)
        throw UsageError{"--spread-days takes at most 36500 days"};

    const auto params = logwriter::logConnection();
    logwriter::LogWriter writer(params);
    // countEntries sees only committed entries; when there are any, nothing is written and the
    // exit status is still 0.
    if (ifEmpty) {
        if (const auto held = writer.countEntries(); held > 0) {
            std::printf("%s already holds %lld entries: nothing written.\n",
                        params.database.c_str(), static_cast<long long>(held));
            return 0;
        }
    }
    const int days = static_cast<int>(spreadDays);
    // The span ends yesterday, so that no entry lies ahead of the server's clock.
    const ISC_DATE firstDay = days > 0 ? writer.today() - days : 0;
    // Read before writing, so that idsAbove later returns only the new entries. With no spread,
    // neither this nor firstDay is used.
    const double idsFrom = days > 0 ? writer.highestId() : 0;
    // Day 0 of the modified Julian days, 17 November 1858, was a Wednesday.
    const logwriter::Span span{days, static_cast<int>((firstDay + 2) % 7)};
    logwriter::SyntheticLog log(seed, *count, longEvery, span);
    std::vector<logwriter::Moment> moments;
    if (days > 0)
        moments.reserve(*count);

    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto e = log.next();
        writer.write(e.entry);
        if (days > 0)
            moments.push_back(e.at);
    }
    writer.commit();
    const auto written = std::chrono::steady_clock::now();
    if (days > 0) {
        // The entries' IDs come from the server: they are the ones above the
        // highest ID before, unless another program wrote meanwhile.
        const auto ids = writer.idsAbove(idsFrom);
        // IDs and moments are paired by position: the i-th ascending ID takes the i-th moment, so
        // one foreign row would shift every date. When this throws, the entries stay committed
        // with the server's stamps.
        if (ids.size() != moments.size())
            throw std::runtime_error(
                "other entries reached the log while these were written: their dates and "
                "times were left as the server stamped them");
        logwriter::EntryDates dates(writer.attachment());
        for (std::size_t i = 0; i < ids.size(); ++i)
            dates.set(ids[i], firstDay + moments[i].day, moments[i].second);
        dates.commit();
    }
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    // The time covers both writing and dating; the guard avoids dividing by a zero duration.
    std::printf("Wrote %llu entries to %s in %.2f s (%.0f entries/s)",
                static_cast<unsigned long long>(*count), params.database.c_str(), seconds,
                seconds > 0 ? static_cast<double>(*count) / seconds : 0.0);
    if (days > 0)
        std::printf(", dated over the %d days before today in %.2f s of them", days,
                    std::chrono::duration<double>(end - written).count());
    std::printf(".\n");
    return 0;
}

}  // namespace

int runLogWriter(int argc, char** argv) {
    // argv[0] is left out; only provision receives the original argc and argv, which it passes to
    // the Application.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // The writer acts as a module installed beside the given system.ini.
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--ini") {
                if (i + 1 >= args.size())
                    throw UsageError{"--ini needs a directory"};
                std::string dir = args[i + 1];
                if (!dir.ends_with('/'))
                    dir += '/';
                os::setExecutableDirectoryForTesting(dir);
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                           args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
                break;
            }
        }
        // No arguments is an error with exit status 2; a help request succeeds with exit status 0.
        if (args.empty() || args[0] == "--help" || args[0] == "-h") {
            std::fputs(kUsage, args.empty() ? stderr : stdout);
            return args.empty() ? 2 : 0;
        }
        const std::string command = args[0];
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (command == "provision" && rest.empty())
            return provision(argc, argv);
        if (command == "entry")
            return entry(rest);
        if (command == "synthetic")
            return synthetic(rest);
        throw UsageError{"unknown command: " + command};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tracora-logwriter: %s\n\n%s", e.message.c_str(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tracora-logwriter: %s\n", e.what());
        return 1;
    }
}
