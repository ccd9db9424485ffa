// Reading the moment: viewof for a recording, the shell's start-up reading
// for the command line, each window back in exact binary.
#include "batch/batch_moment.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/screen.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/host/vpc_words.h"
#include "shell/state.h"
#include "view/deep_view.h"

// Turns a viewer command line or a recording into a BatchMoment, then builds viewer command lines
// for further windows and checks how they read back. Every reading goes through parse, which
// leaves its results in the shell's globals such as view, deep_view, vbe_mode and max_iter. So
// what is needed must be copied out before the next parse. batch_moment_read comes first, because
// the other functions use the program, path and options it stores. Errors here end the process
// instead of returning to the caller.
extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "batchview: %s\n", what.c_str());
    std::exit(1);
}

// viewof FILE's one line of output; its diagnostics go straight to our
// standard error, and its refusal ends us with its status.
std::string viewof_line(const std::string& viewof, const std::string& file)
{
    int out[2];
    if (pipe(out) != 0)
        fail(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char* argv[] = {const_cast<char*>(viewof.c_str()), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid;
    int e = posix_spawn(&pid, viewof.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go before the reading starts; while it is open the pipe still
    // has a writer and read would never report the end.
    close(out[1]);
    if (e != 0)
        fail(viewof + ": " + std::strerror(e));
    std::string text;
    char buffer[4096];
    ssize_t n;
    // An interrupted read is tried again; another error ends the reading with the text so far, and
    // the child's status then decides.
    while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, since a child blocked on a full pipe could not
    // exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit status of 3 ends us with 3; a child killed by a signal gives 1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// realpath allocates the result, which is freed here. A path it cannot resolve comes back
// unchanged.
std::string absolute(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out = real;
    std::free(real);
    return out;
}

// A program path as the moment gives it, or a bare name looked up as a
// shell would; else the viewer of that name beside batchview (a recording
// made in another folder names its program from there).
std::string program_path(const std::string& word, const std::string& beside)
{
    if (word.find('/') != std::string::npos && access(word.c_str(), X_OK) == 0)
        return absolute(word);
    // For a bare name rfind gives npos, and npos + 1 wraps to 0, so the whole word is the name.
    const std::string name = word.substr(word.rfind('/') + 1);
    if (word.find('/') != std::string::npos) {
        const std::string candidate = beside + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return absolute(candidate);
        fail(word + ": " + std::strerror(ENOENT) + ", nor beside batchview");
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // For "/bin:/usr/bin" (13 characters) the entries start at 0 and 5, and the next start, 14,
    // ends the loop. An empty entry has end == at and is skipped.
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + word;
        if (end > at && access(candidate.c_str(), X_OK) == 0)
            return absolute(candidate);
        at = end + 1;
    }
    std::string candidate = beside + "/" + word;
    if (access(candidate.c_str(), X_OK) == 0)
        return absolute(candidate);
    fail(word + ": no such program on PATH or beside batchview");
}

// Standard output is batchview's own: no banner. A window the viewer would
// draw on its doubles instead (past the deepest zoom) is refused, with
// `what` it is, in one line.
void parse(const Program& program, const std::vector<std::string>& words, const char* what = nullptr)
{
    // Without `what` a refused window is not fatal, and the caller looks at the globals to see
    // what was opened.
    const std::string refused = shell_parse_words(program, words, true).window_refused;
    if (what && !refused.empty())
        fail(std::string(what) + ": " + refused);
}

// Reads the window the last parse left, from deep_view or from the doubles in view, so callers
// handle one type.
DeepView current_window()
{
    DeepView w;
    if (view_deep) {
        w = deep_view;
    } else {
        w.minr = Mp(view.minr);
        w.maxr = Mp(view.maxr);
        w.neg_maxi = Mp(view.neg_maxi);
        w.neg_mini = Mp(view.neg_mini);
    }
    return w;
}

// Counts from 1, so batch_moment_argv takes 1 off to index the same table. A mode not among the
// three gives 1.
int mode_number()
{
    for (int k = 0; k < 3; k++)
        if (screen_mode_sizes[k].mode == vbe_mode)
            return k + 1;
    return 1;
}

// Seventeen significant digits bring a double back exactly: 0.1 is written 0.10000000000000001.
std::string double_word(double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

} // namespace

// `given` must hold at least one word. A single word that names no viewer is taken as a recording;
// a single viewer name is a command line by itself.
void batch_moment_read(const std::vector<std::string>& given, std::span<const Program* const> programs,
                       const std::string& viewof_path, BatchMoment* m)
{
    std::vector<std::string> words = given;
    if (words.size() == 1 && !program_named(words[0].c_str(), programs)) {
        std::string error;
        std::string line = viewof_line(viewof_path, words[0]);
        words.clear();
        if (!vpc_shell_split(line, &words, &error) || words.empty())
            fail("viewof printed a line that is not a command line: " + line);
    }
    m->program = program_named(words[0].c_str(), programs);
    if (!m->program)
        fail(words[0] + ": the moment's program is neither tileview nor traceview");
    std::string beside = viewof_path.substr(0, viewof_path.rfind('/'));
    m->program_path = program_path(words[0], beside);
    // This fills the globals that the lines below copy, so it has to come before them.
    parse(*m->program, words, "the moment");
    m->mode = mode_number();
    m->window = current_window();
    m->max_iter = max_iter;
    // Mode and window stay out of the options because batch_moment_argv adds its own for each
    // screen.
    m->options = {"-i", std::to_string(max_iter)};
    if (colormap_name) {
        m->options.push_back("-c");
        m->options.push_back(absolute(colormap_name));
    }
    if (m->program->tolerance) {
        m->options.push_back("-t");
        m->options.push_back(double_word(*m->program->tolerance));
    }
    // The colours' density and offset, so that every screen has the look.
    if (shade.density)
        m->options.insert(m->options.end(), {"-d", std::to_string(shade.density)});
    if (shade.offset)
        m->options.insert(m->options.end(), {"-o", std::to_string(shade.offset)});
}

// The "--" keeps a negative coordinate from being taken for an option. This parse overwrites the
// globals of the one before.
DeepView batch_moment_window_of(const BatchMoment& m, int mode, const std::vector<std::string>& numbers)
{
    std::vector<std::string> words = {m.program_path, "-m", std::to_string(mode), "--"};
    words.insert(words.end(), numbers.begin(), numbers.end());
    parse(*m.program, words, "the start window");
    return current_window();
}

std::vector<std::string> batch_moment_argv(const BatchMoment& m, int mode, const DeepView& w)
{
    std::vector<std::string> argv = {m.program_path, "-m", std::to_string(mode)};
    argv.insert(argv.end(), m.options.begin(), m.options.end());
    argv.push_back("--");
    std::string numbers[4];
    // `mode` must be a number as mode_number gives it, 1 to 3. The screen's size goes into how the
    // window's words are written.
    const ScreenModeSize& size = screen_mode_sizes[mode - 1];
    batch_window_words(w, size.width, size.height, numbers);
    argv.insert(argv.end(), numbers, numbers + 4);
    return argv;
}

bool batch_moment_opens(const BatchMoment& m, const std::vector<std::string>& argv, const DeepView& w)
{
    parse(*m.program, argv);
    // mpfr_equal_p compares values exactly, whatever the precisions, and is false if either side
    // is NaN.
    if (view_deep)
        return mpfr_equal_p(deep_view.minr.get(), w.minr.get()) &&
               mpfr_equal_p(deep_view.maxr.get(), w.maxr.get()) &&
               mpfr_equal_p(deep_view.neg_maxi.get(), w.neg_maxi.get()) &&
               mpfr_equal_p(deep_view.neg_mini.get(), w.neg_mini.get());
    // A NaN read back is the NaN that was written.
    auto same = [](double a, const Mp& b) {
        return a == mp_double(b) || (std::isnan(a) && std::isnan(mp_double(b)));
    };
    return same(view.minr, w.minr) && same(view.maxr, w.maxr) && same(view.neg_maxi, w.neg_maxi) &&
           same(view.neg_mini, w.neg_mini);
}
