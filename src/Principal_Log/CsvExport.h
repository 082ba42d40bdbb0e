#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace dataset {
class ResultSet;
}

enum class CsvOutcome { Saved, Cancelled, Failed };

struct CsvSaveResult {
    CsvOutcome outcome = CsvOutcome::Saved;
    std::string failure;  // the operating system's text, when it failed
};

// Told the entries written so far before each `step` entries, the first time
// with 0; false stops the save.
struct CsvProgress {
    std::function<bool(std::size_t written)> told;
    std::size_t step = 50000;
};

// Writes entries of the log to `path` as spreadsheets read CSV: the UTF-8
// byte-order mark, the line "ID;DATA;HORA;USUARIO;ACAO;TABELA;LOG", then one
// line per entry with those fields, every line ended by CR LF. A field that
// holds ";", a double quote, CR or LF is put in double quotes with its quotes
// doubled. ID without decimals, DATA dd/MM/yyyy, HORA HH:mm:ss, texts from
// Windows-1252 to UTF-8, a null field empty.
//
// Streamed into a temporary file beside `path` that replaces it only when
// complete: the file is never held whole in memory, and a failed or
// cancelled save keeps the previous file.
CsvSaveResult saveCsv(const dataset::ResultSet& set, const std::string& path,
                      const CsvProgress& progress = {});
// The same with the set's rows in the order given.
CsvSaveResult saveCsv(const dataset::ResultSet& set, std::span<const std::size_t> rows,
                      const std::string& path, const CsvProgress& progress = {});
