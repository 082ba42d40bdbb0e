#include "EntryDates.h"

#include "firebird/IscDate.h"

#include <cstdio>
#include <string>

namespace logwriter {

namespace {

// One prepared block of UPDATE statements by ID, its values given as
// parameters. The block's variables are written :"I0" because a bare :I0 would
// read as a parameter of the statement itself.
std::string blockText() {
    std::string params, body;
    for (std::size_t i = 0; i < EntryDates::kBlock; ++i) {
        const std::string n = std::to_string(i);
        params += (i ? ",\n  I" : "  I") + n + " DOUBLE PRECISION = ?, D" + n + " DATE = ?, H" + n +
                  " TIME = ?";
        body += "  UPDATE LOG SET DATA = :\"D" + n + "\", HORA = :\"H" + n + "\" WHERE ID = :\"I" +
                n + "\";\n";
    }
    return "EXECUTE BLOCK (\n" + params + ")\nAS\nBEGIN\n" + body + "END";
}

}  // namespace

EntryDates::EntryDates(firebird::Attachment& attachment)
    : bulk_(attachment, blockText(), 5000 / kBlock) {}

void EntryDates::set(double id, ISC_DATE date, int secondOfDay) {
    const auto d = firebird::civilFromIscDate(date);
    char idText[32], dateText[16], timeText[16];
    std::snprintf(idText, sizeof idText, "%.17g", id);
    std::snprintf(dateText, sizeof dateText, "%04d-%02d-%02d", d.year, d.month, d.day);
    std::snprintf(timeText, sizeof timeText, "%02d:%02d:%02d", secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    last_ = {idText, dateText, timeText};
    put();
}

void EntryDates::commit() {
    // A short last block repeats its last entry: setting it again is harmless.
    while (pending_ > 0)
        put();
    bulk_.commit();
}

void EntryDates::put() {
    auto& st = bulk_.statement();
    const int at = static_cast<int>(pending_ * 3);
    for (int i = 0; i < 3; ++i)
        st.setStringAt(at + i, last_[static_cast<std::size_t>(i)]);
    if (++pending_ == kBlock) {
        bulk_.execute();
        pending_ = 0;
    }
}

}  // namespace logwriter
