// The session record: VPC_RECORD's mouse script, the zoom depth and F12's
// screens with the clicks that lead to them.
#include "platform/vpc_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/vpc_state.h"

namespace {

struct Session {
    std::mutex lock;
    std::string command = "#\n";
    std::string clicks;             // every reported button poll, as script lines
    int record_fd = -1;
    std::string record_path;
    std::atomic<int> depth{0};
    std::atomic<uint32_t> polls{0};
};

Session session;

bool write_all(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

bool plain_character(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("_./:=+,%@-", c) != nullptr;
}

// 1 when something has the name, 0 when nothing has, -1 when it cannot be told.
int exists(const std::string& path)
{
    struct stat s;
    if (lstat(path.c_str(), &s) == 0)
        return 1;
    return errno == ENOENT ? 0 : -1;
}

} // namespace

std::string vpc_shell_word(const std::string& word)
{
    bool plain = !word.empty();
    for (unsigned char c : word)
        plain = plain && c != 0 && plain_character(c);
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string vpc_command_comment(const std::vector<std::string>& settings, int argc, char** argv)
{
    std::string line = "#";
    for (const std::string& s : settings)
        line.append(1, ' ').append(vpc_shell_word(s));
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
    if (session.record_fd >= 0)
        close(session.record_fd);
    session.record_fd = -1;
    session.depth = 0;
    session.polls = 0;
}

void vpc_session_set_command(const std::string& comment_line)
{
    std::lock_guard<std::mutex> hold(session.lock);
    session.command = comment_line;
}

bool vpc_session_record_to(const char* path, std::string* error)
{
    std::lock_guard<std::mutex> hold(session.lock);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || !write_all(fd, session.command + session.clicks)) {
        *error = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    session.record_fd = fd;
    session.record_path = path;
    return true;
}

void vpc_session_poll(uint16_t buttons, int x, int y)
{
    session.polls++;
    if (!(buttons & 3))
        return;
    bool left = buttons & 1;    // the programs let the left button win
    session.depth += left ? 1 : -1;
    char line[64];
    std::snprintf(line, sizeof line, "%s %d %d\n", left ? "left" : "right", x, y);
    std::unique_lock<std::mutex> hold(session.lock);
    session.clicks += line;
    if (session.record_fd < 0 || write_all(session.record_fd, line))
        return;
    std::string why = std::strerror(errno);
    close(session.record_fd);
    session.record_fd = -1;
    hold.unlock();
    std::fprintf(stderr, "vpc: VPC_RECORD: %s: %s\n", session.record_path.c_str(), why.c_str());
    dos_exit(4);
}

int vpc_session_zoom_depth() { return session.depth; }

namespace {
// Set by the program's thread, read by the window's.
std::atomic<const char*> title_note{nullptr};
} // namespace

void vpc_title_note(const char* text) { title_note.store(text); }
const char* vpc_session_title_note() { return title_note.load(); }
uint32_t vpc_session_polls() { return session.polls; }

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
        int found = exists(png);
        if (found == 1)
            continue;
        int fd = found < 0 ? -1
                           : open(clicks.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && found == 0 && errno == EEXIST)
            continue;
        *path = png;
        if (fd < 0) {
            *path += ": " + std::string(std::strerror(errno));
            return false;
        }
        std::unique_lock<std::mutex> hold(session.lock);
        std::string text = session.command + session.clicks;
        hold.unlock();
        bool written = write_all(fd, text);
        error = std::strerror(errno);
        if (close(fd) != 0 && written) {
            written = false;
            error = std::strerror(errno);
        }
        uint8_t dac[768];
        vpc_dac_snapshot(dac);
        if (written && vpc_write_png(png.c_str(), vpc.display, width, height, dac, &error))
            return true;
        std::remove(clicks.c_str());
        *path += ": " + error;
        return false;
    }
    *path = base + "NNN.png: " + error;
    return false;
}
