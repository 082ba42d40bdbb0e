/*
 * Tests that montaPesquisa turns the log search form's filters into one SELECT on LOG, or refuses
 * them with a message and the field to focus. It also checks the helpers around it. A table of
 * cases starts from an all-blank form and changes a few fields, then one parameterised test
 * compares the message, field and statement of each. Further tests cover the whole-period flag,
 * the 8-bit text the statement is written in, pesquisaApos adding an ID bound to a built search,
 * and textoParaData.
 */
#include "Principal_Log/Pesquisa.h"

#include <gtest/gtest.h>

namespace {

// The masked date and time inputs hold these patterns when nothing was typed, and blank() uses
// them, so a case differs from an empty form only in what it sets.
const QString kBlankDate = QStringLiteral("  /  /    ");
const QString kBlankTime = QStringLiteral("  :  ");

FiltrosPesquisa blank() {
    return {kBlankDate, kBlankDate, kBlankTime, kBlankTime, {}, {}, {}, {}};
}

// One row of the table: where holds only the conditions between WHERE and ORDER BY, and the test
// adds the fixed rest of the statement around them.
struct Case {
    const char* name;
    FiltrosPesquisa filtros;
    std::string where;  // empty when refused
    QString message;
    CampoPesquisa field;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // Copies the blank form and lets the lambda set a few fields, so each case lists only what it
    // changes.
    auto with = [](auto change) {
        FiltrosPesquisa f = blank();
        change(f);
        return f;
    };
    const QString none;
    c.push_back({"everything blank", blank(), "", "Informe algum parâmetro para a pesquisa!",
                 CampoPesquisa::Nenhum});
    // Text fields are trimmed before use, so whitespace alone, tabs included, counts as not given
    // and the search is refused.
    c.push_back({"only spaces", with([](auto& f) {
                     f.acao = "   ";
                     f.usuario = " ";
                     f.tabela = "\t";
                     f.conteudo = "  ";
                 }),
                 "", "Informe algum parâmetro para a pesquisa!", CampoPesquisa::Nenhum});
    // Trimmed to "50%", the value keeps its percent as typed inside the added wildcards: '%' +
    // "50%" + '%'.
    c.push_back({"text with percent", with([](auto& f) { f.conteudo = " 50% "; }),
                 "(LOG LIKE '%50%%')", none, CampoPesquisa::Nenhum});
    // The single quote is doubled so the value stays inside its SQL literal.
    c.push_back({"quote in user", with([](auto& f) { f.usuario = "AB'C"; }), "(USUARIO = 'AB''C')",
                 none, CampoPesquisa::Nenhum});
    // Dates are typed day/month/year and written month/day/year; the same date on both sides still
    // gives two conditions.
    c.push_back({"same date twice", with([](auto& f) { f.data1 = f.data2 = "25/03/2014"; }),
                 "(DATA >= '03/25/2014') AND (DATA <= '03/25/2014')", none, CampoPesquisa::Nenhum});
    // An end time covers its whole minute, so 12:00 becomes 12:00:59, while a start time gets :00.
    c.push_back({"only an end time", with([](auto& f) { f.hora2 = "12:00"; }),
                 "(HORA <= '12:00:59')", none, CampoPesquisa::Nenhum});
    // Times are neither reordered nor wrapped: 22:00 to 02:00 gives two ANDed bounds that no
    // single time can meet.
    c.push_back({"times across midnight", with([](auto& f) {
                     f.hora1 = "22:00";
                     f.hora2 = "02:00";
                 }),
                 "(HORA >= '22:00:00') AND (HORA <= '02:00:59')", none, CampoPesquisa::Nenhum});
    // Conditions come in this order, whatever fields are filled: dates, times, action, user,
    // table, then the LIKE on the text.
    c.push_back({"every field in its order", with([](auto& f) {
                     f.data1 = "01/03/2014";
                     f.data2 = "31/03/2014";
                     f.hora1 = "08:00";
                     f.hora2 = "18:30";
                     f.acao = " EXCLUIU ";
                     f.usuario = "ANA";
                     f.tabela = "CLIENTES";
                     f.conteudo = "CLIENTE";
                 }),
                 "(DATA >= '03/01/2014') AND (DATA <= '03/31/2014') AND (HORA >= '08:00:00') AND "
                 "(HORA <= '18:30:59') AND (ACAO = 'EXCLUIU') AND (USUARIO = 'ANA') AND "
                 "(TABELA = 'CLIENTES') AND (LOG LIKE '%CLIENTE%')",
                 none, CampoPesquisa::Nenhum});
    // Three fields are invalid, but checking stops at the first in form order, so only the start
    // date is reported.
    c.push_back({"impossible start date first", with([](auto& f) {
                     f.data1 = "31/02/2014";
                     f.data2 = "99/99/9999";
                     f.hora1 = "25:00";
                 }),
                 "", "Data inicial inválida!", CampoPesquisa::Data1});
    // A date with day and month but no year is invalid, not blank.
    c.push_back({"end date without year", with([](auto& f) { f.data2 = "01/03/    "; }), "",
                 "Data final inválida!", CampoPesquisa::Data2});
    c.push_back({"hour above 23", with([](auto& f) { f.hora1 = "25:00"; }), "",
                 "Hora inicial inválida!", CampoPesquisa::Hora1});
    c.push_back({"minute left blank", with([](auto& f) { f.hora2 = "10:  "; }), "",
                 "Hora final inválida!", CampoPesquisa::Hora2});
    // One typed digit makes a date count as filled, so a partial date is refused rather than
    // ignored.
    c.push_back({"partly typed date", with([](auto& f) { f.data1 = "1 /  /    "; }), "",
                 "Data inicial inválida!", CampoPesquisa::Data1});
    return c;
}

class MontaPesquisa : public ::testing::TestWithParam<Case> {};

TEST_P(MontaPesquisa, BuildsOneStatementOrRefuses) {
    const Case& c = GetParam();
    const PesquisaMontada p = montaPesquisa(c.filtros);
    EXPECT_EQ(p.message, c.message);
    EXPECT_EQ(p.field, c.field);
    // A refused search must leave statement empty. An accepted one must have an empty message and
    // field Nenhum, as every accepting case sets.
    if (c.where.empty()) {
        EXPECT_TRUE(p.statement.empty());
    } else {
        EXPECT_EQ(p.statement, "SELECT * FROM LOG WHERE " + c.where + " ORDER BY ID");
    }
}

// Test names may hold only letters, digits and underscores, so each other character of a case name
// becomes '_'. The cast keeps isalnum defined for bytes above 127. Names must still be unique
// after this.
INSTANTIATE_TEST_SUITE_P(Cases, MontaPesquisa, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

// Dates alone take every entry of a period; any other filter leaves some out.
TEST(MontaPesquisa, DatesAloneTakeAWholePeriod) {
    struct Case {
        const char* name;
        void (*change)(FiltrosPesquisa&);
        bool whole;
    };
    const Case cases[] = {
        {"both dates", [](auto& f) { f.data1 = f.data2 = "25/03/2014"; }, true},
        {"a start date", [](auto& f) { f.data1 = "25/03/2014"; }, true},
        {"an end date, blanks elsewhere",
         [](auto& f) {
             f.data2 = "25/03/2014";
             f.usuario = "  ";
         },
         true},
        {"a date and a time",
         [](auto& f) {
             f.data1 = "25/03/2014";
             f.hora1 = "08:00";
         },
         false},
        {"a date and a user",
         [](auto& f) {
             f.data1 = "25/03/2014";
             f.usuario = "ANA";
         },
         false},
        {"a date and a text",
         [](auto& f) {
             f.data1 = "25/03/2014";
             f.conteudo = "x";
         },
         false},
        {"a table alone", [](auto& f) { f.tabela = "CLIENTES"; }, false},
    };
    // periodoInteiro is true only when dates are the sole non-blank filters. Whitespace-only text
    // does not spoil it, but a time, a user, a text or a table alone does.
    for (const Case& c : cases) {
        FiltrosPesquisa f = blank();
        c.change(f);
        EXPECT_EQ(montaPesquisa(f).periodoInteiro, c.whole) << c.name;
    }
}

TEST(MontaPesquisa, WritesTheLogsEightBitText) {
    FiltrosPesquisa f = blank();
    f.conteudo = QStringLiteral("ação");
    // The statement is a byte string in the log's 8-bit code page, so each accented letter is one
    // byte, not a UTF-8 pair.
    EXPECT_EQ(montaPesquisa(f).statement,
              "SELECT * FROM LOG WHERE (LOG LIKE '%a\xE7\xE3o%') ORDER BY ID");
}

// A character the code page lacks becomes one question mark, never a control byte.
TEST(MontaPesquisa, WritesAQuestionMarkForEachCharacterTheCodePageLacks) {
    FiltrosPesquisa f = blank();
    f.acao = QString::fromUtf8("\xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80 \xC3\xA7");
    // The quote after the unmappable character is still doubled, which gives '?'''.
    f.usuario = QString(QChar(0xD800)) + u'\'';
    EXPECT_EQ(montaPesquisa(f).statement,
              "SELECT * FROM LOG WHERE (ACAO = '\x80 ? ? \xE7') AND (USUARIO = '?''') "
              "ORDER BY ID");
}

TEST(PesquisaApos, TheSearchsOwnConditionsAndTheIdAboveTheLastSeen) {
    FiltrosPesquisa f = blank();
    f.usuario = "ANA";
    f.conteudo = QStringLiteral("ação 5%");
    const PesquisaMontada p = montaPesquisa(f);
    // pesquisaApos keeps the built search's conditions, with their percent and 8-bit text, and
    // ANDs (ID > last) on before ORDER BY.
    EXPECT_EQ(pesquisaApos(p, 41),
              "SELECT * FROM LOG WHERE (USUARIO = 'ANA') AND (LOG LIKE '%a\xE7\xE3o 5%%') AND "
              "(ID > 41) ORDER BY ID");
    // Every whole number a double holds exactly, written whole.
    EXPECT_NE(pesquisaApos(p, 9007199254740991.0).find("(ID > 9007199254740991)"),
              std::string::npos);
    // Zero, the bound before any row has been seen, is written plainly.
    EXPECT_NE(pesquisaApos(p, 0).find("(ID > 0)"), std::string::npos);
}

TEST(TextoParaData, ReadsDayMonthYear) {
    // Day and month may have a leading space instead of a zero. Leap years are checked, so 29/02
    // is valid in 2016 but not in 2015, and month 13 is refused.
    EXPECT_EQ(textoParaData(" 4/ 3/2014"), QDate(2014, 3, 4));
    EXPECT_EQ(textoParaData("29/02/2016"), QDate(2016, 2, 29));
    EXPECT_EQ(textoParaData("29/02/2015"), std::nullopt);
    EXPECT_EQ(textoParaData("01/13/2014"), std::nullopt);
    // A two-digit year followed by blanks is accepted; only its last two digits are checked, not
    // the century chosen.
    EXPECT_EQ(textoParaData("01/03/14  ")->year() % 100, 14);
}

}  // namespace
