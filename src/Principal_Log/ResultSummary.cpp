/*
 * Builds the summary of a search's result: each row's user, action and table texts, weekday and
 * hour are counted into a Tally, and for a whole-period result the IDs are walked in order to list
 * gaps and entries whose date and time run backwards. extendSummary does the counting and
 * makeSummary is that call on an empty summary. Only rows past `entries` are counted;
 * countInHalves may split them over two threads. checkNumbering goes on from the entry kept in
 * Tally::last. makeBars then rebuilds every bar section from the whole tally, so bars never need
 * merging.
 */
#include "ResultSummary.h"

#include "dataset/ResultSet.h"
#include "dataset/ValueText.h"
#include "firebird/IscDate.h"
#include "text/Windows1252.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

namespace {

using Numbered = ResultSummary::Numbered;

// One hour in the server's time ticks; a date times kTicksPerDay plus a time of day gives one
// moment that orders date and time together.
constexpr std::int64_t kTicksPerHour = std::int64_t{3600} * ISC_TIME_SECONDS_PRECISION;
constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;
// At most this many values get a bar of their own; the rest are summed into "Outros".
constexpr std::size_t kShownValues = 10;

// Built once on first use; it writes "1.234" with dots between thousands and a decimal comma.
const QLocale& brazil() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

QString grouped(std::uint64_t n) {
    return brazil().toString(static_cast<qulonglong>(n));
}

QString momentText(std::int64_t moment) {
    if (moment == kNoMoment)
        return {};
    // Floored: a date before the server's day 0 is negative.
    std::int64_t day = moment / kTicksPerDay;
    // Integer division rounds toward zero, so a negative remainder means one day less. For
    // example, a moment of -1 tick gives 0 and a remainder of -1, so day becomes -1 and the time
    // becomes kTicksPerDay - 1, the last tick of the day before day 0.
    if (moment % kTicksPerDay < 0)
        --day;
    // After the floored split this lies in [0, kTicksPerDay).
    const auto time = static_cast<ISC_TIME>(moment - day * kTicksPerDay);
    const auto d = firebird::civilFromIscDate(static_cast<ISC_DATE>(day));
    const auto t = firebird::timeOfDayFromIscTime(time);
    std::string date, clock;
    return QString::fromLatin1(dataset::dateText(d.year, d.month, d.day, date)) + u' ' +
           QString::fromLatin1(dataset::timeText(t.hour, t.minute, t.second, clock));
}

// The fields the summary reads; -1 where the set has none.
struct Fields {
    int id, date, time;
    std::array<int, 3> texts;
};

Fields fieldsOf(const dataset::ResultSet& set) {
    return {set.fieldIndex("ID"),
            set.fieldIndex("DATA"),
            set.fieldIndex("HORA"),
            {set.fieldIndex("USUARIO"), set.fieldIndex("ACAO"), set.fieldIndex("TABELA")}};
}

// The server's day 0, 17 November 1858, was a Wednesday; Sunday is 0.
int weekday(ISC_DATE date) {
    // date % 7 is negative for days before day 0, so 7 is added to keep it non-negative, and 3
    // moves day 0 to Wednesday. Day 0 gives 3; day -1 gives (-1 + 10) % 7 = 2, a Tuesday.
    return static_cast<int>(((date % 7) + 7 + 3) % 7);
}

// Null texts are counted apart from the text maps. A null date goes to weekday slot 7 and a null
// time to hour slot 24; these are the Tally's last slots.
void countRows(ResultSummary::Tally& t, const dataset::ResultSet& set, const Fields& f,
               std::size_t from, std::size_t to) {
    for (std::size_t row = from; row < to; ++row) {
        for (std::size_t k = 0; k < f.texts.size(); ++k) {
            const int field = f.texts[k];
            if (field < 0)
                continue;
            if (set.isNull(row, field)) {
                ++t.nulls[k];
                continue;
            }
            // Looked up by the set's own bytes: a key is made once per value.
            const std::string_view value = set.text(row, field);
            auto it = t.texts[k].find(value);
            if (it == t.texts[k].end())
                it = t.texts[k].emplace(std::string(value), 0).first;
            ++it->second;
        }
        if (f.date >= 0)
            ++t.weekdays[static_cast<std::size_t>(
                set.isNull(row, f.date) ? 7 : weekday(set.rawDate(row, f.date)))];
        if (f.time >= 0) {
            // The clamp to 23 keeps a time of 24 hours or more inside the array's named hours.
            const auto hour =
                set.isNull(row, f.time)
                    ? 24
                    : std::min<std::int64_t>(23, set.rawTime(row, f.time) / kTicksPerHour);
            ++t.hours[static_cast<std::size_t>(hour)];
        }
    }
}

// An ID as a whole number; nothing for a null, and for a value no whole
// number of 53 bits gives, which a double cannot number one by one.
std::optional<std::int64_t> wholeId(const dataset::ResultSet& set, std::size_t row, int field) {
    if (set.isNull(row, field))
        return std::nullopt;
    const double v = set.floatValue(row, field);
    // 9007199254740992 is 2^53. The negated comparison also refuses NaN, since any comparison with
    // NaN is false.
    if (!(std::fabs(v) <= 9007199254740992.0))
        return std::nullopt;
    // A fraction is truncated toward zero.
    return static_cast<std::int64_t>(v);
}

void numberRows(std::vector<Numbered>& out, const dataset::ResultSet& set, const Fields& f,
                std::size_t from, std::size_t to) {
    if (f.id < 0)
        return;
    for (std::size_t row = from; row < to; ++row) {
        const auto id = wholeId(set, row, f.id);
        if (!id)
            continue;
        // A moment stays kNoMoment unless both date and time are present, and checkNumbering skips
        // reversal checks for such entries.
        std::int64_t moment = kNoMoment;
        if (f.date >= 0 && f.time >= 0 && !set.isNull(row, f.date) && !set.isNull(row, f.time))
            moment = set.rawDate(row, f.date) * kTicksPerDay + set.rawTime(row, f.time);
        out.push_back({*id, moment, row});
    }
}

// Merges only the counts; `numbered` and `last` are left to checkNumbering.
void addTally(ResultSummary::Tally& to, const ResultSummary::Tally& from) {
    for (std::size_t k = 0; k < to.texts.size(); ++k) {
        for (const auto& [bytes, count] : from.texts[k])
            to.texts[k][bytes] += count;
        to.nulls[k] += from.nulls[k];
    }
    for (std::size_t i = 0; i < to.weekdays.size(); ++i)
        to.weekdays[i] += from.weekdays[i];
    for (std::size_t i = 0; i < to.hours.size(); ++i)
        to.hours[i] += from.hours[i];
}

// Rows [from, to) counted into `t` and, when asked, numbered into `numbered`
// in the set's order. Many rows are split in two halves, the second counted
// on a thread of its own: the pass mostly waits on memory, and a second core
// waits at the same time.
void countInHalves(ResultSummary::Tally& t, std::vector<Numbered>* numbered,
                   const dataset::ResultSet& set, const Fields& f, std::size_t from,
                   std::size_t to) {
    // A span no larger than kSummarySplitRows keeps middle at `to`, so no thread starts. For
    // example, rows 0 to 250000 give middle 125000, and the worker takes 125000 to 250000.
    const std::size_t middle = to - from > kSummarySplitRows ? from + (to - from) / 2 : to;
    if (numbered != nullptr)
        numbered->reserve(numbered->size() + (to - from));
    // The worker fills its own tally and vector, so the two threads never write the same map.
    ResultSummary::Tally second;
    std::vector<Numbered> secondNumbered;
    std::exception_ptr failed;
    std::thread worker;
    if (middle < to) {
        // The lambda holds references to locals, so every way out joins the thread first. A
        // std::thread destroyed while joinable calls std::terminate.
        worker = std::thread([&] {
            try {
                countRows(second, set, f, middle, to);
                if (numbered != nullptr)
                    numberRows(secondNumbered, set, f, middle, to);
            } catch (...) {
                // The exception is kept and thrown again on the calling thread after the join.
                failed = std::current_exception();
            }
        });
    }
    try {
        countRows(t, set, f, from, middle);
        if (numbered != nullptr)
            numberRows(*numbered, set, f, from, middle);
    } catch (...) {
        if (worker.joinable())
            worker.join();
        throw;
    }
    if (!worker.joinable())
        return;
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
    // The second half is appended after the first, so `numbered` keeps the set's row order.
    addTally(t, second);
    if (numbered != nullptr)
        numbered->insert(numbered->end(), secondNumbered.begin(), secondNumbered.end());
}

bool byId(const Numbered& a, const Numbered& b) {
    // Equal IDs are ordered by row, so sorting always gives the same order.
    return a.id != b.id ? a.id < b.id : a.row < b.row;
}

// Walks entries in ID order on from the last one checked.
void checkNumbering(ResultSummary& s, const std::vector<Numbered>& inOrder) {
    ResultSummary::Tally& t = s.tally;
    for (const Numbered& e : inOrder) {
        if (t.numbered) {
            const Numbered& p = t.last;
            // An ID that repeats or goes down adds no gap. For example, 1233 followed by 1236
            // records a gap with 2 missing numbers.
            if (e.id > p.id + 1) {
                s.gaps.push_back({p.id, e.id, p.row, e.row});
                s.missingIds += static_cast<std::uint64_t>(e.id - p.id - 1);
            }
            if (e.moment != kNoMoment && p.moment != kNoMoment && e.moment < p.moment)
                s.reversals.push_back({e.id, p.id, e.row, p.row, e.moment, p.moment});
        }
        // `last` is set even for the first entry, so the next call continues from it.
        t.last = e;
        t.numbered = true;
    }
}

SummaryBar bar(QString name, std::uint64_t count) {
    SummaryBar b;
    b.name = std::move(name);
    b.count = count;
    return b;
}

void setShares(std::vector<SummaryBar>& bars) {
    std::uint64_t total = 0;
    for (const SummaryBar& b : bars)
        total += b.count;
    for (SummaryBar& b : bars)
        b.share = total > 0 ? static_cast<double>(b.count) / static_cast<double>(total) : 0;
}

std::vector<SummaryBar> largestValues(const ResultSummary::TextCounts& counts, std::uint64_t nulls,
                                      const QString& nullName) {
    struct Candidate {
        const std::string* bytes;  // nullptr: the null values
        std::uint64_t count;
    };
    // Candidates point at the map's keys, so they are used only while `counts` is unchanged within
    // this call.
    std::vector<Candidate> all;
    all.reserve(counts.size() + 1);
    for (const auto& [bytes, count] : counts)
        all.push_back({&bytes, count});
    if (nulls > 0)
        all.push_back({nullptr, nulls});
    // Ties in the order of the bytes (as unsigned), the null after them.
    const auto before = [](const Candidate& a, const Candidate& b) {
        // A larger count comes first. At equal counts the null goes after every text.
        if (a.count != b.count)
            return a.count > b.count;
        if (a.bytes == nullptr || b.bytes == nullptr)
            return b.bytes == nullptr && a.bytes != nullptr;
        return *a.bytes < *b.bytes;
    };
    const std::size_t shown = std::min(all.size(), kShownValues);
    // Only the first `shown` candidates are put in order; the rest are only summed.
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown), all.end(),
                      before);
    std::vector<SummaryBar> bars;
    for (std::size_t i = 0; i < shown; ++i) {
        SummaryBar b = bar(nullName, all[i].count);
        if (all[i].bytes != nullptr) {
            b.name = text::fromWindows1252(*all[i].bytes);
            // A blank value filters nothing: the search would take it as no filter.
            if (!all[i].bytes->empty())
                b.filterValue = b.name;
        }
        bars.push_back(std::move(b));
    }
    // For example, 14 candidates give ten bars and an "Outros" bar holding the other four counts.
    if (all.size() > shown) {
        SummaryBar rest = bar(QStringLiteral("Outros"), 0);
        for (std::size_t i = shown; i < all.size(); ++i)
            rest.count += all[i].count;
        bars.push_back(std::move(rest));
    }
    setShares(bars);
    return bars;
}

// A bar for each name in order, in a section that has entries, then one for
// the entries without a value when there are any.
template <std::size_t N>
std::vector<SummaryBar> fixedBars(const std::array<std::uint64_t, N>& counts,
                                  const std::array<QString, N - 1>& names,
                                  const QString& noneName) {
    std::vector<SummaryBar> bars;
    std::uint64_t total = 0;
    for (const std::uint64_t c : counts)
        total += c;
    // A section with no entries at all, such as a set without the field, gets no bars. Otherwise
    // every named slot gets a bar, even with a count of 0.
    if (total == 0)
        return bars;
    for (std::size_t i = 0; i + 1 < N; ++i)
        bars.push_back(bar(names[i], counts[i]));
    if (counts[N - 1] > 0)
        bars.push_back(bar(noneName, counts[N - 1]));
    setShares(bars);
    return bars;
}

const std::array<QString, 7>& weekdayNames() {
    static const std::array<QString, 7> names = {
        QStringLiteral("domingo"),      QStringLiteral("segunda-feira"),
        QStringLiteral("terça-feira"),  QStringLiteral("quarta-feira"),
        QStringLiteral("quinta-feira"), QStringLiteral("sexta-feira"),
        QStringLiteral("sábado")};
    return names;
}

const std::array<QString, 24>& hourNames() {
    static const std::array<QString, 24> names = [] {
        std::array<QString, 24> n;
        // Gives "00" to "23", built once.
        for (int h = 0; h < 24; ++h)
            n[static_cast<std::size_t>(h)] = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
        return n;
    }();
    return names;
}

void makeBars(ResultSummary& s) {
    const ResultSummary::Tally& t = s.tally;
    // Slots 0, 1 and 2 are USUARIO, ACAO and TABELA, in the order fieldsOf reads them.
    s.users = largestValues(t.texts[0], t.nulls[0], QStringLiteral("(sem usuário)"));
    s.actions = largestValues(t.texts[1], t.nulls[1], QStringLiteral("(sem ação)"));
    s.tables = largestValues(t.texts[2], t.nulls[2], QStringLiteral("(sem tabela)"));
    s.weekdays = fixedBars(t.weekdays, weekdayNames(), QStringLiteral("(sem data)"));
    s.hours = fixedBars(t.hours, hourNames(), QStringLiteral("(sem hora)"));
}

}  // namespace

QString SummaryBar::label() const {
    return QStringLiteral("%1: %2 registro(s) (%3%)")
        .arg(name, grouped(count), brazil().toString(share * 100, 'f', 1));
}

QString IdGap::label() const {
    return QStringLiteral("Entre %1 e %2: %3 número(s)")
        .arg(QString::number(before), QString::number(after),
             grouped(static_cast<std::uint64_t>(missing())));
}

QString TimeReversal::label() const {
    return QStringLiteral("%1: %2, antes de %3 (%4)")
        .arg(QString::number(id), momentText(moment), QString::number(previousId),
             momentText(previousMoment));
}

QString ResultSummary::entriesTitle() const {
    return QStringLiteral("%1 registro(s) na pesquisa").arg(grouped(entries));
}

QString ResultSummary::gapsTitle() const {
    return QStringLiteral("Lacunas na numeração: %1 (%2 números)")
        .arg(grouped(gaps.size()), grouped(missingIds));
}

QString ResultSummary::reversalsTitle() const {
    return QStringLiteral("Registros com data e hora fora de ordem: %1")
        .arg(grouped(reversals.size()));
}

ResultSummary makeSummary(const dataset::ResultSet& set, bool wholePeriod) {
    ResultSummary s;
    s.wholePeriod = wholePeriod;
    // A new summary has 0 entries, so every row of the set is counted.
    extendSummary(s, set);
    return s;
}

void extendSummary(ResultSummary& s, const dataset::ResultSet& set) {
    // A closed set counts as having no rows.
    const std::size_t n = set.active() ? set.recordCount() : 0;
    // Fewer rows than were counted means the set is not the one summarised, so the summary is made
    // again from scratch and keeps its wholePeriod. With n of 0 this gives an empty summary.
    if (n < s.entries) {
        s = makeSummary(set, s.wholePeriod);
        return;
    }
    // With no new rows the summary is already current.
    if (n == s.entries)
        return;
    const Fields f = fieldsOf(set);
    std::vector<Numbered> added;
    // Only a whole-period summary collects entries for the numbering check.
    countInHalves(s.tally, s.wholePeriod ? &added : nullptr, set, f, s.entries, n);
    if (s.wholePeriod) {
        // A search's rows come in ID order and following adds higher ones, so
        // the check usually goes on from where it stopped; otherwise every row
        // is put in ID order and checked again.
        const bool continues =
            std::is_sorted(added.begin(), added.end(), byId) &&
            (added.empty() || !s.tally.numbered || added.front().id >= s.tally.last.id);
        if (!continues) {
            // The rows counted before are numbered again, so gaps and reversals are rebuilt over
            // every row from an empty state.
            std::vector<Numbered> all;
            all.reserve(n);
            numberRows(all, set, f, 0, s.entries);
            all.insert(all.end(), added.begin(), added.end());
            std::sort(all.begin(), all.end(), byId);
            added = std::move(all);
            s.gaps.clear();
            s.reversals.clear();
            s.missingIds = 0;
            s.tally.numbered = false;
            s.tally.last = {};
        }
        checkNumbering(s, added);
    }
    s.entries = n;
    // Bars are rebuilt from the whole tally, so they match a summary made at once.
    makeBars(s);
}
