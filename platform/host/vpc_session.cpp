// The session record: VPC_RECORD's mouse script (clicks and keys) and F12's
// screens with the clicks that lead to them.
#include "platform/host/vpc_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/host/vpc_frames.h"
#include "platform/host/vpc_host.h"
#include "platform/host/vpc_png.h"
#include "platform/host/vpc_record.h"
#include "platform/host/vpc_words.h"
#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_script.h"
#include "platform/machine/vpc_state.h"
#include "platform/machine/vpc_title.h"

namespace {

// Shared by the program's thread, which adds polls and keys, and the display's thread, which asks
// for screens. The lock guards the fields, except that polls is atomic and is read without it. The
// mutex is not recursive, so it must be released before calling a function here that takes it.
struct Session {
    std::mutex lock;
    std::string command = "#\n";
    std::vector<std::string> words; // argv, each quoted
    std::string clicks;             // every reported button poll, as script lines
    std::string record_path;
    bool waiting = false;   // the last poll reported no button, no key since
    int screens_wanted = 0; // F12 presses not yet saved
    std::atomic<uint32_t> polls{0};
};

Session session;

// 1 when something has the name, 0 when nothing has, -1 when it cannot be told.
int exists(const std::string& path)
{
    struct stat s;
    // A link counts as itself, so a dangling one still occupies its name.
    if (lstat(path.c_str(), &s) == 0)
        return 1;
    return errno == ENOENT ? 0 : -1;
}

// Call without the session's lock, which vpc_save_screen takes. Outside graphics mode the
// remaining requests are dropped, since the poll has already cleared their count. On failure path
// holds the name and the reason together, so both messages print it.
void save_wanted_screens(int count)
{
    for (int k = 0; k < count && vpc.graphics; k++) {
        std::string path;
        if (vpc_save_screen(vpc.width, vpc.height, &path))
            std::fprintf(stderr, "vpc: screen %s\n", path.c_str());
        else
            std::fprintf(stderr, "vpc: cannot save the screen: %s\n", path.c_str());
    }
}

// False when the recording failed, said on stderr.
bool add_line(const std::string& line)
{
    std::unique_lock<std::mutex> hold(session.lock);
    // Memory and file are extended under one lock, so both keep the same order of lines. The line
    // stays in memory even when the file fails.
    session.clicks += line;
    std::string why;
    if (vpc_record_lines(line, &why))
        return true;
    // Built while the lock still protects record_path; the printing can then happen without it.
    std::string message = "vpc: VPC_RECORD: " + session.record_path + ": " + why;
    hold.unlock();
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
}

void session_key(uint16_t key, int presses) { vpc_session_key(key, presses); }

// A render stopped: a replay stops it too.
void session_stopped() { vpc_session_add_line(std::string(vpc_script_stop) + "\n"); }

const VpcObserver host_observer = {vpc_session_poll,  session_key,       vpc_frames_put,
                                   vpc_frames_finish, vpc_host_hold_end, session_stopped};

} // namespace

std::string vpc_command_comment(const std::vector<std::string>& settings, int argc, char** argv)
{
    std::string line = "#";
    for (const std::string& s : settings)
        line.append(1, ' ').append(vpc_shell_word(s));
    // Stops at a null entry even before argc. Without settings or words the result is "#" and a
    // newline, the same as the session's initial command.
    for (int i = 0; i < argc && argv[i]; i++)
        line.append(1, ' ').append(vpc_shell_word(argv[i]));
    return line + "\n";
}

void vpc_session_reset()
{
    std::lock_guard<std::mutex> hold(session.lock);
    session.command = "#\n";
    session.clicks.clear();
    // Room for about 5,000 clicks from the start, so that the log grows only
    // rarely and a turn of the render cycle allocates nothing.
    session.clicks.reserve(size_t(64) << 10);
    // The record's own lock is taken inside the session's. The record's functions do not take the
    // session's lock, so this order cannot deadlock.
    vpc_record_drop();
    session.waiting = false;
    session.screens_wanted = 0;
    session.polls = 0;
    vpc_set_observer(&host_observer);
}

// Set this before recording starts: vpc_session_record_to copies the command into the file once,
// and a later change reaches only the .clicks files.
void vpc_session_set_command(const std::string& comment_line)
{
    std::lock_guard<std::mutex> hold(session.lock);
    session.command = comment_line;
}

void vpc_session_set_words(int argc, char** argv)
{
    std::lock_guard<std::mutex> hold(session.lock);
    session.words.clear();
    for (int i = 0; i < argc && argv[i]; i++)
        session.words.push_back(vpc_shell_word(argv[i]));
}

void vpc_tell_place(int words, const char* const* tail, int count)
{
    std::unique_lock<std::mutex> hold(session.lock);
    std::string line;
    for (int i = 0; i < words && size_t(i) < session.words.size(); i++)
        line += (i ? " " : "") + session.words[size_t(i)];
    hold.unlock();
    for (int i = 0; i < count; i++)
        line.append(1, ' ').append(vpc_shell_word(tail[i]));
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    if (vpc.backend)
        vpc_clipboard_set(line);
    std::fprintf(stderr, "vpc: the exact place is on standard output%s\n",
                 vpc.backend ? " and on the clipboard" : "");
}

// The text must be a single line: whatever followed a newline would lack the # and be read as
// script.
void vpc_record_note(const char* text) { vpc_session_add_line("# " + std::string(text) + "\n"); }

bool vpc_session_record_to(const char* path, const struct stat* script, std::string* error)
{
    std::lock_guard<std::mutex> hold(session.lock);
    // Clicks taken before recording began are written too. The lock is held throughout, so no line
    // can slip in between this copy and the first appended one, to be lost or doubled.
    if (!vpc_record_open(path, script, session.command + session.clicks, error))
        return false;
    session.record_path = path;
    // Registered only once the file is open, so a refused path leaves the closing as it was.
    vpc_host_set_closing(vpc_record_close);
    return true;
}

void vpc_session_poll(uint16_t buttons, int x, int y)
{
    session.polls++;
    MouseClick click = mouse_click_of(buttons);
    std::unique_lock<std::mutex> hold(session.lock);
    // Count taken and cleared in one step under the lock: an F12 that arrives during the saving
    // below is kept for the next poll.
    int screens = session.screens_wanted;
    session.screens_wanted = 0;
    // A button takes precedence: the wheel is looked at only when no click was reported, so one
    // poll adds at most one line.
    const int wheel = click == MouseClick::none ? mouse_wheel_of(buttons) : 0;
    session.waiting = click == MouseClick::none && wheel == 0;
    hold.unlock();
    // Must come before this poll's line is added, or the .clicks file would list a click that the
    // shown picture does not yet reflect.
    save_wanted_screens(screens);
    if (wheel) {
        char line[64];
        std::snprintf(line, sizeof line, "wheel %s %d %d\n", wheel < 0 ? "up" : "down", x, y);
        vpc_session_add_line(line);
    }
    if (click == MouseClick::none)
        return;
    char line[64];
    // Shift is recorded for the left button alone. Left with shift at 100, 50 gives "shift+left
    // 100 50"; right with shift gives plain "right 100 50".
    const char* name =
        click == MouseClick::left ? (buttons & vpc_poll_shift ? "shift+left" : "left") : "right";
    std::snprintf(line, sizeof line, "%s %d %d\n", name, x, y);
    vpc_session_add_line(line);
}

// A key the programs read starts a render, as a click does.
void vpc_session_key(uint16_t key, int presses)
{
    const char* name = vpc_key_name(key);
    // A key without a name cannot be written as a script line, so it is left out and the waiting
    // state stays as it was.
    if (!name)
        return;
    std::unique_lock<std::mutex> hold(session.lock);
    session.waiting = false;
    hold.unlock();
    char line[64];
    if (presses == 1)
        std::snprintf(line, sizeof line, "key %s\n", name);
    else
        std::snprintf(line, sizeof line, "key %s %d\n", name, presses);
    vpc_session_add_line(line);
}

// Nothing of the line's own is left to release when the exit does not return.
void vpc_session_add_line(const std::string& line)
{
    // The failed write has already closed the record, so the closing run at the end finds nothing
    // open and adds no second message.
    if (!add_line(line))
        dos_exit(4);
}

uint32_t vpc_session_polls() { return session.polls; }

bool vpc_session_want_screen()
{
    std::lock_guard<std::mutex> hold(session.lock);
    // Counted, not flagged: two presses before the next poll save two screens.
    session.screens_wanted++;
    return session.waiting;
}

// The number is claimed by creating the .clicks file exclusively, so that
// neither a later run nor a second viewer in the same folder overwrites it.
bool vpc_save_screen(int width, int height, std::string* path)
{
    std::string base = vpc.screen_dir + "/" + vpc.program_name + "-screen-";
    std::string error = "no free number";
    for (int n = 0; n < 1000000; n++) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        std::string png = base + number + ".png", clicks = base + number + ".clicks";
        // A number is free only if both names are. With 000.png present and 001.clicks left alone,
        // the screen becomes 002.
        int found = exists(png);
        if (found == 1)
            continue;
        // When the lookup itself failed, nothing is opened, so that errno still gives its reason.
        // That ends the search, as trying further numbers would not help.
        int fd = found < 0
                     ? -1
                     : open(clicks.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && found == 0 && errno == EEXIST)
            continue;
        *path = png;
        if (fd < 0) {
            *path += ": " + std::string(std::strerror(errno));
            return false;
        }
        // Copied under the lock and written after it, so a slow disk does not hold up the
        // display's thread.
        std::unique_lock<std::mutex> hold(session.lock);
        std::string text = session.command + session.clicks + vpc_record_end + "\n";
        hold.unlock();
        bool written = vpc_host_write_all(fd, text.data(), text.size());
        error = std::strerror(errno);
        if (close(fd) != 0 && written) {
            written = false;
            error = std::strerror(errno);
        }
        uint8_t dac[vga_dac_bytes];
        vpc_dac_snapshot(dac);
        // The picture comes last, so a finished .png has its complete .clicks beside it.
        if (written && vpc_write_png(png.c_str(), vpc.display, width, height, dac, &error))
            return true;
        // Gives the claimed number back, so that no .clicks file remains without its picture.
        std::remove(clicks.c_str());
        *path += ": " + error;
        return false;
    }
    *path = base + "NNN.png: " + error;
    return false;
}
