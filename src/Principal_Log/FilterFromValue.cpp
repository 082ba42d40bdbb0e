/*
 * Turns a value picked from the result into search filters, or into a message saying why it cannot
 * be one. Both functions copy the filters and change only the date, hour or list fields they
 * concern. List values pass through listRefusal first, so the list filter never receives text it
 * would alter.
 */
#include "FilterFromValue.h"

#include "os/Blanks.h"

namespace {

QString fieldLabel(const QString& field) {
    if (field == u"USUARIO")
        return QStringLiteral("Usuário");
    if (field == u"ACAO")
        return QStringLiteral("Ação");
    if (field == u"TABELA")
        return QStringLiteral("Tabela");
    if (field == u"DATA")
        return QStringLiteral("Data");
    return QStringLiteral("Hora");
}

// The list's filter compares the trimmed text exactly; the list itself takes
// an item that differs only by case in place of the text typed.
QString listRefusal(const QString& field, const QString& value, const QStringList& items) {
    const QString label = fieldLabel(field);
    // Checked before the list: a value with blanks at either end, or an empty one, is refused even
    // if the list holds it.
    if (os::trimBlanks(value) != value || value.isEmpty()) {
        return QStringLiteral(
                   "O valor \"%1\" do campo %2 tem espaços no início ou no fim, que o "
                   "filtro não guarda: a pesquisa não traria este registro.")
            .arg(value, label);
    }
    // An exact match is taken as it is. The loop below only finds case-only differences, such as
    // "admin" against a list holding "ADMIN".
    if (items.contains(value, Qt::CaseSensitive))
        return {};
    for (const QString& item : items) {
        if (item.compare(value, Qt::CaseInsensitive) == 0) {
            return QStringLiteral(
                       "O valor \"%1\" do campo %2 seria trocado pela lista por "
                       "\"%3\": a pesquisa não seria a mesma.")
                .arg(value, label, item);
        }
    }
    // A value in no item, even ignoring case, is accepted as typed.
    return {};
}

}  // namespace

FiltroDoValor filtroDoValor(const FiltrosPesquisa& filtros, const QString& field,
                            const std::optional<QString>& value, const QStringList& listItems) {
    FiltroDoValor out{filtros, {}};
    // A null value leaves the filters unchanged and returns only the message.
    if (!value) {
        out.message = QStringLiteral(
                          "O campo %1 deste registro está em branco: não há filtro "
                          "que o selecione.")
                          .arg(fieldLabel(field));
        return out;
    }
    if (field == u"DATA") {
        // Both ends take the shown date, so the period is that one day.
        out.filtros.data1 = out.filtros.data2 = *value;
    } else if (field == u"HORA") {
        // The hour is the first two characters: "14:35:20" gives "14:00" to "14:59".
        const QString hour = value->left(2);
        out.filtros.hora1 = hour + QStringLiteral(":00");
        out.filtros.hora2 = hour + QStringLiteral(":59");
    } else if (field == u"USUARIO" || field == u"ACAO" || field == u"TABELA") {
        out.message = listRefusal(field, *value, listItems);
        // On refusal, the returned filters are the unchanged copy.
        if (!out.ok())
            return out;
        QString& target = field == u"USUARIO" ? out.filtros.usuario
                          : field == u"ACAO"  ? out.filtros.acao
                                              : out.filtros.tabela;
        // Replaces whatever the list filter held; the other filters stay.
        target = *value;
    } else {
        // Any other field leaves the filters unchanged with this message.
        out.message = QStringLiteral("Não há filtro para este campo.");
    }
    return out;
}

FiltrosPesquisa filtrosDoPeriodo(const FiltrosPesquisa& filtros, const Timeline& timeline,
                                 int first, int last) {
    FiltrosPesquisa out = filtros;
    // The keys are hours of timeline.day, padded to two digits: first 9 and last 11 give "09:00"
    // to "11:59".
    if (timeline.byHour) {
        out.data1 = out.data2 = Timeline::dayText(timeline.day);
        out.hora1 = QStringLiteral("%1:00").arg(first, 2, 10, QLatin1Char('0'));
        out.hora2 = QStringLiteral("%1:59").arg(last, 2, 10, QLatin1Char('0'));
    } else {
        // Here the keys are days, turned into text by Timeline::dayText.
        out.data1 = Timeline::dayText(first);
        out.data2 = Timeline::dayText(last);
    }
    return out;
}
