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
#include <string>
#include <vector>

#include "platform/vpc_host.h"
#include "platform/vpc_internal.h"
#include "platform/vpc_script.h"
#include "platform/vpc_session.h"
#include "platform/vpc_window.h"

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

// Digits only: a blank before or after is refused alike.
int read_scale(const std::string& text)
{
    if (text.empty())
        return 0;
    bool digits = text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
    int v = digits ? std::atoi(text.c_str()) : 0;
    if (v < 1 || v > 16)
        refuse("vpc: VPC_SCALE must be a whole number from 1 to 16, not \"" + text + "\"");
    return v;
}

// 0 for the default (every processor the process may use).
int read_cpus(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || end == text.c_str() || v < 1 || v > 256)
        refuse("vpc: VPC_CPUS must be a whole number from 1 to 256, not \"" + text + "\"");
    return int(v);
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
    std::string error;
    if (!record.empty() && !vpc_session_record_to(record.c_str(), script, &error))
        refuse("vpc: VPC_RECORD: " + record + ": " + error);
}

} // namespace

int main(int argc, char** argv)
{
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
    if (display.empty()) {
        std::string why;
        window = vpc_window_available(&why);
        if (!window)
            std::fprintf(stderr, "vpc: %s; running headless\n", why.c_str());
    }
#ifndef VPC_HAVE_WINDOW
    if (window)
        refuse("vpc: VPC_DISPLAY=window, but this build has no window backend");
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
    vpc_set_call_log(false);
    vpc_set_cpu_count(cpus);
    vpc_set_screen_dir(frames == "none" ? "." : frames.c_str());
    for (const VpcMouseEvent& e : script)
        vpc_mouse_push(e);
    std::vector<VpcMouseEvent>().swap(script);
    start_session(argc, argv, lfb, setting("VPC_RECORD"), mouse.empty() ? nullptr : &script_file);

    if (window)
        vpc_window_run(argc, argv, scale, program);
    dos_exit(program_main(argc, argv));
}
