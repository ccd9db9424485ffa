// The mouse script's parser. It must take any bytes (the fuzzer feeds it), so
// it walks the text by index and never relies on a terminating NUL.
#include "platform/machine/vpc_script.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/machine/vpc_keyboard.h"

namespace {

// A carriage return counts as a blank, so a script with CRLF line ends parses like one with plain
// newlines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over bytes that need not end in NUL: i never passes n, and at_end() must be asked
// before p[i] is read. It is passed by value to the parse functions, so their progress does not
// move the caller's cursor; each must check the rest of the line itself.
struct Line {
    const char* p;
    size_t n, i = 0;
    void skip_blanks()
    {
        while (i < n && is_blank(p[i]))
            i++;
    }
    bool at_end() const { return i == n; }
};

// The word names the buttons; returns -1 for any other word.
int buttons_of(const char* word, size_t length)
{
    // The values are button bits, 1 for left and 2 for right, so both is 3. The shift+left entry
    // gives the same 1 as left; parse_line tells the two apart.
    static const struct {
        const char* name;
        int buttons;
    } names[] = {{"move", 0}, {"left", 1}, {"right", 2}, {"both", 3}, {"shift+left", 1}};
    // Lengths are compared first, so memcmp stays inside both strings and a prefix such as "lef"
    // does not match.
    for (const auto& e : names)
        if (std::strlen(e.name) == length && std::memcmp(e.name, word, length) == 0)
            return e.buttons;
    return -1;
}

// A pixel coordinate: decimal digits, 0 to 65535.
const char* read_number(Line* line, uint16_t* value)
{
    line->skip_blanks();
    if (line->at_end() || !is_digit(line->p[line->i]))
        return "expected two numbers X Y after the event";
    uint32_t v = 0;
    while (!line->at_end() && is_digit(line->p[line->i])) {
        // The range is tested after each digit, so v is at most 65535 before the multiplication
        // and 655359 after it, which cannot overflow. For 65536, v goes from 6553 to 65536 and is
        // refused.
        v = v * 10 + uint32_t(line->p[line->i++] - '0');
        if (v > 65535)
            return "coordinate out of range (0 to 65535)";
    }
    // Digits must be followed by a blank or the line's end: "12.5" stops at the point and is
    // refused, not read as 12.
    if (!line->at_end() && !is_blank(line->p[line->i]))
        return "a coordinate must be a whole number";
    *value = uint16_t(v);
    return nullptr;
}

// The next word, after any blanks; empty at the end of the line.
std::pair<const char*, size_t> read_word(Line* line)
{
    line->skip_blanks();
    size_t start = line->i;
    while (!line->at_end() && !is_blank(line->p[line->i]))
        line->i++;
    return {line->p + start, line->i - start};
}

// "key NAME [N]": the key is typed N times (1 to 65535, 1 when not given)
// at this poll, which reports no button.
const char* parse_key(Line line, VpcMouseEvent* event)
{
    // Static because the caller gets a bare pointer into it, which must stay valid after the
    // return.
    static const std::string unknown = "unknown key (expected " + vpc_key_name_list() + ")";
    auto [word, length] = read_word(&line);
    event->key = vpc_key_named(word, length);
    if (!event->key)
        return unknown.c_str();
    line.skip_blanks();
    // Without a count, presses keeps the value a fresh event has.
    if (line.at_end())
        return nullptr;
    if (!is_digit(line.p[line.i]))
        return "unexpected text after the key's name";
    uint16_t presses = 0;
    // One message replaces read_number's own, which speak of coordinates. Zero passes read_number,
    // so it is refused here.
    if (read_number(&line, &presses) || presses == 0)
        return "the presses after the key's name are a whole number, 1 to 65535";
    event->presses = presses;
    line.skip_blanks();
    return line.at_end() ? nullptr : "unexpected text after the key's presses";
}

// "wheel up X Y", "wheel down X Y": a notch of the wheel with the pointer there.
const char* parse_wheel(Line line, VpcMouseEvent* event)
{
    auto [word, length] = read_word(&line);
    if (length == 2 && std::memcmp(word, "up", 2) == 0)
        event->wheel = -1;
    else if (length == 4 && std::memcmp(word, "down", 4) == 0)
        event->wheel = 1;
    else
        return "expected up or down after wheel";
    if (const char* wrong = read_number(&line, &event->x))
        return wrong;
    if (const char* wrong = read_number(&line, &event->y))
        return wrong;
    line.skip_blanks();
    return line.at_end() ? nullptr : "unexpected text after X Y";
}

// Returns nullptr when the line is good, else the message. *has_event separates a good line that
// yields an event from a blank or comment line, which yields none.
const char* parse_line(Line line, bool* has_event, VpcMouseEvent* event)
{
    line.skip_blanks();
    *has_event = false;
    if (line.at_end())
        return nullptr;
    auto [word, length] = read_word(&line);
    if (length == 3 && std::memcmp(word, "key", 3) == 0) {
        const char* wrong = parse_key(line, event);
        *has_event = !wrong;
        return wrong;
    }
    if (length == std::strlen(vpc_script_stop) && std::memcmp(word, vpc_script_stop, length) == 0) {
        line.skip_blanks();
        if (!line.at_end())
            return "unexpected text after stop";
        event->stop = true;
        *has_event = true;
        return nullptr;
    }
    if (length == 5 && std::memcmp(word, "wheel", 5) == 0) {
        const char* wrong = parse_wheel(line, event);
        *has_event = !wrong;
        return wrong;
    }
    int buttons = buttons_of(word, length);
    if (buttons < 0)
        return "unknown event (expected left, right, both, shift+left, move, wheel, key or stop)";
    if (const char* wrong = read_number(&line, &event->x))
        return wrong;
    if (const char* wrong = read_number(&line, &event->y))
        return wrong;
    line.skip_blanks();
    if (!line.at_end())
        return "unexpected text after X Y";
    event->buttons = uint16_t(buttons);
    // Only "shift+left" is ten characters long among the words that buttons_of accepts, so the
    // length alone identifies it.
    event->shift = length == 10;
    *has_event = true;
    return nullptr;
}

// One line, without its newline; the comment runs to its end.
bool parse_numbered_line(VpcScriptStream* s, const char* p, size_t n)
{
    const void* hash = std::memchr(p, '#', n);
    // The comment is cut off before any word is read, so "left 3 4#x" parses as "left 3 4".
    size_t stop = hash ? size_t(static_cast<const char*>(hash) - p) : n;
    bool has_event;
    VpcMouseEvent event{};
    if (const char* wrong = parse_line(Line{p, stop}, &has_event, &event)) {
        *s->error = std::string(s->file_name) + ":" + std::to_string(s->number) + ": " + wrong;
        // The failure sticks: feeding stops and finishing parses nothing more. The number is not
        // advanced, so it still names the bad line.
        s->failed = true;
        return false;
    }
    if (has_event)
        s->events->push_back(event);
    // Blank and comment lines count too, which keeps the number in step with the file.
    s->number++;
    return true;
}

} // namespace

bool vpc_script_feed(VpcScriptStream* s, const char* bytes, size_t size)
{
    size_t pos = 0;
    while (!s->failed && pos < size) {
        const void* found = std::memchr(bytes + pos, '\n', size - pos);
        if (!found) {
            // No newline yet, so the tail is kept for the next piece: "left 1" followed by "0
            // 20\n" becomes "left 10 20".
            s->line.append(bytes + pos, size - pos);
            break;
        }
        size_t end = size_t(static_cast<const char*>(found) - bytes);
        // A line that lies whole within the piece is parsed in place, without a copy.
        if (s->line.empty()) {
            parse_numbered_line(s, bytes + pos, end - pos);
        } else {
            s->line.append(bytes + pos, end - pos);
            parse_numbered_line(s, s->line.data(), s->line.size());
            s->line.clear();
        }
        pos = end + 1;
    }
    return !s->failed;
}

bool vpc_script_finish(VpcScriptStream* s)
{
    // Text that ended in a newline leaves nothing here; otherwise the remainder is parsed as the
    // last line.
    if (!s->failed && !s->line.empty())
        parse_numbered_line(s, s->line.data(), s->line.size());
    s->line.clear();
    return !s->failed;
}

bool vpc_parse_mouse_script(const char* text, size_t size, const char* file_name,
                            std::vector<VpcMouseEvent>* events, std::string* error)
{
    VpcScriptStream stream = vpc_script_stream(file_name, events, error);
    // Events are appended to whatever *events already holds. A failed feed skips the finish, so
    // the first error stands.
    return vpc_script_feed(&stream, text, size) && vpc_script_finish(&stream);
}
