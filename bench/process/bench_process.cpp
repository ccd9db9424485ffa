// Whole processes, as a person starts them: tileview headless from exec to
// exit, against the AVX2 brute force on every processor; four renders on 15
// processors against one, and beside eight busy processes; the start-up of
// a view outside the set; and the frame writer against libpng at zlib's
// default level on the default view's frame. Medians of --runs runs.
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/usage.h"
#include "platform/host/vpc_png.h"
#include "platform/machine/vpc_internal.h"

// Times child processes by the wall clock and prints medians, then times two PNG writers inside
// this process on a frame one of those children drew. run() starts and times one child, and
// median() repeats it. The temporary directory in `work` ties the steps together: main creates it
// before the first run, children run inside it, and it holds the click script, the frame and both
// written PNGs until main removes it. The default-view render must come before read_frame(), which
// loads the frame that render saved.
extern char** environ;

namespace {

const char usage[] =
    "Usage: bench_process [--runs N]\n"
    "  tileview as whole processes (start to exit, headless) against an AVX2 brute\n"
    "  force on every processor, on 15 processors against one and beside eight busy\n"
    "  processes, its start-up, and its frame writer against libpng's default.\n"
    "  --runs N         the median of N runs of each (11)\n"
    "  --tileview PATH  measure another build's tileview (its frame writer's figure\n"
    "                   is still this build's)\n";

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Set once in main, before any run. Each timed child changes to it, so files written under
// relative names, such as the brute force's counts, land here and go when it is removed.
std::string work;

// One process with `settings` added to the environment, output discarded.
double run(const std::vector<std::string>& command, const std::vector<std::string>& settings)
{
    // Inherited VPC_ and OMP_ variables are dropped so that the caller's shell cannot change a
    // figure: with VPC_CPUS=4 exported, a run given VPC_CPUS=15 sees only 15.
    std::vector<std::string> env(settings);
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "VPC_", 4) != 0 && std::strncmp(*e, "OMP_", 4) != 0)
            env.push_back(*e);
    // These pointers point into `command` and `env`, so neither may change before execve. Building
    // them ahead of the clock and the fork keeps their cost out of the time.
    std::vector<char*> argv, envp;
    for (const std::string& s : command)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    for (const std::string& s : env)
        envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    double t0 = now_s();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        // _exit leaves without flushing the stdio buffers copied from the parent, which would
        // otherwise print their text twice. Status 127 makes the parent stop the benchmark.
        if (chdir(work.c_str()) != 0)
            _exit(127);
        // execve does not search PATH, and the directory has already changed, so a relative
        // program path is resolved from `work`.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double t = now_s() - t0;
    // A child killed by a signal or ending with a nonzero status stops everything, so a quick
    // failure never counts as a fast run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_process: %s failed\n", command[0].c_str());
        std::exit(1);
    }
    return t;
}

// Needs at least one run. For an even count it takes the upper of the two middle times: of 4 runs,
// the third smallest.
double median(int runs, const std::vector<std::string>& command, const std::vector<std::string>& settings)
{
    std::vector<double> t;
    for (int r = 0; r < runs; r++)
        t.push_back(run(command, settings));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

std::vector<pid_t> busy(int n)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < n; i++) {
        pid_t pid = fork();
        // The child never leaves this loop, so it runs none of the parent's code; the empty asm
        // keeps the compiler from removing the loop. Only a signal ends it, hence stop().
        if (pid == 0)
            for (;;)
                asm volatile("" ::: "memory");
        pids.push_back(pid);
    }
    return pids;
}

void stop(const std::vector<pid_t>& pids)
{
    // All are signalled before any is waited for, so none keeps spinning while another is reaped.
    for (pid_t p : pids)
        kill(p, SIGKILL);
    for (pid_t p : pids)
        waitpid(p, nullptr, 0);
}

// One palette index per pixel, row after row without padding, and 256 red, green, blue triples of
// 6 bits each (0 to 63).
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t dac[768] = {};
};

// Sets no libpng conversions, so it relies on a non-interlaced image of one byte per pixel, with a
// palette. False means the file could not be opened.
bool read_frame(const std::string& path, Frame* f)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, in);
    png_read_info(png, info);
    f->width = int(png_get_image_width(png, info));
    f->height = int(png_get_image_height(png, info));
    png_colorp colours;
    int entries = 0;
    png_get_PLTE(png, info, &colours, &entries);
    for (int i = 0; i < entries && i < 256; i++) {
        // 8 bits down to 6: 255 becomes 63. Entries the file's palette lacks stay black.
        f->dac[i * 3] = colours[i].red >> 2;
        f->dac[i * 3 + 1] = colours[i].green >> 2;
        f->dac[i * 3 + 2] = colours[i].blue >> 2;
    }
    f->pixels.resize(size_t(f->width) * size_t(f->height));
    for (int y = 0; y < f->height; y++)
        png_read_row(png, f->pixels.data() + size_t(y) * size_t(f->width), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return true;
}

// The writer as it was: libpng, zlib's default level, its default filters.
void write_with_libpng(const std::string& path, const Frame& f)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; i++) {
        // 6 bits up to 8, repeating the top two bits below so that full scale stays full: 63 gives
        // 255 and 32 gives 130. Shifting right by two gives the 6-bit value back.
        auto widen = [](uint8_t v) { return png_byte((v << 2) | (v >> 4)); };
        palette[i] = {widen(f.dac[i * 3]), widen(f.dac[i * 3 + 1]), widen(f.dac[i * 3 + 2])};
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < f.height; y++)
        png_write_row(png, f.pixels.data() + size_t(y) * size_t(f.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

long file_size(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

// Like median(), but for work done in this process, and in milliseconds rather than seconds.
template <typename Write>
double write_ms(int runs, Write write)
{
    std::vector<double> t;
    for (int r = 0; r < runs; r++) {
        double t0 = now_s();
        write();
        t.push_back((now_s() - t0) * 1000);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 11;
    std::string tileview = TILEVIEW_PATH;
    for (int i = 1; i < argc; i++) {
        // --runs without a positive number after it, such as "--runs 0", falls through to the
        // usage and exit status 2.
        if (bench_asks_help(argv[i]))
            bench_usage(usage, true);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--tileview") == 0 && i + 1 < argc)
            tileview = argv[++i];
        else
            bench_usage(usage, false);
    }
    // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char dir[] = "/tmp/bench-process-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    work = dir;
    const std::string brute = BRUTE_PATH;
    const std::string headless = "VPC_DISPLAY=headless", no_frames = "VPC_FRAMES=none";
    std::FILE* tour = std::fopen((work + "/tour").c_str(), "w");
    // Three clicks after the opening picture make the four renders timed below.
    std::fputs("left 512 384\nright 512 384\nleft 300 300\n", tour);
    std::fclose(tour);
    const std::string tour_setting = "VPC_MOUSE=" + work + "/tour";

    double empty = median(runs, {"/bin/true"}, {});
    // Both coordinates lie between 10 and 11, so every point is far outside the set and little but
    // start-up is left to time.
    double start = median(runs, {tileview, "--", "10", "11", "10", "11"}, {headless, no_frames});
    std::printf("start-up, a view outside the set, headless: %.1f ms (%.1f ms beyond an empty process's %.1f ms)\n",
                start * 1000, (start - empty) * 1000, empty * 1000);

    // VPC_FRAMES names the work directory here instead of none: this run leaves the frame that the
    // writers are compared on.
    double one = median(runs, {tileview}, {headless, "VPC_FRAMES=" + work});
    double bf = median(runs, {brute}, {});
    std::printf("one default-view render with its frame: %.1f ms; AVX2 brute force on every processor "
                "with its counts: %.1f ms: %.2fx\n",
                one * 1000, bf * 1000, one / bf);

    // The slow one-processor run is repeated a third as often, but at least 3 times: 11 runs give
    // 3, 30 give 10.
    double serial = median(std::max(3, runs / 3), {tileview, "-m", "3"},
                           {headless, no_frames, tour_setting, "VPC_CPUS=1"});
    double all =
        median(runs, {tileview, "-m", "3"}, {headless, no_frames, tour_setting, "VPC_CPUS=15"});
    std::printf("four renders at 1024 x 768: %.1f ms on 15 processors, %.1f ms on one: %.1fx\n",
                all * 1000, serial * 1000, serial / all);

    // The load spans both medians and must end before the writers are timed.
    std::vector<pid_t> load = busy(8);
    double c15 =
        median(runs, {tileview, "-m", "3"}, {headless, no_frames, tour_setting, "VPC_CPUS=15"});
    double c7 = median(runs, {tileview, "-m", "3"}, {headless, no_frames, tour_setting, "VPC_CPUS=7"});
    stop(load);
    std::printf("the same beside eight busy processes: %.1f ms on 15 processors, %.1f ms on 7: %.2fx\n",
                c15 * 1000, c7 * 1000, c7 / c15);

    Frame f;
    if (!read_frame(work + "/tileview-000.png", &f))
        return 1;
    std::string error, ours = work + "/ours.png", theirs = work + "/libpng.png";
    // Both writers get the same pixels and palette, so their times and file sizes compare
    // directly.
    double ms = write_ms(runs, [&] {
        vpc_write_png(ours.c_str(), f.pixels.data(), f.width, f.height, f.dac, &error);
    });
    double old_ms = write_ms(runs, [&] { write_with_libpng(theirs, f); });
    std::printf("the default view's frame, %d x %d: written in %.2f ms, %ld bytes; libpng at zlib's default "
                "level: %.2f ms, %ld bytes\n",
                f.width, f.height, ms, file_size(ours), old_ms, file_size(theirs));
    std::system(("rm -rf '" + work + "'").c_str());
    return 0;
}
