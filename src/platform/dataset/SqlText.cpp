/*
 * Reads SQL text as a flat list of tokens and answers narrow questions about it from that list.
 * tokenize drops blanks and both kinds of comment, keeps each quoted run whole as one token,
 * upper-cases words, and records each token's byte offsets and parenthesis depth.
 * parseSimpleSelect, trailingOrderBy and selectsAlikeEachRun each tokenize afresh, then match
 * keywords and symbols by position through isWord and isSymbol. sqlQuoted goes the other way and
 * builds a literal or a quoted name to put into a statement.
 */
#include "SqlText.h"

#include "text/AsciiCase.h"

#include <set>

namespace dataset {

namespace {

struct Token {
    enum Kind { Word, Other } kind;
    std::string text;  // words upper-cased
    std::size_t begin;
    std::size_t end;
    // Both parentheses of a pair carry the depth outside them: "(" is recorded before the count
    // rises and ")" after it falls. An unmatched ")" makes the depth negative.
    int depth;  // parentheses around it
};

bool wordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool wordChar(char c) {
    return wordStart(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Skips a quoted run starting at `i` (its opening quote); a doubled quote stays inside.
std::size_t skipQuoted(std::string_view sql, std::size_t i) {
    const char q = sql[i++];
    while (i < sql.size()) {
        if (sql[i] == q) {
            // Two quotes in a row are one escaped quote, so 'it''s' ends only at its last quote.
            if (i + 1 < sql.size() && sql[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    int depth = 0;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        // Blanks, line ends and every other control byte only separate tokens and are dropped.
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            // An unclosed block comment swallows the rest of the text.
            i = close == std::string_view::npos ? sql.size() : close + 2;
        } else if (wordStart(c)) {
            const std::size_t begin = i;
            while (i < sql.size() && wordChar(sql[i]))
                ++i;
            tokens.push_back(
                {Token::Word, text::asciiUpper(sql.substr(begin, i - begin)), begin, i, depth});
        } else if (c == '\'' || c == '"') {
            const std::size_t begin = i;
            // A literal or double-quoted name becomes one Other token, with its quotes and its
            // case kept, so nothing inside it can match a keyword.
            i = skipQuoted(sql, i);
            tokens.push_back(
                {Token::Other, std::string(sql.substr(begin, i - begin)), begin, i, depth});
        } else {
            // Anything else becomes a one-character token, each digit and each byte above ASCII
            // included.
            if (c == ')')
                --depth;
            tokens.push_back({Token::Other, std::string(1, c), i, i + 1, depth});
            if (c == '(')
                ++depth;
            ++i;
        }
    }
    return tokens;
}

bool isWord(const std::vector<Token>& t, std::size_t i, std::string_view word) {
    return i < t.size() && t[i].kind == Token::Word && t[i].text == word;
}

bool isSymbol(const std::vector<Token>& t, std::size_t i, std::string_view symbol) {
    return i < t.size() && t[i].kind == Token::Other && t[i].text == symbol;
}

}  // namespace

std::optional<SimpleSelect> parseSimpleSelect(std::string_view sql) {
    const std::vector<Token> t = tokenize(sql);
    if (!isWord(t, 0, "SELECT") || !isSymbol(t, 1, "*") || !isWord(t, 2, "FROM"))
        return {};
    if (t.size() < 4 || t[3].kind != Token::Word)
        return {};
    if (t.size() > 4) {
        const bool clause = isWord(t, 4, "WHERE") ||
                            (isWord(t, 4, "ORDER") && isWord(t, 5, "BY")) || isWord(t, 4, "PLAN") ||
                            isWord(t, 4, "ROWS");
        if (!clause)
            return {};
    }
    // The table is cut from the original text rather than the upper-cased token, so its case stays
    // as written. For "select * from Orders where x = 1" this gives table Orders and afterStar 8.
    return SimpleSelect{std::string(sql.substr(t[3].begin, t[3].end - t[3].begin)), t[1].end};
}

std::vector<std::string> trailingOrderBy(std::string_view sql) {
    const std::vector<Token> t = tokenize(sql);
    std::size_t at = t.size();
    // Walking back from the end finds the last ORDER BY at depth 0 and passes over one inside a
    // subquery's parentheses. The loop stops at 1, so i - 1 stays valid.
    for (std::size_t i = t.size(); i-- > 1;) {
        if (t[i].depth == 0 && isWord(t, i, "BY") && isWord(t, i - 1, "ORDER")) {
            at = i + 1;
            break;
        }
    }
    std::vector<std::string> names;
    if (at >= t.size())
        return names;
    for (std::size_t i = at; i < t.size();) {
        if (t[i].kind != Token::Word)
            return {};
        names.push_back(t[i].text);
        ++i;
        if (isWord(t, i, "ASC") || isWord(t, i, "ASCENDING"))
            ++i;
        if (i == t.size())
            break;
        // "ORDER BY a ASC, b" gives A and B, while "ORDER BY a DESC" stops here, because DESC is
        // not a comma.
        if (!isSymbol(t, i, ","))
            return {};
        ++i;
        if (i == t.size())
            return {};
    }
    return names;
}

bool selectsAlikeEachRun(std::string_view sql) {
    // Words a "(" may follow: clauses, and functions of their arguments alone.
    static const std::set<std::string, std::less<>> beforeParenthesis = {
        "WHERE",    "AND",      "OR",          "NOT",         "IN",        "EXISTS",
        "SINGULAR", "SELECT",   "FROM",        "ON",          "CAST",      "UPPER",
        "LOWER",    "TRIM",     "IIF",         "ABS",         "SUBSTRING", "NULLIF",
        "EXTRACT",  "COALESCE", "CHAR_LENGTH", "OCTET_LENGTH"};
    static const std::set<std::string, std::less<>> ofTheMoment = {
        "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "LOCALTIME",  "LOCALTIMESTAMP",
        "NEXT",  // VALUE FOR a sequence
        "'NOW'",        "'TODAY'",      "'TOMORROW'",        "'YESTERDAY'"};
    const std::vector<Token> t = tokenize(sql);
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::string text = text::asciiUpper(t[i].text);
        // A date word may be written with blanks around it inside its quotes.
        if (text.size() > 2 && text.front() == '\'') {
            const std::size_t first = text.find_first_not_of(' ', 1);
            const std::size_t last = text.find_last_not_of(' ', text.size() - 2);
            // An all-blank literal finds the closing quote first and the opening quote last, so
            // first exceeds last and the text is kept as it is.
            if (first <= last)
                text = "'" + text.substr(first, last - first + 1) + "'";
        }
        if (ofTheMoment.count(text) != 0)
            return false;
        if (t[i].kind == Token::Word && isSymbol(t, i + 1, "(") &&
            beforeParenthesis.count(t[i].text) == 0)
            return false;
    }
    return true;
}

std::string sqlQuoted(std::string_view text, char quote) {
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    return out + quote;
}

}  // namespace dataset
