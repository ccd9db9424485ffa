// viewof FILE: the command line that opens the last moment of a recorded
// session directly. It reads the recorded command line with the viewer's own
// start-up reading and replays the clicks and keys with the shell's own steps,
// zoom and history; no screen opens and nothing renders.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/host/vpc_record.h"
#include "platform/host/vpc_words.h"
#include "programs/recording.h"
#include "programs/viewers.h"
#include "shell/autolimit.h"
#include "shell/colours.h"
#include "shell/explore.h"
#include "shell/place.h"
#include "shell/state.h"
#include "view/deep_view.h"

namespace {

const char* file_name = "";

[[noreturn]] void fail(size_t line, const std::string& what)
{
    if (line > 0)
        std::fprintf(stderr, "viewof: %s:%zu: %s\n", file_name, line, what.c_str());
    else
        std::fprintf(stderr, "viewof: %s: %s\n", file_name, what.c_str());
    std::exit(1);
}

RecordingLine next_line(std::FILE* file, size_t number, std::string* line)
{
    RecordingLine got = recording_next_line(file, line);
    if (got == RecordingLine::too_long)
        fail(number, "line longer than " + std::to_string(recording_line_limit >> 20) + " MiB");
    if (got == RecordingLine::failed)
        fail(number, std::string("read error: ") + std::strerror(errno));
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return got;
}

void set_screen_size()
{
    for (const ScreenModeSize& m : screen_mode_sizes)
        if (m.mode == vbe_mode) {
            screen.width = m.width;
            screen.height = m.height;
        }
}

// Each button-down poll and each key, as the render cycle meets them: for a
// click the steps of the render before it, then the shell's own action. The
// zooms read the window's arithmetic alone: no reference orbit, no series.
// Returns whether any of them acted.
bool replay(const std::vector<VpcMouseEvent>& events, size_t number)
{
    bool acted = false;
    for (const VpcMouseEvent& e : events) {
        if (e.key) {
            for (int k = 0; e.key == bios_key_colours && k < e.presses; k++)
                colours_follow_key();
            explore_key_presses(e.key, e.presses);
            acted = true;
            continue;
        }
        MouseClick click = mouse_click_of(e.buttons);
        if (click == MouseClick::none && e.wheel == 0)
            continue;
        if (e.x >= screen.width || e.y >= screen.height)
            fail(number, "the click lies off the " + std::to_string(screen.width) + " x " +
                             std::to_string(screen.height) + " screen");
        view_derive_window();
        if (click == MouseClick::left && e.shift)
            explore_dive(e.x, e.y);
        else if (click != MouseClick::none)
            explore_click(click, e.x, e.y);
        else
            explore_wheel(e.wheel, e.x, e.y);
        acted = true;
    }
    return acted;
}

// A zoom the session refused for want of memory, as its record notes it.
void follow_refusal(const std::string& line)
{
    if (line.rfind(deep_memory_note, 0) == 0)
        deep_view_memory_refuses(std::atoll(line.c_str() + std::strlen(deep_memory_note)));
}

// A recording that lacks its closing line was cut short (a crash, a kill, a
// full disk): its lines are whole, but the session went on past them.
void say_ended_early(size_t last_action)
{
    std::string where =
        last_action ? "after its last whole click or key (line " + std::to_string(last_action) + ")"
                    : "before any click or key";
    std::fprintf(stderr,
                 "viewof: %s: the recording ended early (it has no closing line); this is the view %s\n",
                 file_name, where.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr,
                     "Usage: viewof FILE\n"
                     "Prints the command line that opens the last moment of a recorded session.\n");
        return 1;
    }
    file_name = argv[1];
    std::FILE* file = std::fopen(file_name, "rb");
    if (!file)
        fail(0, std::strerror(errno));

    std::string first;
    RecordingLine got = next_line(file, 1, &first);
    if (got == RecordingLine::end || first.rfind("# ", 0) != 0)
        fail(1, "not a recording: its first line is \"# \" and the command line");
    if (got == RecordingLine::cut)
        fail(1, "the recording ends inside its first line");
    std::vector<std::string> words;
    std::string error;
    if (!vpc_shell_split(first.substr(2), &words, &error))
        fail(1, error);
    size_t settings = 0;
    while (settings < words.size() && words[settings].rfind("VPC_", 0) == 0 &&
           words[settings].find('=') != std::string::npos)
        settings++;
    words.erase(words.begin(), words.begin() + long(settings));
    const Program* program = words.empty() ? nullptr : program_named(words[0].c_str(), viewer_programs);
    if (!program)
        fail(1, "the recorded program is neither tileview nor traceview");

    // A window the session refused for want of memory for its reference
    // orbit is noted on the line after the action that asked for it (the
    // command line's on line 2): the lines are read one ahead, and the
    // refusal is the record's, not this host's.
    deep_view_replay_memory();
    std::string line;
    got = next_line(file, 2, &line);
    follow_refusal(line);
    // Standard output holds the command line alone: no banner.
    const CommandLine read = shell_parse_words(*program, words, true);
    const int options_end = read.options_end;
    // The session drew such a window on its doubles, and so does the line printed.
    if (!read.window_refused.empty())
        std::fprintf(stderr, "viewof: %s:1: %s; the session drew it on doubles\n", file_name,
                     read.window_refused.c_str());
    place_start(options_end, max_iter);
    explore_start();
    set_screen_size();
    // The other lines go to the mouse script's parser one at a time, so that
    // a long session is replayed as it is read. A last line without its
    // newline is not whole, and is left out.
    std::vector<VpcMouseEvent> events;
    vpc_record_replay_start(file_name, 2);
    bool closed = false;
    size_t last_action = 0;
    for (size_t number = 2;; number++) {
        if (got == RecordingLine::end || (got == RecordingLine::cut && line != vpc_record_end))
            break;
        if (closed)
            fail(number, "a line after the recording's closing line");
        closed = line == vpc_record_end;
        std::string after;
        const RecordingLine got_after = next_line(file, number + 1, &after);
        follow_refusal(after);
        // The limit that the program's automatic limit set, as it noted it.
        if (line.rfind(autolimit_note, 0) == 0)
            max_iter = std::atoi(line.c_str() + std::strlen(autolimit_note));
        line += '\n';
        if (!vpc_record_replay_line(line, &events, &error)) {
            std::fprintf(stderr, "viewof: %s\n", error.c_str());
            return 1;
        }
        if (replay(events, number))
            last_action = number;
        events.clear();
        line = std::move(after);
        got = got_after;
    }
    std::fclose(file);
    if (!closed)
        say_ended_early(last_action);

    // The program and its options, then the place, each word quoted.
    std::vector<std::string> printed(words.begin(), words.begin() + options_end);
    const std::vector<std::string> tail = place_tail();
    printed.insert(printed.end(), tail.begin(), tail.end());
    std::string out;
    for (size_t k = 0; k < printed.size(); k++)
        out.append(k ? " " : "").append(vpc_shell_word(printed[k]));
    out += '\n';
    if (std::fputs(out.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
        fail(0, std::string("standard output: ") + std::strerror(errno));
    return 0;
}
