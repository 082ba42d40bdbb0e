#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <string>

// The eight filter texts, as the fields of the main window read back.
struct FiltrosPesquisa {
    QString data1, data2;  // "  /  /    " when blank
    QString hora1, hora2;  // "  :  " when blank
    QString acao, usuario, tabela;
    QString conteudo;

    bool operator==(const FiltrosPesquisa&) const = default;
};

// Which field a refused search points the operator to.
enum class CampoPesquisa { Nenhum, Data1, Data2, Hora1, Hora2 };

struct PesquisaMontada {
    std::string statement;  // Windows-1252 bytes; empty when refused
    // The content filter's trimmed text as the statement's LIKE pattern holds
    // it, without the "%" around it; empty when the content field is blank.
    std::string textFilter;
    QStringList conditions;  // the statement's, joined by AND
    QString message;         // why it was refused
    CampoPesquisa field = CampoPesquisa::Nenhum;
    // Filtered by dates alone: the result is every entry of a period.
    bool periodoInteiro = false;
    bool ok() const { return message.isEmpty(); }
};

// The search statement for the filters, or the message that refuses them.
PesquisaMontada montaPesquisa(const FiltrosPesquisa& filtros);
// The statement of an accepted search for only its entries with an ID above
// `lastId`, in the same order.
std::string pesquisaApos(const PesquisaMontada& pesquisa, double lastId);

// Text to date as the Brazilian short date format reads it (day, month, year);
// blanks around the numbers ignored; the year must be given; dates that do not
// exist are refused. Two-digit years fall within fifty years of today.
std::optional<QDate> textoParaData(const QString& text);
// "HH:MM" to a time; hours 0-23 and minutes 0-59, both given.
std::optional<QTime> textoParaHora(const QString& text);
// A text for a statement: quotes doubled, one before and one after.
QString quoted(const QString& text);
