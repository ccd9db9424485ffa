// VPC_RECORD's file: opened without destroying what it must not, written in
// whole lines, closed with the closing line.
#include "platform/host/vpc_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/host/vpc_host.h"
#include "platform/machine/vpc_script.h"

namespace {

struct Record {
    std::mutex lock;
    int fd = -1;
    std::string path;
    bool regular = false; // a file, which can be cut back
    off_t whole = 0;      // bytes of whole lines in it
};

Record record;

void close_record()
{
    if (record.fd >= 0)
        close(record.fd);
    record.fd = -1;
}

// Held lock. A file that took part of the text loses it again.
bool append(const char* text, size_t size, std::string* error)
{
    if (vpc_host_write_all(record.fd, text, size)) {
        record.whole += off_t(size);
        return true;
    }
    *error = std::strerror(errno);
    if (record.regular && ftruncate(record.fd, record.whole) != 0)
        *error += std::string(", and cutting it back failed: ") + std::strerror(errno);
    close_record();
    return false;
}

bool refuse(int fd, std::string* error, const std::string& why)
{
    *error = why;
    close(fd);
    return false;
}

} // namespace

bool vpc_record_open(const char* path, const struct stat* script, const std::string& text,
                     std::string* error)
{
    std::lock_guard<std::mutex> hold(record.lock);
    close_record();
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting before the first frame; the writes below block again.
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = std::strerror(errno);
        struct stat s;
        if (errno == ENXIO && stat(path, &s) == 0 && S_ISFIFO(s.st_mode))
            *error += " (no process reads the FIFO)";
        return false;
    }
    struct stat s;
    if (fstat(fd, &s) != 0)
        return refuse(fd, error, std::strerror(errno));
    bool regular = S_ISREG(s.st_mode);
    if (regular && script && s.st_dev == script->st_dev && s.st_ino == script->st_ino)
        return refuse(fd, error, "it is the mouse script (VPC_MOUSE); the recording would destroy it");
    // Only a file or a FIFO is locked: /dev/null may take any number of
    // sessions. A file system without locks (ENOLCK) records unlocked.
    if ((regular || S_ISFIFO(s.st_mode)) && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return refuse(fd, error, "another session is recording into it");
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (regular && ftruncate(fd, 0) != 0))
        return refuse(fd, error, std::strerror(errno));
    record.fd = fd;
    record.path = path;
    record.regular = regular;
    record.whole = 0;
    return append(text.data(), text.size(), error);
}

bool vpc_record_lines(const std::string& text, std::string* error)
{
    std::lock_guard<std::mutex> hold(record.lock);
    return record.fd < 0 || append(text.data(), text.size(), error);
}

bool vpc_record_close()
{
    std::lock_guard<std::mutex> hold(record.lock);
    if (record.fd < 0)
        return true;
    // Written without allocating: the end that closes may be out of memory.
    char line[64];
    const int size = std::snprintf(line, sizeof line, "%s\n", vpc_record_end);
    std::string error;
    bool ok = append(line, size_t(size), &error);
    if (ok && close(record.fd) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    record.fd = -1;
    if (!ok)
        std::fprintf(stderr, "vpc: VPC_RECORD: %s: %s\n", record.path.c_str(), error.c_str());
    return ok;
}

void vpc_record_drop()
{
    std::lock_guard<std::mutex> hold(record.lock);
    close_record();
}

namespace {

VpcScriptStream replay;

} // namespace

void vpc_record_replay_start(const char* file_name, size_t number)
{
    replay = vpc_script_stream(file_name, nullptr, nullptr);
    replay.number = number;
}

bool vpc_record_replay_line(const std::string& line, std::vector<VpcMouseEvent>* events, std::string* error)
{
    replay.events = events;
    replay.error = error;
    return vpc_script_feed(&replay, line.data(), line.size());
}
