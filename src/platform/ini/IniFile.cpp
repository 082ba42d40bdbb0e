/*
 * Reads and rewrites single values in INI text while keeping the other lines and their line
 * endings as written. splitLines cuts the text into bodies and endings, sectionOf and keyOf
 * classify each body, and findValue and withValue walk those lines. Both use only the first
 * section whose name matches, ignoring ASCII case and surrounding blanks. IniFile loads the whole
 * file for either call, and writeString then replaces the file whole through os::replaceFile.
 */
#include "IniFile.h"

#include "os/Blanks.h"
#include "os/Os.h"
#include "text/AsciiCase.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace ini {

namespace {

// Views into the split text. Each body followed by its end, taken in order, gives the input back,
// which is what lets withValue rewrite one line alone.
struct Line {
    std::string_view body;  // without its line ending
    std::string_view end;   // "\n", "\r\n" or empty for an unterminated last line
};

// A CR just before an LF goes into the end, so "a\r\nb" gives bodies "a" and "b" with ends "\r\n"
// and empty. Empty text gives no lines.
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto nl = text.find('\n', at);
        if (nl == std::string_view::npos) {
            lines.push_back({text.substr(at), {}});
            break;
        }
        std::size_t bodyEnd = nl;
        if (bodyEnd > at && text[bodyEnd - 1] == '\r')
            --bodyEnd;
        lines.push_back({text.substr(at, bodyEnd - at), text.substr(bodyEnd, nl + 1 - bodyEnd)});
        at = nl + 1;
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<std::string_view> sectionOf(std::string_view body) {
    const std::string_view t = os::trimBlanks(body);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    // The first ']' ends the name and the rest is ignored, so "[ Main ] ; note" gives "Main".
    const auto close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return os::trimBlanks(t.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// The first '=' splits the line. The key is trimmed but the value keeps its blanks, so " Port = 80
// " gives "Port" and " 80 ".
std::optional<KeyLine> keyOf(std::string_view body) {
    const std::string_view t = os::trimBlanks(body);
    if (t.empty() || t.front() == ';')
        return std::nullopt;
    const auto eq = body.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{os::trimBlanks(body.substr(0, eq)), body.substr(eq + 1)};
}

// Throws for names that findValue would not read back: blank names, and names holding a line break
// or the separator ('=' for keys, ']' for sections).
void checkName(std::string_view what, std::string_view name) {
    const bool isKey = what == "key";
    const std::string_view t = os::trimBlanks(name);
    // A key line that starts like a comment or a section would not read back as a key.
    const bool readsAsOther = isKey && !t.empty() && (t.front() == ';' || t.front() == '[');
    if (t.empty() || name.find_first_of("\r\n") != std::string_view::npos ||
        name.find(isKey ? '=' : ']') != std::string_view::npos || readsAsOther) {
        throw IniError("Invalid INI " + std::string(what) + " name");
    }
}

}  // namespace

// Lines before the first section header are never searched, and the value is returned untrimmed.
std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    bool inSection = false;
    for (const Line& line : splitLines(text)) {
        if (auto name = sectionOf(line.body)) {
            if (inSection)
                return std::nullopt;  // only the first such section counts
            inSection = text::equalsIgnoringAsciiCase(*name, os::trimBlanks(section));
            continue;
        }
        if (!inSection)
            continue;
        if (auto kv = keyOf(line.body);
            kv && text::equalsIgnoringAsciiCase(kv->key, os::trimBlanks(key))) {
            return std::string(kv->value);
        }
    }
    return std::nullopt;
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    checkName("section", section);
    checkName("key", key);
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        // A line break would start a line of its own and change other keys.
        throw IniError("INI values cannot hold line breaks");
    }
    const std::vector<Line> lines = splitLines(text);
    // New lines copy the first line's ending, and use LF for empty text.
    const std::string_view eol = (!lines.empty() && lines.front().end == "\r\n") ? "\r\n" : "\n";
    const std::string entry = std::string(key) + "=" + std::string(value);

    // Find the section, its key line, and the last non-blank line inside it.
    std::optional<std::size_t> sectionLine, keyLine, lastFilled;
    // lastFilled starts at the header, so in an empty section the new line goes right below it,
    // before any blank lines.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = sectionOf(lines[i].body)) {
            if (sectionLine)
                break;
            if (text::equalsIgnoringAsciiCase(*name, os::trimBlanks(section))) {
                sectionLine = i;
                lastFilled = i;
            }
            continue;
        }
        if (!sectionLine)
            continue;
        if (!os::trimBlanks(lines[i].body).empty())
            lastFilled = i;
        if (auto kv = keyOf(lines[i].body);
            kv && text::equalsIgnoringAsciiCase(kv->key, os::trimBlanks(key))) {
            keyLine = i;
            break;
        }
    }

    std::string out;
    out.reserve(text.size() + entry.size() + section.size() + 8);
    auto emitLine = [&](std::size_t i) {
        out += lines[i].body;
        out += lines[i].end;
    };
    // Needed only when the last line has no ending, since every other line brings its own.
    auto ensureEnded = [&] {
        // An unterminated last line ending in CR keeps that CR only before a CR LF.
        if (!out.empty() && out.back() == '\r') {
            out += "\r\n";
        } else if (!out.empty() && out.back() != '\n') {
            out += eol;
        }
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (keyLine && i == *keyLine) {
            out += entry;
            out += lines[i].end.empty() ? std::string_view() : lines[i].end;
            continue;
        }
        emitLine(i);
        // Without the key, the new line follows the section's last non-blank line; without the
        // section, it comes after everything.
        if (!keyLine && lastFilled && i == *lastFilled) {
            ensureEnded();
            out += entry;
            out += eol;
        }
    }
    if (!sectionLine) {
        ensureEnded();
        out += "[";
        out += section;
        out += "]";
        out += eol;
        out += entry;
        out += eol;
    }
    return out;
}

// Both an unopenable file and a missing key give the fallback, but a key with an empty value gives
// empty text.
std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return std::string(fallback);
    std::ostringstream content;
    content << in.rdbuf();
    return findValue(content.str(), section, key).value_or(std::string(fallback));
}

// A missing file starts as empty text, while one that exists but cannot be read throws rather than
// being replaced. Invalid names throw before anything is written.
void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::string current;
    {
        std::ifstream in(path_, std::ios::binary);
        if (in) {
            std::ostringstream content;
            content << in.rdbuf();
            if (in.bad())
                throw IniError("Unable to write to " + path_);
            current = content.str();
        } else if (os::fileExists(path_) || os::directoryExists(path_)) {
            // Unreadable: writing would lose what it holds.
            throw IniError("Unable to write to " + path_);
        }
    }
    const std::string updated = withValue(current, section, key, value);
    if (auto error = os::replaceFile(path_, updated)) {
        throw IniError("Unable to write to " + path_ + ": " + *error);
    }
}

}  // namespace ini
