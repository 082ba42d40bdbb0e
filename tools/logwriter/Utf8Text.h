#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace logwriter {

// The writer's texts come in UTF-8 (its command line, its own vocabulary) and
// go to the log as Windows-1252 bytes. Nothing when the text is not UTF-8 or
// holds a character that Windows-1252 cannot write.
std::optional<std::string> utf8ToWindows1252(std::string_view utf8);

}  // namespace logwriter
