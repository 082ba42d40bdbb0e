/*
 * Reads and writes the operator's named filter sets as a sectioned text file, and sums up a set in
 * one line. kFields ties each key of the file to a FiltrosPesquisa member, so fileText and Reader
 * follow the same list and order. load() hands the file's bytes to a Reader, which decodes it line
 * by line, keeps every set it can and collects problems; damageReport turns those into one
 * message. save() refuses to write over a file that existed but could not be opened, and otherwise
 * writes every set through os::replaceFile.
 */
#include "SavedFilters.h"

#include "os/Blanks.h"
#include "os/Os.h"
#include "text/AsciiCase.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// A key of the file and the member it fills, reached as filtros.*member.
struct Field {
    const char* key;
    QString FiltrosPesquisa::*member;
};

// In the order of the window's fields.
constexpr std::array<Field, 8> kFields{{
    {"Data1", &FiltrosPesquisa::data1},
    {"Data2", &FiltrosPesquisa::data2},
    {"Hora1", &FiltrosPesquisa::hora1},
    {"Hora2", &FiltrosPesquisa::hora2},
    {"Usuario", &FiltrosPesquisa::usuario},
    {"Acao", &FiltrosPesquisa::acao},
    {"Tabela", &FiltrosPesquisa::tabela},
    {"Conteudo", &FiltrosPesquisa::conteudo},
}};

// More problems than this are counted, not listed.
constexpr qsizetype kListedProblems = 10;
// The summary shows this much of the content filter.
constexpr qsizetype kSummaryText = 40;

bool sameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// A template so that one search serves the const vector in find() and taken() and the mutable one
// in put() and remove(). Only the wanted name is trimmed; stored names are compared as they are.
template <typename Filters>
auto named(Filters& filters, const QString& name) {
    const QString wanted = name.trimmed();
    return std::find_if(filters.begin(), filters.end(),
                        [&](const SavedFilter& f) { return sameName(f.name, wanted); });
}

// Line breaks become \n and \r so a value stays on one line. The backslash and the closing
// character get a backslash in front; with a closing '"', a"b\c becomes a\"b\\c.
QString escaped(const QString& text, QChar closing) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else {
            if (c == u'\\' || c == closing)
                out += u'\\';
            out += c;
        }
    }
    return out;
}

// closed is false when the line ended first, and end is then the line's length.
struct Escaped {
    QString text;
    bool closed = false;
    qsizetype end = 0;  // just after the closing character
};

// The escaped text from `from` up to the first unescaped `closing`.
Escaped unescaped(QStringView line, qsizetype from, QChar closing) {
    Escaped e;
    for (qsizetype i = from; i < line.size(); ++i) {
        const QChar c = line[i];
        // An escaped character is consumed by ++i before this check sees it, so \" never closes a
        // value.
        if (c == closing) {
            e.closed = true;
            e.end = i + 1;
            return e;
        }
        // \n and \r give line breaks, and any other escaped character stands for itself. A
        // backslash at the very end of the line is kept as a backslash.
        if (c == u'\\' && i + 1 < line.size()) {
            const QChar next = line[++i];
            e.text += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
        } else {
            e.text += c;
        }
    }
    e.end = line.size();
    return e;
}

// The sets of a file's text and what could not be read in it.
class Reader {
  public:
    void read(const QByteArray& bytes) {
        // Splitting on LF and dropping a trailing CR reads both LF and CR LF files. A final
        // newline gives a last empty line, which readLine skips.
        const QList<QByteArray> lines = bytes.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QByteArray raw = lines[i];
            if (raw.endsWith('\r'))
                raw.chop(1);
            lineNumber_ = static_cast<int>(i + 1);
            // Stateless: a sequence cut at the line's end is an error too.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            const QString line = utf8.decode(raw);
            // The line is still read after a decoding error, with whatever the decoder put in
            // place of the bad bytes.
            if (utf8.hasError())
                problem(QStringLiteral("texto que não é UTF-8 válido"));
            readLine(line);
        }
        // No header follows the last set to close it.
        endSet();
    }

    std::vector<SavedFilter> filters;
    QStringList problems;

  private:
    // The set being read, its header's line for the problems reported when it closes, and which of
    // kFields it has had so far.
    struct OpenSet {
        SavedFilter set;
        int line = 0;
        std::array<bool, kFields.size()> given{};
    };

    void problem(const QString& what) {
        problems << QStringLiteral("linha %1: %2").arg(lineNumber_).arg(what);
    }

    void readLine(const QString& line) {
        const QString trimmed = line.trimmed();
        // Blank lines and lines starting with ';' or '#' are comments.
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            return;
        if (trimmed.startsWith(u'[')) {
            readName(trimmed);
            return;
        }
        // The key ends at the first '=' of the line; any later '=' belongs to the value.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            problem(QStringLiteral("texto não reconhecido"));
            return;
        }
        readValue(line.left(equals).trimmed(), QStringView(line).mid(equals + 1));
    }

    void readName(const QString& trimmed) {
        // A new header closes the previous set first, so that set's problems are listed before the
        // new name's.
        endSet();
        const Escaped e = unescaped(trimmed, 1, u']');
        if (!e.closed)
            problem(QStringLiteral("nome cortado"));
        else if (!os::isBlank(trimmed.mid(e.end)))
            problem(QStringLiteral("texto depois do nome"));
        // A set is opened even after a cut name or trailing text, so the fields that follow are
        // read instead of being reported as outside a filter.
        open_.emplace();
        open_->line = lineNumber_;
        open_->set.name = e.text.trimmed();
        if (open_->set.name.isEmpty()) {
            problem(QStringLiteral("filtros sem nome"));
            open_->set.name = QStringLiteral("Sem nome");
        }
    }

    void readValue(const QString& key, QStringView rest) {
        if (!open_) {
            problem(QStringLiteral("campo fora de um filtro"));
            return;
        }
        std::size_t field = 0;
        const std::string keyBytes = key.toStdString();
        // Keys match without regard to ASCII case, so DATA1 and data1 both fill data1.
        while (field < kFields.size() &&
               !text::equalsIgnoringAsciiCase(keyBytes, kFields[field].key))
            ++field;
        if (field == kFields.size()) {
            problem(QStringLiteral("campo desconhecido \"%1\"").arg(key));
            return;
        }
        // The first of repeated keys wins; a later one is only reported.
        if (open_->given[field]) {
            problem(QStringLiteral("campo %1 repetido").arg(QLatin1String(kFields[field].key)));
            return;
        }
        // A field is marked given before its quotes are checked, so a field with a bad value still
        // counts for completeness.
        open_->given[field] = true;
        QString& value = open_->set.filtros.*kFields[field].member;
        const QStringView text = rest.trimmed();
        if (!text.startsWith(u'"')) {
            problem(QStringLiteral("valor sem aspas"));
            // Without quotes, the raw rest of the line is kept as the value, neither trimmed nor
            // unescaped.
            value = rest.toString();
            return;
        }
        const Escaped e = unescaped(text, 1, u'"');
        value = e.text;
        if (!e.closed)
            problem(QStringLiteral("valor cortado"));
        else if (e.end < text.size())
            problem(QStringLiteral("texto depois do valor"));
    }

    void endSet() {
        if (!open_)
            return;
        SavedFilter set = std::move(open_->set);
        const bool whole =
            std::all_of(open_->given.begin(), open_->given.end(), [](bool g) { return g; });
        const int line = open_->line;
        open_.reset();
        // Problems found when a set closes are reported at its header's line; the current line is
        // put back afterwards.
        const int current = std::exchange(lineNumber_, line);
        if (!whole)
            problem(QStringLiteral("os filtros \"%1\" estão incompletos").arg(set.name));
        if (taken(set.name)) {
            QString free;
            // The first free number from 2 up is used. With "A" and "A (2)" already loaded, a
            // third "A" becomes "A (3)".
            for (int n = 2; free.isEmpty() || taken(free); ++n)
                free = QStringLiteral("%1 (%2)").arg(set.name, QString::number(n));
            problem(QStringLiteral("o nome \"%1\" se repete; carregado como \"%2\"")
                        .arg(set.name, free));
            set.name = free;
        }
        lineNumber_ = current;
        filters.push_back(std::move(set));
    }

    bool taken(const QString& name) const { return named(filters, name) != filters.end(); }

    int lineNumber_ = 0;
    std::optional<OpenSet> open_;
};

QString damageReport(const std::string& path, const QStringList& problems) {
    QString report = QStringLiteral("O arquivo de filtros salvos \"%1\" está danificado:\n")
                         .arg(QString::fromStdString(path));
    // mid clamps, so up to kListedProblems problems are all listed.
    report += problems.mid(0, kListedProblems).join(u'\n');
    if (problems.size() > kListedProblems)
        report += QStringLiteral("\ne mais %1 problema(s).").arg(problems.size() - kListedProblems);
    report += QStringLiteral(
        "\n\nOs filtros que puderam ser lidos foram carregados e serão gravados de novo ao "
        "salvar ou excluir filtros.");
    return report;
}

QByteArray fileText(const std::vector<SavedFilter>& filters) {
    QString text = QStringLiteral(
        "# Filtros salvos do Visualizador de Log, em UTF-8: [nome] e os oito campos entre "
        "aspas.\n");
    for (const SavedFilter& f : filters) {
        // Every key of every set is written quoted and escaped, in the order of kFields, so the
        // file reads back with no problems and the same texts.
        text += QStringLiteral("\n[") + escaped(f.name, u']') + QStringLiteral("]\n");
        for (const Field& field : kFields) {
            text += QLatin1String(field.key) + QStringLiteral("=\"") +
                    escaped(f.filtros.*field.member, u'"') + QStringLiteral("\"\n");
        }
    }
    return text.toUtf8();
}

std::runtime_error writeError(const std::string& path, const std::string& reason) {
    return std::runtime_error("Não foi possível gravar os filtros salvos em \"" + path +
                              "\": " + reason);
}

// A blank date or time reads back as its separators alone.
bool given(const QString& text) {
    // Only a character above space that is not '/' or ':' counts, so a date mask with no digits is
    // not given.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c > u' ' && c != u'/' && c != u':'; });
}

// Gives "a à b", "desde a" or "até b", or an empty string when neither end is given; filterSummary
// leaves an empty range out.
QString range(const QString& from, const QString& to) {
    const bool hasFrom = given(from);
    const bool hasTo = given(to);
    if (hasFrom && hasTo)
        return os::trimBlanks(from) + QStringLiteral(" à ") + os::trimBlanks(to);
    if (hasFrom)
        return QStringLiteral("desde ") + os::trimBlanks(from);
    if (hasTo)
        return QStringLiteral("até ") + os::trimBlanks(to);
    return {};
}

}  // namespace

std::string SavedFilters::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/tracora/filtros-salvos.ini";
}

SavedFilters::SavedFilters(std::string path) : path_(std::move(path)) {}

void SavedFilters::load() {
    // The state is reset first, so a missing file leaves an empty list and no damage from an
    // earlier load.
    filters_.clear();
    damage_.clear();
    unreadable_ = false;
    QFile file(QString::fromStdString(path_));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // This makes save() refuse, so a file that could not be opened is never replaced by an
        // empty list.
        unreadable_ = true;
        damage_ = QStringLiteral("O arquivo de filtros salvos \"%1\" não pôde ser lido: %2.")
                      .arg(QString::fromStdString(path_), file.errorString());
        return;
    }
    Reader reader;
    reader.read(file.readAll());
    // The sets that were read are kept even when problems were found.
    filters_ = std::move(reader.filters);
    if (!reader.problems.isEmpty())
        damage_ = damageReport(path_, reader.problems);
}

const SavedFilter* SavedFilters::find(const QString& name) const {
    const auto at = named(filters_, name);
    return at == filters_.end() ? nullptr : &*at;
}

bool SavedFilters::put(const QString& name, const FiltrosPesquisa& filtros) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Replacing stores the new spelling too, in the set's old place.
    if (const auto at = named(filters_, trimmed); at != filters_.end())
        *at = {trimmed, filtros};
    else
        filters_.push_back({trimmed, filtros});
    return true;
}

bool SavedFilters::remove(const QString& name) {
    const auto at = named(filters_, name);
    if (at == filters_.end())
        return false;
    filters_.erase(at);
    return true;
}

void SavedFilters::save() const {
    if (unreadable_)
        throw writeError(path_, "o arquivo existente não pôde ser lido, e não será substituído.");
    // The folder is created only when the path has a slash after its first character.
    const auto slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0 && !os::createDirectories(path_.substr(0, slash)))
        throw writeError(path_, "a pasta não pôde ser criada.");
    const QByteArray text = fileText(filters_);
    // A returned error text stops the save and becomes the message of the exception.
    if (auto error = os::replaceFile(path_, std::string_view(text.constData(), text.size())))
        throw writeError(path_, *error + ".");
}

QString filterSummary(const FiltrosPesquisa& filtros) {
    QStringList parts;
    if (const QString r = range(filtros.data1, filtros.data2); !r.isEmpty())
        parts << QStringLiteral("Data: ") + r;
    if (const QString r = range(filtros.hora1, filtros.hora2); !r.isEmpty())
        parts << QStringLiteral("Hora: ") + r;
    const std::pair<const char*, const QString*> texts[] = {
        {"Usuário", &filtros.usuario},
        {"Ação", &filtros.acao},
        {"Tabela", &filtros.tabela},
        {"Conteúdo", &filtros.conteudo},
    };
    for (const auto& [label, value] : texts) {
        QString shown = os::trimBlanks(*value);
        if (shown.isEmpty())
            continue;
        // A longer text is cut to kSummaryText characters and ends with an ellipsis.
        if (shown.size() > kSummaryText)
            shown = shown.left(kSummaryText) + u'…';
        parts << QString::fromUtf8(label) + QStringLiteral(": ") + shown;
    }
    return parts.isEmpty() ? QStringLiteral("Sem filtros") : parts.join(QStringLiteral("; "));
}
