// The local runner: child processes, one per unit, each writing its own file;
// the runner only starts them, waits, and counts.
#include "batch/batch_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

// Runs a job's units as child processes and judges whether each succeeded. batch_run skips units
// already done, then alternates between filling free places and waiting for a child to end;
// batch_measure runs a single unit and takes its time and peak memory. Both use start, which sends
// the unit's output to batchview.log in its folder, where say_failed later reads the end. The
// signal handler shares stop_signal and running_pids with batch_run. After a failure or a signal
// no new unit starts, but those running are still waited for.
extern char** environ;

namespace {

// The children running, for a signal to pass on to.
constexpr int most_running = 1024;
volatile sig_atomic_t stop_signal = 0;
// A slot of 0 is free. The handler must skip these, because kill with pid 0 would signal our whole
// process group.
pid_t running_pids[most_running];

// Limited to what a signal handler may do: set a flag and call kill. Children get SIGTERM
// whichever signal came.
void on_signal(int number)
{
    stop_signal = number;
    for (pid_t pid : running_pids)
        if (pid > 0)
            kill(pid, SIGTERM);
}

// SA_RESTART is left out, so a signal makes a blocked waitpid return EINTR and batch_run's loop
// gets to see stop_signal.
void catch_signals()
{
    struct sigaction a {};
    a.sa_handler = on_signal;
    sigemptyset(&a.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &a, nullptr);
}

// The environment without our own VPC_ settings (a stray VPC_RECORD or
// VPC_MOUSE would change a unit), then the unit's.
std::vector<std::string> unit_environment(const std::vector<std::string>& settings, int cpus_each)
{
    std::vector<std::string> env;
    // With cpus_each 0 our own VPC_CPUS passes through to the unit; with 4 it is dropped and
    // VPC_CPUS=4 is added at the end.
    const bool keep_cpus = cpus_each == 0;
    for (char** e = environ; *e; e++) {
        std::string s = *e;
        if (s.rfind("VPC_", 0) == 0 && !(keep_cpus && s.rfind("VPC_CPUS=", 0) == 0))
            continue;
        env.push_back(s);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    if (cpus_each > 0)
        env.push_back("VPC_CPUS=" + std::to_string(cpus_each));
    return env;
}

// Returns the child's pid, or -1 with *error describing the failure. The caller must wait for the
// child.
pid_t start(const BatchJob& job, long unit, int cpus_each, std::string* error)
{
    const std::vector<std::string>& words = job.units[size_t(unit)];
    std::vector<std::string> settings, args;
    // Leading VPC_ words with an "=" are settings; from the first other word on, everything is an
    // argument, even a later VPC_ word.
    for (const std::string& w : words)
        (args.empty() && w.rfind("VPC_", 0) == 0 && w.find('=') != std::string::npos ? settings : args)
            .push_back(w);
    std::vector<std::string> env = unit_environment(settings, cpus_each);
    // These hold pointers into args and env, so neither vector may change from here until
    // posix_spawn returns.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Must precede the spawn, which opens the log inside the unit's folder.
    if (!batch_unit_prepare(job, unit, error))
        return -1;
    const std::string log = batch_unit_folder(job, unit) + "/batchview.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // Standard error is a duplicate of the opened log, so both streams share one file position and
    // do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, s);
    // An ignored signal stays ignored across exec; setting the default lets the handler's SIGTERM
    // end the child.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int e = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (e != 0) {
        *error = std::string(argv[0]) + ": " + std::strerror(e);
        return -1;
    }
    return pid;
}

std::string last_lines(const std::string& path, int count)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    std::string out;
    // The test guards the unsigned subtraction: with count 5, 12 lines start at 7 and 3 lines
    // start at 0.
    for (size_t k = lines.size() > size_t(count) ? lines.size() - size_t(count) : 0;
         k < lines.size(); k++)
        out += "  " + lines[k] + "\n";
    return out;
}

// A unit that failed: how it ended, its command line and its log's end.
void say_failed(const BatchJob& job, long unit, int status)
{
    const std::string why = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    std::fprintf(stderr, "batchview: unit %ld failed (%s): %s\n%s", unit, why.c_str(),
                 batch_unit_line(job, unit).c_str(),
                 last_lines(batch_unit_folder(job, unit) + "/batchview.log", 5).c_str());
}

struct Progress {
    bool terminal = isatty(STDERR_FILENO);
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    long total = 0, done = 0;

    void show(long unit)
    {
        // With 10 of 40 units done after 20 s the rate is 0.50 units/s and 60 s are left. Both
        // divisions are guarded against zero.
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        double rate = seconds > 0 ? double(done) / seconds : 0;
        double left = rate > 0 ? double(total - done) / rate : 0;
        char text[160];
        std::snprintf(text, sizeof text, "%ld/%ld units, %.2f units/s, %.0f s left", done, total,
                      rate, left);
        // A terminal has one line redrawn in place, ended only after the last unit; otherwise each
        // unit gets a line.
        if (terminal)
            std::fprintf(stderr, "\rbatchview: %s\033[K%s", text, done == total ? "\n" : "");
        else
            std::fprintf(stderr, "batchview: unit %ld done: %s\n", unit, text);
        std::fflush(stderr);
    }
};

} // namespace

// Prefers the processors this process may run on to those online, and gives at least 1.
int batch_available_cpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

bool batch_run(const BatchJob& job, const std::vector<long>& listed, int cpus, bool one_at_a_time)
{
    std::vector<long> todo;
    for (long u : listed)
        if (!batch_unit_done(job, u))
            todo.push_back(u);
    if (todo.empty())
        return true;
    // traceview renders on one processor; tileview on as many as it is given.
    int at_once = 1, each = 0;
    // One at a time leaves `each` at 0, so the unit keeps our VPC_CPUS. Otherwise `cpus` must be
    // at least 1, as it bounds a divisor: 16 processors and 3 tileview units give 5 each and 3 at
    // once; 40 units give 1 each and 16 at once.
    if (!one_at_a_time) {
        each = job.program == "traceview"
                   ? 1
                   : std::max(1, cpus / int(std::min<size_t>(todo.size(), size_t(cpus))));
        at_once = std::min(std::max(1, cpus / each), most_running);
    }
    catch_signals();
    Progress progress;
    progress.total = long(todo.size());
    std::map<pid_t, long> running;
    size_t next = 0;
    bool failed = false;
    std::string error;
    while (!running.empty() || (next < todo.size() && !failed && !stop_signal)) {
        while (next < todo.size() && int(running.size()) < at_once && !failed && !stop_signal) {
            const long u = todo[next++];
            pid_t pid = start(job, u, each, &error);
            if (pid < 0) {
                std::fprintf(stderr, "batchview: unit %ld cannot start: %s\n", u, error.c_str());
                failed = true;
                break;
            }
            running[pid] = u;
            // at_once never exceeds most_running, so a free slot is there for each child.
            for (pid_t& slot : running_pids)
                if (slot <= 0) {
                    slot = pid;
                    break;
                }
        }
        // Reached when the first start fails or the last child is gone; there is nothing to wait
        // for.
        if (running.empty())
            break;
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        auto it = running.find(pid);
        if (it == running.end())
            continue;
        const long u = it->second;
        running.erase(it);
        // The system may reuse a reaped pid, so its slot is cleared to keep a later signal from
        // reaching a stranger.
        for (pid_t& slot : running_pids)
            if (slot == pid)
                slot = 0;
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && batch_unit_done(job, u);
        if (ok) {
            progress.done++;
            progress.show(u);
        } else if (!stop_signal) {
            if (progress.terminal && progress.done > 0)
                std::fprintf(stderr, "\n");
            say_failed(job, u, status);
            failed = true;
        }
    }
    if (stop_signal) {
        std::fprintf(stderr, "\nbatchview: stopped by signal %d; a rerun goes on from the units done\n",
                     int(stop_signal));
        // Raising the signal again under its default action lets our parent see that a signal
        // ended us.
        signal(int(stop_signal), SIG_DFL);
        raise(int(stop_signal));
        return false;
    }
    return !failed;
}

// The results are set once the unit has ended, even if it failed, but not if it could not start.
// ru_maxrss counts kilobytes on Linux, hence the 1024.
bool batch_measure(const BatchJob& job, long unit, int cpus_each, double* seconds, long* peak_bytes)
{
    std::string error;
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = start(job, unit, cpus_each, &error);
    if (pid < 0) {
        std::fprintf(stderr, "batchview: unit %ld cannot start: %s\n", unit, error.c_str());
        return false;
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    *peak_bytes = long(usage.ru_maxrss) * 1024;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && batch_unit_done(job, unit))
        return true;
    say_failed(job, unit, status);
    return false;
}
