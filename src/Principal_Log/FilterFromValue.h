#pragma once

#include "Pesquisa.h"
#include "Timeline.h"

#include <QString>
#include <QStringList>

#include <optional>

// The filters with a value of the result put into its field's filter, the
// others kept: a user, an action or a table into its list; a date into both
// date fields; a time into both time fields as its whole hour. A value the
// filter would not select exactly is refused with a message, and the filters
// stay as they were:
//   TABELA null                    refused: no filter selects a blank table
//   USUARIO " ana"                 refused: the filter drops the blanks around it
//   USUARIO "admin", list "ADMIN"  refused: the list would make it "ADMIN"
//   HORA "14:35:20"                hora1 "14:00", hora2 "14:59"
//   DATA "05/03/2024"              data1 and data2 "05/03/2024"
struct FiltroDoValor {
    FiltrosPesquisa filtros;
    QString message;  // why the value cannot be a filter; empty when it can
    bool ok() const { return message.isEmpty(); }
};

// `field` is the result's field name, `value` the text the grid shows for it
// (none for null), `listItems` the items of the list that field's filter is
// chosen from, if any.
FiltroDoValor filtroDoValor(const FiltrosPesquisa& filtros, const QString& field,
                            const std::optional<QString>& value, const QStringList& listItems);

// The filters with the keys `first` to `last` of the timeline as their
// period: the days into the date fields, or for a timeline of one day by hour,
// that day and the hours from the first's hh:00 to the last's hh:59. The
// other filters are kept.
FiltrosPesquisa filtrosDoPeriodo(const FiltrosPesquisa& filtros, const Timeline& timeline,
                                 int first, int last);
