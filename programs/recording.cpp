// The recording's words: the quoting that the writer uses, read back.
#include "programs/recording.h"

#include <cstring>

namespace {

bool is_plain(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("_./:=+,%@-", c));
}

} // namespace

RecordingLine recording_next_line(std::FILE* file, std::string* line)
{
    line->clear();
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') {
        if (line->size() == recording_line_limit)
            return RecordingLine::too_long;
        line->push_back(char(c));
    }
    if (std::ferror(file))
        return RecordingLine::failed;
    return c == EOF && line->empty() ? RecordingLine::end : RecordingLine::line;
}

bool recording_split(const std::string& line, std::vector<std::string>* words, std::string* error)
{
    if (line.find('\0') != std::string::npos) {
        *error = "a command line holds no NUL character";
        return false;
    }
    words->assign(1, "");
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (c == ' ') {
            words->emplace_back();
        } else if (c == '\'') {
            size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) {
                *error = "a quote is not closed";
                return false;
            }
            words->back().append(line, i + 1, close - i - 1);
            i = close;
        } else if (c == '\\' && i + 1 < line.size()) {
            words->back().push_back(line[++i]);
        } else if (is_plain(c)) {
            words->back().push_back(c);
        } else {
            *error = "a shell reads the character at " + std::to_string(i + 1) + " otherwise: it must be quoted";
            return false;
        }
    }
    return true;
}
