/*
 * Builds the two clipboard forms of a run of result-set entries side by side. add() reads the six
 * fields of one row through dataset::valueText and appends each value to both a tab-separated text
 * and HTML table cells, converting the Windows-1252 bytes as it goes. html() wraps the collected
 * cells in a document only when asked, so cells_ never holds the header. memoryFor() estimates a
 * copy's cost from the rows alone, before any of it is built.
 */
#include "RowCopy.h"

#include "dataset/ResultSet.h"
#include "dataset/ValueText.h"
#include "text/Windows1252.h"

#include <string>
#include <string_view>

namespace {

void appendTsvField(QString& out, std::string_view bytes) {
    // Only a field holding a tab, a line break or a double quote is quoted; any other field is
    // appended as it is.
    if (bytes.find_first_of("\t\r\n\"") == std::string_view::npos) {
        text::appendWindows1252(out, bytes);
        return;
    }
    out += u'"';
    // Each pass writes the bytes up to the next quote, then that quote doubled; with no quote
    // left, substr with npos takes the rest and the loop ends. For example, a"b becomes "a""b".
    for (std::size_t from = 0;;) {
        const std::size_t quote = bytes.find('"', from);
        text::appendWindows1252(out, bytes.substr(from, quote - from));
        if (quote == std::string_view::npos)
            break;
        out += QLatin1String("\"\"");
        from = quote + 1;
    }
    out += u'"';
}

void appendHtmlCell(QString& out, std::string_view bytes) {
    out += QLatin1String("<td>");
    std::size_t plain = 0;  // start of the bytes not yet written
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const char* entity = c == '&'    ? "&amp;"
                             : c == '<'  ? "&lt;"
                             : c == '>'  ? "&gt;"
                             : c == '"'  ? "&quot;"
                             : c == '\n' ? "<br>"
                             : c == '\r' ? "<br>"
                                         : nullptr;
        if (entity == nullptr)
            continue;
        // The plain bytes since the last entity are converted in one piece before the entity is
        // written.
        text::appendWindows1252(out, bytes.substr(plain, i - plain));
        out += QLatin1String(entity);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;  // one break for CR LF
        plain = i + 1;
    }
    text::appendWindows1252(out, bytes.substr(plain));
    out += QLatin1String("</td>");
}

}  // namespace

RowCopy::RowCopy(const dataset::ResultSet& set) : set_(&set) {
    const char* names[] = {"DATA", "HORA", "ACAO", "TABELA", "USUARIO", "LOG"};
    for (int i = 0; i < 6; ++i)
        fields_[i] = set.fieldIndex(names[i]);
}

void RowCopy::add(std::size_t row) {
    // One buffer serves all six calls, and each value is written to both outputs before the next
    // call reuses it.
    std::string scratch;
    cells_ += QLatin1String("<tr>");
    for (int i = 0; i < 6; ++i) {
        const std::string_view value = dataset::valueText(*set_, row, fields_[i], scratch);
        if (i > 0)
            text_ += u'\t';
        appendTsvField(text_, value);
        appendHtmlCell(cells_, value);
    }
    text_ += u'\n';
    cells_ += QLatin1String("</tr>\n");
}

QString RowCopy::html() const {
    return QLatin1String(
               "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
               "charset=utf-8\"></head><body><table border=\"1\" cellspacing=\"0\">\n") +
           cells_ + QLatin1String("</table></body></html>\n");
}

std::size_t RowCopy::memoryFor(const dataset::ResultSet& set, const std::vector<std::size_t>& rows) {
    // The short fields and the markup of an entry take about this much; its
    // text is counted as it is.
    constexpr std::size_t kEntryMarkup = 96;
    const int log = set.fieldIndex("LOG");
    std::size_t characters = 0;
    for (const std::size_t row : rows)
        characters += kEntryMarkup + (log < 0 ? 0 : set.text(row, log).size());
    // Times 2 for two-byte characters and 3 for the text, the cells and the document holding the
    // cells again. For example, 1000 entries with 200-byte texts give (96+200)·1000·6 = 1,776,000
    // bytes.
    return characters * 2 * 3;
}
