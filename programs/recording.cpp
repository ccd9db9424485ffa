// The recording's lines, read one at a time with a bound on their length.
#include "programs/recording.h"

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
    if (c == '\n')
        return RecordingLine::line;
    return line->empty() ? RecordingLine::end : RecordingLine::cut;
}
