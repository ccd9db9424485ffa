// Descriptors, signals and the end of the process.
#include "platform/host/vpc_host.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Plain mutexes: they must outlive every static destructor.
pthread_mutex_t end_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t file_lock = PTHREAD_MUTEX_INITIALIZER;
sigset_t caught;
bool (*closing)() = nullptr;
// This thread holds file_lock: an end it starts there (out of memory
// halfway through a file) gives the file up rather than wait for itself.
thread_local bool holding_file = false;

const char* signal_name(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    }
    return "a signal";
}

// Ends as the signal's own default action, so that a parent (a shell, make,
// timeout) sees the process killed by it: status 128 + N.
[[noreturn]] void end_by_signal(int number)
{
    vpc_host_hold_end();
    std::fprintf(stderr, "vpc: stopped by %s\n", signal_name(number));
    std::fflush(stdout);
    std::fflush(stderr);
    signal(number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(number);
    _exit(128 + number);
}

void* signal_thread(void*)
{
    for (;;) {
        int number = 0;
        if (sigwait(&caught, &number) == 0)
            end_by_signal(number);
    }
}

} // namespace

bool vpc_host_write_all(int fd, const void* bytes, size_t size)
{
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

void vpc_host_guard_descriptors()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one: those below are open by now.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}

bool vpc_host_catch_signals()
{
    static const int ends[] = {SIGTERM, SIGINT, SIGHUP};
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    sigemptyset(&caught);
    for (int number : ends) {
        struct sigaction now;
        // An ignored signal stays ignored (nohup, background jobs).
        if (sigaction(number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&caught, number);
    }
    pthread_sigmask(SIG_BLOCK, &caught, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, size_t(256) << 10);
    pthread_t thread;
    bool ok = pthread_create(&thread, &attr, signal_thread, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (!ok)
        pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
    return ok;
}

// Passing the end's lock first lets a waiting end in before the next file.
void vpc_host_file_begin()
{
    pthread_mutex_lock(&end_lock);
    pthread_mutex_lock(&file_lock);
    holding_file = true;
    pthread_mutex_unlock(&end_lock);
}
void vpc_host_file_done()
{
    holding_file = false;
    pthread_mutex_unlock(&file_lock);
}

void vpc_host_set_closing(bool (*hook)()) { closing = hook; }

bool vpc_host_hold_end()
{
    if (holding_file)
        vpc_host_file_done();
    pthread_mutex_lock(&end_lock);
    pthread_mutex_lock(&file_lock);
    return !closing || closing();
}

void vpc_host_end(int status, const char* line)
{
    bool closed = vpc_host_hold_end();
    if (line)
        std::fprintf(stderr, "%s\n", line);
    if (!closed && status == 0)
        status = 4;
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
