// main(): reads the VPC_ settings, prepares the machine and runs the program
// on it. A setting that cannot be honoured stops the boot with status 4, so
// it never looks like one of the programs' own exit codes (0 to 3).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/host/vpc_frames.h"
#include "platform/host/vpc_host.h"
#include "platform/host/vpc_session.h"
#include "platform/machine/vpc_internal.h"
#include "platform/machine/vpc_script.h"
#include "platform/window/vpc_window.h"

namespace {

[[noreturn]] void refuse(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(4);
}

std::string setting(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool writable_folder(const std::string& dir)
{
    struct stat s;
    return stat(dir.c_str(), &s) == 0 && S_ISDIR(s.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0;
}

// The script is parsed as it is read, and refused past a size no person
// writes by hand, so an endless file (/dev/zero, a pipe) cannot fill memory.
constexpr size_t script_limit = size_t(64) << 20;

// *s: the script's file, which VPC_RECORD must not name.
std::vector<VpcMouseEvent> read_script(const std::string& file, struct stat* s)
{
    std::string why = "vpc: VPC_MOUSE: " + file + ": ";
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        refuse(why + std::strerror(errno));
    if (fstat(fd, s) != 0)
        refuse(why + std::strerror(errno));
    bool too_long = S_ISREG(s->st_mode) && uint64_t(s->st_size) > script_limit;
    std::vector<VpcMouseEvent> events;
    std::string error;
    VpcScriptStream stream = vpc_script_stream(file.c_str(), &events, &error);
    static char chunk[65536];
    size_t total = 0;
    while (!too_long) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refuse(why + std::strerror(errno));
        if (n == 0)
            break;
        total += size_t(n);
        too_long = total > script_limit;
        if (!too_long && !vpc_script_feed(&stream, chunk, size_t(n)))
            refuse(error);
    }
    close(fd);
    if (too_long)
        refuse(why + "longer than 64 MiB; a mouse script may be 64 MiB at most");
    if (!vpc_script_finish(&stream))
        refuse(error);
    return events;
}

// A whole number as every setting takes it: digits only, no blank, sign or
// leading zero; -1 when the text is not one or lies outside lo .. hi.
int read_whole(const std::string& text, int lo, int hi)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
        (text[0] == '0' && text.size() > 1))
        return -1;
    int v = std::atoi(text.c_str());
    return v < lo || v > hi ? -1 : v;
}

int read_scale(const std::string& text)
{
    if (text.empty())
        return 0;
    int v = read_whole(text, 1, 16);
    if (v < 0)
        refuse("vpc: VPC_SCALE must be a whole number from 1 to 16, not \"" + text + "\"");
    return v;
}

// 0 for the default (every processor the process may use).
int read_cpus(const std::string& text)
{
    if (text.empty())
        return 0;
    int v = read_whole(text, 1, 256);
    if (v < 0)
        refuse("vpc: VPC_CPUS must be a whole number from 1 to 256, not \"" + text + "\"");
    return v;
}

// The processors are the machine's own threads, not an OpenMP team: a
// user's OMP_ or GOMP_ settings would change nothing, and saying so once
// beats leaving someone to wonder why OMP_NUM_THREADS did not count.
void note_openmp_settings()
{
    std::string names;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        if (entry.rfind("OMP_", 0) == 0 || entry.rfind("GOMP_", 0) == 0)
            names += (names.empty() ? "" : ", ") + entry.substr(0, entry.find('='));
    }
    if (!names.empty())
        std::fprintf(stderr,
                     "vpc: %s not used: VPC_CPUS sets the processors, each with "
                     "%d MiB of stack\n",
                     names.c_str(), vpc_worker_stack_mib);
}

// The comment line names only the settings that change what the program is
// given; where frames go or how large the window is changes no picture.
void start_session(int argc, char** argv, const std::string& lfb, const std::string& record,
                   const struct stat* script)
{
    std::vector<std::string> shaping;
    if (!lfb.empty())
        shaping.push_back("VPC_LFB=" + lfb);
    vpc_session_set_command(vpc_command_comment(shaping, argc, argv));
    vpc_session_set_words(argc, argv);
    std::string error;
    if (!record.empty() && !vpc_session_record_to(record.c_str(), script, &error))
        refuse("vpc: VPC_RECORD: " + record + ": " + error);
}

// What the run allocates through new (strings, the frames' buffers, the
// processors' team) ends it in one line, whichever thread asked.
void out_of_memory() { vpc_out_of_memory("vpc: out of memory"); }

} // namespace

int main(int argc, char** argv)
{
    std::set_new_handler(out_of_memory);
    vpc_host_guard_descriptors();
    if (!vpc_host_catch_signals())
        refuse("vpc: cannot start the thread that takes signals");
    std::string program = argc > 0 && argv[0] ? argv[0] : "vpc";
    size_t slash = program.rfind('/');
    if (slash != std::string::npos)
        program.erase(0, slash + 1);
    if (program.empty())
        program = "vpc";

    std::string display = setting("VPC_DISPLAY");
    if (!display.empty() && display != "window" && display != "headless")
        refuse("vpc: VPC_DISPLAY must be window or headless, not \"" + display + "\"");
    int scale = read_scale(setting("VPC_SCALE"));
    std::string lfb = setting("VPC_LFB");
    if (!lfb.empty() && lfb != "0" && lfb != "1")
        refuse("vpc: VPC_LFB must be 0 or 1, not \"" + lfb + "\"");
    int cpus = read_cpus(setting("VPC_CPUS"));
    // The monitor of the virtual PC is ready at once; "real" keeps the
    // hardware's settling time at the mode set.
    std::string waits = setting("VPC_WAITS");
    if (!waits.empty() && waits != "none" && waits != "real")
        refuse("vpc: VPC_WAITS must be none or real, not \"" + waits + "\"");
    std::string mouse = setting("VPC_MOUSE");
    std::vector<VpcMouseEvent> script;
    struct stat script_file {};
    if (!mouse.empty())
        script = read_script(mouse, &script_file);

    bool window = display == "window";
    const VpcWindowEntries* backend = nullptr;
    std::string why;
#ifdef VPC_HAVE_WINDOW
    // Without a display to name, SDL would find none: no need to load it.
    bool named = setting("DISPLAY") != "" || setting("WAYLAND_DISPLAY") != "" ||
                 setting("SDL_VIDEODRIVER") != "";
    if (window || (display.empty() && named)) {
        backend = vpc_window_load(&why);
        if (!backend)
            refuse("vpc: cannot load the window backend: " + why);
    }
    if (display.empty()) {
        window = backend && backend->available(&why);
        if (!backend)
            why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        if (!window)
            std::fprintf(stderr, "vpc: %s; running headless\n", why.c_str());
    }
#else
    if (window)
        refuse("vpc: VPC_DISPLAY=window, but this build has no window backend");
    if (display.empty())
        std::fprintf(stderr, "vpc: no window backend in this build; running headless\n");
#endif

    const char* frames_setting = std::getenv("VPC_FRAMES");
    std::string frames = frames_setting ? frames_setting : (window ? "none" : ".");
    if (frames.empty())
        refuse("vpc: VPC_FRAMES must be a folder or none");
    if (frames != "none" && !writable_folder(frames))
        refuse("vpc: VPC_FRAMES: cannot write frames into \"" + frames + "\"");

    VpcConfig config;
    config.lfb_offered = lfb != "0";
    config.skip_waits = waits != "real";
    config.frames_dir = frames == "none" ? nullptr : frames.c_str();
    config.program_name = program.c_str();
    vpc_machine_reset(config);
    vpc_session_reset();
    vpc_set_call_log(false);
    vpc_set_cpu_count(cpus);
    note_openmp_settings();
    if (frames != "none")
        vpc_frames_start();
    vpc_cpu_start();
    vpc_set_screen_dir(frames == "none" ? "." : frames.c_str());
    for (const VpcMouseEvent& e : script)
        vpc_mouse_push(e);
    std::vector<VpcMouseEvent>().swap(script);
    start_session(argc, argv, lfb, setting("VPC_RECORD"), mouse.empty() ? nullptr : &script_file);

    if (window)
        backend->run(argc, argv, scale, program);
    dos_exit(program_main(argc, argv));
}
