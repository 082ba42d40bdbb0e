#pragma once

#include "dataset/FieldDef.h"

#include <vector>

namespace testsupport {

// The fields of the log's table as the server describes them, in order: for
// tests that build a result in memory.
inline std::vector<dataset::FieldDef> logFields() {
    using dataset::FieldType;
    return {{"ID", FieldType::Float, 0, true},     {"DATA", FieldType::Date, 0, false},
            {"HORA", FieldType::Time, 0, false},   {"USUARIO", FieldType::String, 30, false},
            {"ACAO", FieldType::String, 8, false}, {"TABELA", FieldType::String, 31, false},
            {"LOG", FieldType::Memo, 0, false}};
}

}  // namespace testsupport
