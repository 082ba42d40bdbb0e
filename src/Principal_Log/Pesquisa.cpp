/*
 * Turns the main window's eight filter texts into a SELECT on LOG, or into a message that refuses
 * them. Each filled field adds one parenthesized condition, and the conditions are joined by AND
 * and ordered by ID. Dates and times are parsed strictly, then written back as quoted literals:
 * month/day/year, and hours:minutes with seconds. Texts are quoted with their apostrophes doubled.
 * The conditions are kept beside the statement, so pesquisaApos can add an ID bound and keep the
 * same order; every statement goes out as Windows-1252 bytes.
 */
#include "Pesquisa.h"

#include "os/Blanks.h"
#include "text/Windows1252.h"

#include <QStringList>

namespace {

// The numbers of a date or time text, split at `separator`, blanks around them
// ignored; nothing when a part is blank or not a number.
std::optional<QList<int>> numbers(const QString& text, QChar separator, int count) {
    // The part count must match: "12/05/2024" split at '/' gives three parts, while "12/05" gives
    // two and is refused.
    const QStringList parts = text.split(separator);
    if (parts.size() != count)
        return std::nullopt;
    QList<int> out;
    for (const QString& part : parts) {
        const QString t = os::trimBlanks(part);
        // At most four digits per part, so a year reads whole and no part grows past 9999.
        if (t.isEmpty() || t.size() > 4)
            return std::nullopt;
        for (QChar c : t) {
            // Only ASCII digits pass, so a sign or a blank inside a part refuses the whole text.
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        out.push_back(t.toInt());
    }
    return out;
}

// The literal puts the month first: 5 March 2024, typed as "05/03/2024", becomes '03/05/2024'.
QString dateLiteral(const QDate& d) {
    return quoted(QStringLiteral("%1/%2/%3")
                      .arg(d.month(), 2, 10, QLatin1Char('0'))
                      .arg(d.day(), 2, 10, QLatin1Char('0'))
                      .arg(d.year(), 4, 10, QLatin1Char('0')));
}

// The seconds come from the caller: 14:05 with ":00" becomes '14:05:00'.
QString timeLiteral(const QTime& t, const char* seconds) {
    return quoted(QStringLiteral("%1:%2")
                      .arg(t.hour(), 2, 10, QLatin1Char('0'))
                      .arg(t.minute(), 2, 10, QLatin1Char('0')) +
                  QLatin1String(seconds));
}

// The caller never passes an empty list, because montaPesquisa returns before this when every
// field is blank.
std::string selectLog(const QStringList& conditions) {
    return text::toWindows1252(QStringLiteral("SELECT * FROM LOG WHERE ") +
                               conditions.join(QStringLiteral(" AND ")) +
                               QStringLiteral(" ORDER BY ID"));
}

// A masked date left blank, "  /  /    ", trims to "/  /". A partly typed date is not blank, so it
// goes to the parser and is refused there.
bool blankDate(const QString& text) {
    return os::trimBlanks(text) == QStringLiteral("/  /");
}
bool blankTime(const QString& text) {
    return os::trimBlanks(text) == QStringLiteral(":");
}

}  // namespace

// O'Brien becomes 'O''Brien'.
QString quoted(const QString& text) {
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

std::optional<QDate> textoParaData(const QString& text) {
    const auto n = numbers(text, u'/', 3);
    if (!n)
        return std::nullopt;
    int year = (*n)[2];
    // The raw year text is read again because the parsed number cannot tell "24" from "0024". Only
    // one or two digits take the century.
    const QString yearText = os::trimBlanks(text.split(u'/')[2]);
    if (yearText.size() <= 2) {
        // Within fifty years of today, as two-digit years are read here.
        const int now = QDate::currentDate().year();
        // With the current year at 2024, "99" gives 2099, which is past 2074, so it becomes 1999.
        // "30" gives 2030 and stays; "74" gives 2074, which is not past the bound, so it stays as
        // well.
        year += (now / 100) * 100;
        if (year > now + 50)
            year -= 100;
        if (year <= now - 50)
            year += 100;
    }
    // The text is day/month/year, so part 0 is the day and part 1 is the month.
    const QDate date(year, (*n)[1], (*n)[0]);
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}

std::optional<QTime> textoParaHora(const QString& text) {
    const auto n = numbers(text, u':', 2);
    // Parts are never negative, so only the upper bounds need a check.
    if (!n || (*n)[0] > 23 || (*n)[1] > 59)
        return std::nullopt;
    return QTime((*n)[0], (*n)[1]);
}

PesquisaMontada montaPesquisa(const FiltrosPesquisa& f) {
    PesquisaMontada result;
    // With nothing filled in, the result carries only the message: no statement and no field to
    // focus.
    if (blankDate(f.data1) && blankDate(f.data2) && blankTime(f.hora1) && blankTime(f.hora2) &&
        os::trimBlanks(f.acao).isEmpty() && os::trimBlanks(f.usuario).isEmpty() &&
        os::trimBlanks(f.tabela).isEmpty() && os::trimBlanks(f.conteudo).isEmpty()) {
        result.message = QStringLiteral("Informe algum parâmetro para a pesquisa!");
        return result;
    }

    QStringList conditions;
    // Sets the message and the field to focus. The comma returns below then hand back a result
    // whose statement is empty.
    auto refuse = [&](const char* message, CampoPesquisa field) {
        result.message = QString::fromUtf8(message);
        result.field = field;
    };
    if (!blankDate(f.data1)) {
        const auto d = textoParaData(f.data1);
        if (!d)
            return refuse("Data inicial inválida!", CampoPesquisa::Data1), result;
        conditions << QStringLiteral("(DATA >= ") + dateLiteral(*d) + u')';
    }
    if (!blankDate(f.data2)) {
        const auto d = textoParaData(f.data2);
        if (!d)
            return refuse("Data final inválida!", CampoPesquisa::Data2), result;
        conditions << QStringLiteral("(DATA <= ") + dateLiteral(*d) + u')';
    }
    if (!blankTime(f.hora1)) {
        const auto t = textoParaHora(f.hora1);
        if (!t)
            return refuse("Hora inicial inválida!", CampoPesquisa::Hora1), result;
        // The ":00" and ":59" seconds make both ends cover their whole minute: 10:00 to 10:30
        // gives HORA >= '10:00:00' and HORA <= '10:30:59'.
        conditions << QStringLiteral("(HORA >= ") + timeLiteral(*t, ":00") + u')';
    }
    if (!blankTime(f.hora2)) {
        const auto t = textoParaHora(f.hora2);
        if (!t)
            return refuse("Hora final inválida!", CampoPesquisa::Hora2), result;
        conditions << QStringLiteral("(HORA <= ") + timeLiteral(*t, ":59") + u')';
    }
    if (!os::trimBlanks(f.acao).isEmpty())
        conditions << QStringLiteral("(ACAO = ") + quoted(os::trimBlanks(f.acao)) + u')';
    if (!os::trimBlanks(f.usuario).isEmpty()) {
        conditions << QStringLiteral("(USUARIO = ") + quoted(os::trimBlanks(f.usuario)) + u')';
    }
    if (!os::trimBlanks(f.tabela).isEmpty()) {
        conditions << QStringLiteral("(TABELA = ") + quoted(os::trimBlanks(f.tabela)) + u')';
    }
    if (!os::trimBlanks(f.conteudo).isEmpty()) {
        // The pattern is the trimmed text with "%" on both sides. textFilter keeps the same text
        // without the "%", for marking matches in the memo.
        conditions << QStringLiteral("(LOG LIKE ") +
                          quoted(u'%' + os::trimBlanks(f.conteudo) + u'%') + u')';
        result.textFilter = text::toWindows1252(os::trimBlanks(f.conteudo));
    }

    result.statement = selectLog(conditions);
    result.conditions = conditions;
    // True only when no filter is filled but the dates. At least one date is filled, since the
    // all-blank case returned above.
    result.periodoInteiro =
        blankTime(f.hora1) && blankTime(f.hora2) && os::trimBlanks(f.acao).isEmpty() &&
        os::trimBlanks(f.usuario).isEmpty() && os::trimBlanks(f.tabela).isEmpty() &&
        os::trimBlanks(f.conteudo).isEmpty();
    return result;
}

// The old conditions are kept and one more is added: with lastId 1234567, "(ID > 1234567)".
std::string pesquisaApos(const PesquisaMontada& pesquisa, double lastId) {
    // IDs are whole numbers kept as doubles: 17 digits give any of them back exactly.
    return selectLog(pesquisa.conditions + QStringList{QStringLiteral("(ID > ") +
                                                       QString::number(lastId, 'g', 17) + u')'});
}
