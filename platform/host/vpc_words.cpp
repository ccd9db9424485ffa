// Shell words: written by the recorder and by viewof, read back by viewof.
#include "platform/host/vpc_words.h"

#include <cstdio>
#include <cstring>

namespace {

// The two double-quoted forms, as written and as recognised.
constexpr const char* printf_open = "$(printf ";
constexpr const char* printf_close = ")";
constexpr const char* newline_form = "${IFS#??}";

bool plain(unsigned char c)
{
    // strchr also finds the NUL that ends its list, so without the c != 0 test a NUL byte would
    // pass as plain.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("_./:=+,%@-", c) != nullptr);
}

// Bytes from 0x80 up are neither control nor plain, so a word with UTF-8 letters goes into single
// quotes unchanged.
bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool starts(const std::string& line, size_t i, const char* text)
{
    // compare throws when i is past the end of the line, so callers keep i at or below its size;
    // at the end itself the answer is simply false.
    return line.compare(i, std::strlen(text), text) == 0;
}

std::string single_quoted(const std::string& text)
{
    std::string quoted = "'";
    // it's becomes 'it'\''s': the quotes close, an escaped quote stands alone, and the quotes open
    // again.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// printf's format for `text`: control bytes as \NNN (always three digits, so
// that a digit after one is not read into it), \ and % doubled.
std::string printf_format(const std::string& text)
{
    std::string format;
    for (unsigned char c : text) {
        if (control(c)) {
            // A backslash, three digits and the NUL take five bytes; the highest control byte,
            // 0x7F, gives \177.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            format += octal;
        } else if (c == '\\' || c == '%') {
            format.append(2, char(c));
        } else {
            format += char(c);
        }
    }
    return single_quoted(format);
}

// The position in the line that the read functions share. Each one moves i past what it has read;
// fail returns false, so that a caller can set the message and leave in one statement.
struct Reader {
    const std::string& line;
    size_t i;
    std::string* error;
    bool fail(const std::string& what)
    {
        *error = what;
        return false;
    }
    bool fail_at(size_t at, const std::string& what)
    {
        return fail("a shell reads the character at " + std::to_string(at + 1) + " otherwise: " + what);
    }
};

// '...' at r.i, its text added to *out.
bool read_single(Reader& r, std::string* out)
{
    // Nothing is an escape between single quotes, so the next quote is the closing one even after
    // a backslash.
    size_t close = r.line.find('\'', r.i + 1);
    if (close == std::string::npos)
        return r.fail("a quote is not closed");
    out->append(r.line, r.i + 1, close - r.i - 1);
    r.i = close + 1;
    return true;
}

// printf's own reading of the escapes that printf_format writes.
bool apply_format(Reader& r, size_t at, const std::string& format, std::string* out)
{
    for (size_t j = 0; j < format.size(); j++) {
        char c = format[j];
        char next = j + 1 < format.size() ? format[j + 1] : '\0';
        if ((c == '%' || c == '\\') && next == c) {
            out->push_back(c);
            j++;
        } else if (c == '\\' && next >= '0' && next <= '7') {
            unsigned value = 0;
            size_t digits = 0;
            // Stops on the last digit used, and the outer j++ steps past it: \0111 gives byte 9
            // and then a plain 1.
            while (digits < 3 && j + 1 < format.size() && format[j + 1] >= '0' && format[j + 1] <= '7') {
                value = value * 8 + unsigned(format[++j] - '0');
                digits++;
            }
            if (value == 0)
                return r.fail("a command line holds no NUL character");
            // Three octal digits reach 511, so \400 (256) and up are refused here instead of being
            // cut to a byte.
            if (value > 255)
                return r.fail_at(at, "printf's \\" + format.substr(j + 1 - digits, digits) + " is no byte");
            out->push_back(char(value));
        } else if (c == '%' || c == '\\') {
            return r.fail_at(at, "printf reads its format otherwise: write \\\\ and %% for \\ and %");
        } else {
            out->push_back(c);
        }
    }
    return true;
}

// "$(printf 'FORMAT')${IFS#??}..." at r.i: either part may be missing, not both.
bool read_double(Reader& r, std::string* out)
{
    // Remembers the opening quote, because errors found further on are reported at that place.
    size_t at = r.i++;
    bool any = false;
    if (starts(r.line, r.i, printf_open)) {
        r.i += std::strlen(printf_open);
        std::string format;
        // Takes the pieces of 'it'\''s' in turn: a quoted run, then \' as a bare quote, until
        // neither follows.
        while (r.i < r.line.size() && (r.line[r.i] == '\'' || starts(r.line, r.i, "\\'"))) {
            if (r.line[r.i] == '\'' && !read_single(r, &format))
                return false;
            if (starts(r.line, r.i, "\\'")) {
                format += '\'';
                r.i += 2;
            }
        }
        if (!starts(r.line, r.i, printf_close))
            return r.fail_at(at, "only \"$(printf 'FORMAT')\" holds a command");
        r.i += std::strlen(printf_close);
        if (!apply_format(r, at, format, out))
            return false;
        any = true;
    }
    for (; starts(r.line, r.i, newline_form); any = true) {
        r.i += std::strlen(newline_form);
        out->push_back('\n');
    }
    // An empty pair of double quotes fails here too, since any is still false; vpc_shell_word
    // writes an empty word as ''.
    if (!any || r.i >= r.line.size() || r.line[r.i] != '"')
        return r.fail_at(at, "double quotes hold only \"$(printf 'FORMAT')\" and newlines as ${IFS#??}");
    r.i++;
    return true;
}

} // namespace

std::string vpc_shell_word(const std::string& word)
{
    // An empty word must not count as plain: written as nothing it would vanish from the line,
    // while '' keeps its place.
    bool is_plain = !word.empty(), has_control = false;
    for (unsigned char c : word) {
        is_plain = is_plain && plain(c);
        has_control = has_control || control(c);
    }
    if (is_plain)
        return word;
    if (!has_control)
        return single_quoted(word);
    size_t body = word.find_last_not_of('\n') + 1; // 0 when the word is all newlines
    std::string quoted = "\"";
    if (body > 0)
        quoted += printf_open + printf_format(word.substr(0, body)) + printf_close;
    for (size_t k = body; k < word.size(); k++)
        quoted += newline_form;
    return quoted + "\"";
}

bool vpc_shell_split(const std::string& line, std::vector<std::string>* words, std::string* error)
{
    // After a failure further down, *words keeps what was read up to that point, and its last word
    // may be incomplete.
    words->clear();
    if (line.find('\0') != std::string::npos) {
        *error = "a command line holds no NUL character";
        return false;
    }
    Reader r{line, 0, error};
    // Stays true from one piece to the next, so a'b c'd is the single word "ab cd"; a space
    // outside quotes ends it.
    bool in_word = false;
    while (r.i < line.size()) {
        char c = line[r.i];
        if (c == ' ') {
            in_word = false;
            r.i++;
            continue;
        }
        if (!in_word)
            words->emplace_back();
        in_word = true;
        // Fetched again on each round, because emplace_back may move the strings.
        std::string* word = &words->back();
        if (c == '\'') {
            if (!read_single(r, word))
                return false;
        } else if (c == '"') {
            if (!read_double(r, word))
                return false;
        } else if (c == '\\' && r.i + 1 < line.size()) {
            word->push_back(line[r.i + 1]);
            r.i += 2;
        } else if (plain(static_cast<unsigned char>(c))) {
            word->push_back(c);
            r.i++;
        } else {
            // A backslash at the very end of the line lands here as well, as it has no character
            // to escape.
            return r.fail_at(r.i, "it must be quoted");
        }
    }
    return true;
}
