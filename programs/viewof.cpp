// viewof FILE: the command line that opens the last moment of a recorded
// session directly. It reads the recorded command line with the viewer's own
// start-up reading and replays the clicks with the shell's own steps and zoom;
// no screen opens and nothing renders.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/screen.h"
#include "platform/vpc_script.h"
#include "platform/vpc_session.h"
#include "programs/recording.h"
#include "programs/tileview.h"
#include "programs/traceview.h"
#include "shell/deep_view.h"
#include "shell/state.h"
#include "shell/zoom.h"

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

std::string next_line(std::FILE* file, size_t number, bool* at_end)
{
    std::string line;
    RecordingLine got = recording_next_line(file, &line);
    if (got == RecordingLine::too_long)
        fail(number, "line longer than " + std::to_string(recording_line_limit >> 20) + " MiB");
    if (got == RecordingLine::failed)
        fail(number, std::string("read error: ") + std::strerror(errno));
    *at_end = got == RecordingLine::end;
    return line;
}

const Program* program_named(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const Program* p : {&tileview_program, &traceview_program})
        if (name == p->name)
            return p;
    return nullptr;
}

// The shell's reading prints -v's banner on standard output, which must hold
// the command line alone; it goes to /dev/null meanwhile. A bad recorded
// option ends here with the viewer's own diagnostic and usage, status 1.
int read_command_line(const Program& program, std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0)
        fail(0, std::string("standard output: ") + std::strerror(errno));
    close(null);
    int options_end = shell_parse_command_line(program, int(words.size()), argv.data());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return options_end;
}

void set_screen_size()
{
    for (const ScreenModeSize& m : screen_mode_sizes)
        if (m.mode == vbe_mode) {
            screen.width = m.width;
            screen.height = m.height;
        }
}

// Each button-down poll, as the render cycle meets it: the steps of the
// render before it, then the zoom. Left wins when both are down.
void replay(const std::vector<VpcMouseEvent>& events, size_t number)
{
    for (const VpcMouseEvent& e : events) {
        if (!(e.buttons & 3))
            continue;
        if (e.x >= screen.width || e.y >= screen.height)
            fail(number, "the click lies off the " + std::to_string(screen.width) + " x " +
                             std::to_string(screen.height) + " screen");
        view_derive_steps();
        if (e.buttons & 1)
            zoom_in(e.x, e.y);
        else
            zoom_out(e.x, e.y);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: viewof FILE\n"
                             "Prints the command line that opens the last moment of a recorded session.\n");
        return 1;
    }
    file_name = argv[1];
    std::FILE* file = std::fopen(file_name, "rb");
    if (!file)
        fail(0, std::strerror(errno));

    bool at_end = false;
    std::string first = next_line(file, 1, &at_end);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    if (at_end || first.rfind("# ", 0) != 0)
        fail(1, "not a recording: its first line is \"# \" and the command line");
    std::vector<std::string> words;
    std::string error;
    if (!recording_split(first.substr(2), &words, &error))
        fail(1, error);
    size_t settings = 0;
    while (settings < words.size() && words[settings].rfind("VPC_", 0) == 0 &&
           words[settings].find('=') != std::string::npos)
        settings++;
    words.erase(words.begin(), words.begin() + long(settings));
    const Program* program = words.empty() ? nullptr : program_named(words[0]);
    if (!program)
        fail(1, "the recorded program is neither tileview nor traceview");

    int options_end = read_command_line(*program, words);
    set_screen_size();
    // The other lines go to the mouse script's parser one at a time, so that
    // a long session is replayed as it is read.
    std::vector<VpcMouseEvent> events;
    VpcScriptStream script = vpc_script_stream(file_name, &events, &error);
    script.number = 2;
    for (size_t number = 2;; number++) {
        std::string line = next_line(file, number, &at_end);
        if (at_end)
            break;
        line += '\n';
        if (!vpc_script_feed(&script, line.data(), line.size())) {
            std::fprintf(stderr, "viewof: %s\n", error.c_str());
            return 1;
        }
        replay(events, number);
        events.clear();
    }
    std::fclose(file);

    std::string out = vpc_shell_word(words[0]);
    for (int k = 1; k < options_end; k++) {
        out += ' ';
        out += vpc_shell_word(words[size_t(k)]);
    }
    if (view_deep) {
        // Every digit the deep window needs to open exactly as it is.
        Mp mini = deep_view.neg_mini, maxi = deep_view.neg_maxi;
        mpfr_neg(mini.get(), mini.get(), MPFR_RNDN);
        mpfr_neg(maxi.get(), maxi.get(), MPFR_RNDN);
        out += " -- " + deep_view_number(deep_view.minr) + " " + deep_view_number(deep_view.maxr) + " " +
               deep_view_number(mini) + " " + deep_view_number(maxi) + "\n";
    } else {
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, " -- %.17g %.17g %.17g %.17g\n", view.minr, view.maxr,
                      -view.neg_mini, -view.neg_maxi);
        out += numbers;
    }
    if (std::fputs(out.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
        fail(0, std::string("standard output: ") + std::strerror(errno));
    return 0;
}
