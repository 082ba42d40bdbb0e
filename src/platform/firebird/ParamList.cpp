/*
 * Looks up and sets values in name=value lines, matching names up to the first '=' and ignoring
 * ASCII case.
 */
#include "ParamList.h"

#include "text/AsciiCase.h"

namespace firebird {

namespace {

bool sameName(std::string_view line, std::string_view name) {
    const auto eq = line.find('=');
    return eq != std::string_view::npos && text::equalsIgnoringAsciiCase(line.substr(0, eq), name);
}

}  // namespace

std::optional<std::string> ParamList::find(std::string_view name) const {
    for (const auto& line : lines_) {
        if (sameName(line, name))
            return line.substr(name.size() + 1);
    }
    return std::nullopt;
}

void ParamList::setValue(std::string_view name, std::string_view value) {
    for (auto& line : lines_) {
        if (sameName(line, name)) {
            // Only the first matching line changes, and it keeps its own spelling of the name.
            line = std::string(line.substr(0, name.size())) + "=" + std::string(value);
            return;
        }
    }
    // A name not found gets a new line at the end.
    lines_.push_back(std::string(name) + "=" + std::string(value));
}

}  // namespace firebird
