/*
 * Checks three helpers behind the log viewer's search filters. filtroDoValor takes a value from a
 * named grid field and either puts it into a copy of a filter set or refuses it with a message.
 * filtrosDoPeriodo turns a span of timeline keys into dates or hours. SearchHistory steps back and
 * forth through the filter sets that were searched. Every case starts from the same fully filled
 * set from some(), so a refusal can be checked as leaving all of it unchanged and a success as
 * changing only the named fields.
 */
#include "Principal_Log/FilterFromValue.h"
#include "Principal_Log/SearchHistory.h"

#include "firebird/IscDate.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Fills all eight fields of FiltrosPesquisa in the order of its brace initializer. A field changed
// by mistake therefore differs from this baseline in every case.
FiltrosPesquisa some() {
    return {"01/01/2020", "31/12/2020", "08:00", "18:00", "INC", "ANA", "CLIENTES", "preço"};
}

// One row of the table below: the field name and value given to filtroDoValor, the list users may
// be checked against, and the filter set expected afterwards.
struct ValueCase {
    const char* name;
    QString field;
    // std::nullopt stands for a NULL cell, kept apart from the empty string; both are refused,
    // each as its own case.
    std::optional<QString> value;
    QStringList list;
    FiltrosPesquisa expected;  // some() when refused
    bool refused;
};

TEST(FilterFromValue, PutsTheValueIntoItsFieldOrRefusesIt) {
    // Builds an expected result from some() with only what the lambda sets changed, so each case
    // states just its difference from the baseline.
    auto with = [](auto change) {
        FiltrosPesquisa f = some();
        change(f);
        return f;
    };
    const QStringList users{"ADMIN", "ANA"};
    // A time widens to its whole hour, so 14:35:20 gives 14:00 to 14:59 and midnight gives 00:00
    // to 00:59. A user missing from the list is still taken. A value with a leading or trailing
    // blank is refused, and so is one that matches a list entry only in another letter case.
    const ValueCase cases[] = {
        {"a date, both fields",
         "DATA",
         "05/03/2024",
         {},
         with([](auto& f) { f.data1 = f.data2 = "05/03/2024"; }),
         false},
        {"a time, its whole hour",
         "HORA",
         "14:35:20",
         {},
         with([](auto& f) { f.hora1 = "14:00", f.hora2 = "14:59"; }),
         false},
        {"midnight",
         "HORA",
         "00:00:00",
         {},
         with([](auto& f) { f.hora1 = "00:00", f.hora2 = "00:59"; }),
         false},
        {"a user of the list", "USUARIO", "ADMIN", users,
         with([](auto& f) { f.usuario = "ADMIN"; }), false},
        {"a user not in the list", "USUARIO", "O'BRIEN", users,
         with([](auto& f) { f.usuario = "O'BRIEN"; }), false},
        {"an action", "ACAO", "EXC", {}, with([](auto& f) { f.acao = "EXC"; }), false},
        {"a table", "TABELA", "PRODUTOS", {}, with([](auto& f) { f.tabela = "PRODUTOS"; }), false},
        {"a null table", "TABELA", std::nullopt, {}, some(), true},
        {"an empty user", "USUARIO", "", users, some(), true},
        {"blanks the filter drops", "USUARIO", " ANA", users, some(), true},
        {"a trailing blank", "ACAO", "INC ", {}, some(), true},
        {"the list would take another case", "USUARIO", "admin", users, some(), true},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from some() rather than from the previous result, so the cases
        // do not depend on one another.
        const FiltroDoValor r = filtroDoValor(some(), c.field, c.value, c.list);
        EXPECT_EQ(!r.ok(), c.refused) << r.message.toStdString();
        // When the value is refused, some() is compared instead of r.filtros, so a refused case
        // passes only if its expected set is the unchanged baseline.
        EXPECT_EQ(r.ok() ? r.filtros : some(), c.expected);
    }
}

TEST(FilterFromValue, APeriodOfTheTimelineBecomesTheDatesOrTheHours) {
    // Keys of a daily timeline are ISC day numbers, so day + 1 to day + 3 are the three days after
    // the first, and the timeline spans ten days.
    const int day = firebird::iscDateFromCivil({2024, 3, 5});
    Timeline byDay;
    byDay.firstKey = day;
    byDay.lastKey = day + 9;
    // Only the two date fields change; the hours, user and other filters of some() must survive,
    // as the next checks show.
    FiltrosPesquisa f = filtrosDoPeriodo(some(), byDay, day + 1, day + 3);
    EXPECT_EQ(f.data1, "06/03/2024");
    EXPECT_EQ(f.data2, "08/03/2024");
    EXPECT_EQ(f.hora1, "08:00") << "the other filters are kept";
    EXPECT_EQ(f.usuario, "ANA");

    Timeline byHour;
    // In an hourly timeline the keys are hours of byHour.day, so keys 9 and 13 give 09:00 to
    // 13:59, with both dates set to that one day.
    byHour.byHour = true;
    byHour.day = day;
    f = filtrosDoPeriodo(some(), byHour, 9, 13);
    EXPECT_EQ(f.data1, "05/03/2024");
    EXPECT_EQ(f.data2, "05/03/2024");
    EXPECT_EQ(f.hora1, "09:00");
    EXPECT_EQ(f.hora2, "13:59");
}

// A filter set that differs only in its user, enough to tell history entries apart by equality.
FiltrosPesquisa user(const QString& name) {
    FiltrosPesquisa f;
    f.usuario = name;
    return f;
}

TEST(SearchHistory, GoesBackAndForwardAsABrowserDoes) {
    SearchHistory h;
    // An empty history has no step back, and back() returns an empty optional.
    EXPECT_FALSE(h.back());
    for (const char* u : {"A", "B", "C"})
        h.add(user(u));
    h.add(user("C"));  // the same again is no new step
    // After A, B and C the current entry is C, so the first back() yields B; adding a second C did
    // not make C a step of its own.
    EXPECT_EQ(h.back(), user("B"));
    EXPECT_EQ(h.back(), user("A"));
    EXPECT_FALSE(h.canGoBack());
    EXPECT_FALSE(h.back());
    EXPECT_EQ(h.forward(), user("B"));
    // A new search from the middle drops those ahead.
    h.add(user("D"));
    // Adding D while B is current drops C, which lay ahead, so forward() has nothing left.
    EXPECT_FALSE(h.canGoForward());
    EXPECT_EQ(h.back(), user("B"));
    EXPECT_EQ(h.forward(), user("D"));
}

TEST(SearchHistory, KeepsOnlyTheLastSearches) {
    SearchHistory h;
    // Adds kLimit + 5 searches numbered from 0, so the first five (0 to 4) fall out and "5" is the
    // oldest one kept.
    for (std::size_t i = 0; i < SearchHistory::kLimit + 5; ++i)
        h.add(user(QString::number(i)));
    std::size_t steps = 0;
    std::optional<FiltrosPesquisa> oldest;
    while (auto f = h.back()) {
        oldest = f;
        ++steps;
    }
    // The current entry is not a step back, so only kLimit - 1 steps remain. For example, were
    // kLimit 10, entries 5 to 14 would be kept and back() would yield 13 down to 5: nine steps.
    EXPECT_EQ(steps, SearchHistory::kLimit - 1);
    EXPECT_EQ(oldest, user("5"));
}

}  // namespace
