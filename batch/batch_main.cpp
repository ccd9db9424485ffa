// batchview's command line: a moment (a viewer's command line, or a recording read through
// viewof) as a poster larger than any screen, or as a zoom movie, rendered
// as units that any batch engine can run: here on every processor, or on a
// Slurm cluster as an array job.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batch_job.h"
#include "batch/batch_main.h"
#include "batch/batch_moment.h"
#include "batch/batch_run.h"
#include "deep/far.h"
#include "deep/reference.h"
#include "display/screen.h"
#include "platform/host/vpc_words.h"
#include "view/deep_view.h"

namespace {

// The viewers a moment may name.
std::span<const Program* const> viewers;

// A poster's pixels are held whole while it is stitched: a picture, its
// filtered rows and its file, about 800 MB at the limit.
constexpr long poster_pixel_limit = 16384L * 16384L;
constexpr int poster_side_limit = 65535;
// A movie's frames, and a batch's plan (units.txt, held in memory while it
// is made): past these a batch is a slip of -f or of the depth.
constexpr long movie_frame_limit = 100000;
constexpr long plan_byte_limit = 1L << 30;
// A pixel's samples a side, at most.
constexpr int most_samples = 8;
// Batches of more pictures than this are told their disk before they run.
constexpr long pictures_told = 1000;

const char* usage_text =
    "Usage: batchview poster -s WxH [--stretch] [--samples K] [-m 1|2|3] [-j CPUS] [SLURM]\n"
    "                        -o FOLDER MOMENT\n"
    "       batchview movie [-f FRAMES] [--start MINR MAXR MINI MAXI] [-s WxH [--stretch]] [-m 1|2|3]\n"
    "                       [--samples K] [-r RATE] [-j CPUS] [SLURM] -o FOLDER MOMENT\n"
    "       batchview unit FOLDER FIRST [COUNT]\n"
    "       batchview gather FOLDER\n"
    "MOMENT is a recording or .clicks file, or a viewer's command line (PROGRAM ARGS...).\n"
    "SLURM is --slurm [--time MINUTES] [--mem MIB]: an index's time, a unit's memory.\n"
    "--samples K (1 to 8): K x K samples a pixel, averaged into a 24-bit picture.\n";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "batchview: %s\n", what.c_str());
    std::exit(1);
}

[[noreturn]] void usage()
{
    std::fputs(usage_text, stderr);
    std::exit(1);
}

// Digits only: no sign, no space, no base. The value saturates at `cap`,
// so a number however long is seen as too large rather than wrapped.
bool read_digits(const char* begin, const char* end, long cap, long* n)
{
    long v = 0;
    for (const char* c = begin; c < end; c++) {
        if (*c < '0' || *c > '9')
            return false;
        const int d = *c - '0';
        v = v > (cap - d) / 10 ? cap : v * 10 + d;
    }
    *n = v;
    return begin != end;
}

// A whole number from first to last, or a refusal naming the option.
long whole_number(const std::string& option, const char* word, long first, long last)
{
    long n = 0;
    if (!word || !read_digits(word, word + std::strlen(word), LONG_MAX, &n) || n < first || n > last)
        fail(option + " " + (word ? word : "") + ": a whole number from " + std::to_string(first) +
             " to " + std::to_string(last) + " is needed");
    return n;
}

std::string self_path()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        fail("cannot find batchview's own path");
    return std::string(path, size_t(n));
}

// Absolute, for a folder that may not exist yet (its parent must).
std::string absolute_folder(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    char* real = realpath(parent.c_str(), nullptr);
    if (!real)
        fail("cannot write into " + path + ": " + parent + ": " + std::strerror(errno));
    std::string out = std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + name;
    std::free(real);
    return out;
}

struct Request {
    BatchKind kind = BatchKind::poster;
    int width = 0, height = 0; // 0: one screen of the mode
    int mode = 0;              // 0: the moment's
    long frames_per_doubling = 30;
    int rate = 30;
    int cpus = 0;
    bool slurm = false;
    long minutes = 0, mib = 0; // Slurm's --time and --mem; 0: from a measured unit
    bool stretch = false;      // the moment's window stretched to the picture's shape
    int samples = 1;           // --samples: a pixel's samples a side
    std::string folder;
    std::vector<std::string> start; // the movie's first window, as given
    std::vector<std::string> moment;
};

void read_size(const char* word, Request* r)
{
    const char* x = word ? std::strchr(word, 'x') : nullptr;
    long w = 0, h = 0;
    if (!x || !read_digits(word, x, LONG_MAX, &w) ||
        !read_digits(x + 1, x + std::strlen(x), LONG_MAX, &h) || w < 1 || h < 1)
        fail(std::string("-s ") + (word ? word : "") + ": a size WxH is needed, such as 7680x4320");
    if (w > poster_side_limit || h > poster_side_limit || w * h > poster_pixel_limit)
        fail(std::string("-s ") + word + ": larger than the limit of " +
             std::to_string(poster_pixel_limit) + " pixels (16384 x 16384), " +
             std::to_string(poster_side_limit) + " a side");
    r->width = int(w);
    r->height = int(h);
}

Request read_request(BatchKind kind, int argc, char** argv)
{
    Request r;
    r.kind = kind;
    int k = 2;
    auto next = [&](const char* option) -> const char* {
        if (k + 1 >= argc)
            fail(std::string(option) + " needs a value");
        return argv[++k];
    };
    for (; k < argc; k++) {
        std::string a = argv[k];
        if (a == "--") {
            k++;
            break;
        }
        if (a.empty() || a[0] != '-')
            break;
        if (a == "-s")
            read_size(next("-s"), &r);
        else if (a == "-m")
            r.mode = int(whole_number("-m", next("-m"), 1, 3));
        else if (a == "-j")
            r.cpus = int(whole_number("-j", next("-j"), 1, 4096));
        else if (a == "-o")
            r.folder = next("-o");
        else if (a == "--slurm")
            r.slurm = true;
        else if (a == "--stretch")
            r.stretch = true;
        else if (a == "--samples")
            r.samples = int(whole_number("--samples", next("--samples"), 1, most_samples));
        else if (a == "--time")
            r.minutes = whole_number("--time", next("--time"), 1, 525600);
        else if (a == "--mem")
            r.mib = whole_number("--mem", next("--mem"), 16, 1L << 24);
        else if (kind == BatchKind::movie && a == "-f")
            r.frames_per_doubling = whole_number("-f", next("-f"), 1, 100000);
        else if (kind == BatchKind::movie && a == "-r")
            r.rate = int(whole_number("-r", next("-r"), 1, 1000));
        else if (kind == BatchKind::movie && a == "--start") {
            for (int n = 0; n < 4; n++)
                r.start.push_back(next("--start"));
        } else {
            std::fprintf(stderr, "batchview: unknown option %s\n", a.c_str());
            usage();
        }
    }
    for (; k < argc; k++)
        r.moment.push_back(argv[k]);
    if (r.folder.empty())
        fail("-o FOLDER is needed: the folder the batch is written into");
    if (r.moment.empty())
        fail("no moment: give a recording or .clicks file, or a viewer's command line");
    if (kind == BatchKind::poster && r.width == 0)
        fail("-s WxH is needed: the poster's size in pixels");
    return r;
}

// The viewers read text that is not a number as 0: a start window is
// checked here, so that a slip is not a zoom from a window of zeros.
void check_numbers(const std::string& option, const std::vector<std::string>& words)
{
    for (const std::string& w : words) {
        char* end = nullptr;
        errno = 0;
        const double d = std::strtod(w.c_str(), &end);
        const bool number = !w.empty() && !std::isspace((unsigned char)w[0]) && *end == '\0' &&
                            !std::isnan(d) && (!std::isinf(d) || errno == ERANGE);
        if (!number)
            fail(option + " " + w + ": not a number (four numbers MINR MAXR MINI MAXI)");
    }
}

void check_frame_count(double frames, long per_doubling, double doublings)
{
    if (frames + 1 > double(movie_frame_limit))
        fail("a movie of " + std::to_string(long(std::min(frames + 1, 1e18))) + " frames (" +
             std::to_string(per_doubling) + " a doubling, " + std::to_string(std::lround(doublings)) +
             " doublings) is over the limit of " + std::to_string(movie_frame_limit) +
             " frames: fewer frames a doubling (-f) or a shallower zoom");
}

std::string megabytes(double bytes)
{
    return std::to_string(std::lround(std::ceil(bytes / 1e6))) + " MB";
}

// The plan (units.txt, held in memory while it is made) from its longest
// line, the deepest unit's, against its limit; and a large batch's count
// and disk said before anything runs.
void check_plan(const BatchJob& job, const BatchMoment& moment, int mode)
{
    std::vector<std::string> argv = batch_moment_argv(moment, mode, moment.window);
    size_t line = batch_unit_folder(job, 0).size() + 64;
    for (const std::string& w : argv)
        line += w.size() + 3;
    const double units = double(job.pictures) * double(batch_screens(job));
    const double plan = units * double(line);
    if (plan > double(plan_byte_limit))
        fail(std::to_string(long(units)) + " units need a plan of about " + megabytes(plan) +
             ", over its limit of " + megabytes(double(plan_byte_limit)) +
             ": fewer frames a doubling (-f), a shallower zoom or a smaller size");
    if (job.pictures <= pictures_told)
        return;
    // Indexed pictures are at most a byte a pixel and a byte a row.
    const double screen = double(job.screen_width + 1) * job.screen_height;
    // A one-screen frame is its unit's file; a sampled one 3 bytes a pixel.
    const double picture = double(3 * batch_picture_width(job) + 1) * batch_picture_height(job);
    std::fprintf(
        stderr, "batchview: %ld pictures of %d x %d: a plan of about %s, up to %s of pictures in %s\n",
        job.pictures, batch_picture_width(job), batch_picture_height(job), megabytes(plan).c_str(),
        megabytes(units * screen + (batch_one_screen(job) ? 0 : double(job.pictures) * picture)).c_str(),
        job.folder.c_str());
}

std::string window_text(const std::vector<std::string>& argv)
{
    std::string out = "--";
    for (size_t k = argv.size() - 4; k < argv.size(); k++)
        out += " " + argv[k];
    return out;
}

// The first screen's window as the viewer would hold it, or the reason not.
void refuse_unless_held(const DeepView& s, const BatchJob& job)
{
    const DeepFit fit = deep_view_fit(s, job.screen_width, job.screen_height);
    if (fit == DeepFit::fits)
        return;
    const std::string pixels =
        "the window's pixels at " + std::to_string(job.width) + " x " + std::to_string(job.height);
    if (fit == DeepFit::axes_apart)
        fail(pixels + " have steps more than " + std::to_string(deep_far_axes_apart) +
             " binary orders apart below a step of 2^" + std::to_string(deep_far_step_exponent) +
             ", which is not supported");
    fail(pixels + " are finer than the deepest zoom supported (2^" +
         std::to_string(deep_min_step_exponent) + ")");
}

// Every unit of one picture on window w, at the picture's steps.
void add_picture(const BatchMoment& moment, int mode, const DeepView& w, long picture, BatchJob* job)
{
    Mp sr, si;
    deep_view_steps(w, job->width, job->height, sr, si);
    const bool one_screen = job->width == job->screen_width && job->height == job->screen_height;
    for (int row = 0; row < job->rows; row++)
        for (int col = 0; col < job->cols; col++) {
            // A picture of one whole screen is the window itself.
            const DeepView s = one_screen ? w
                                          : batch_screen(w, sr, si, long(col) * job->screen_width,
                                                         long(row) * job->screen_height,
                                                         job->screen_width, job->screen_height);
            if (row == 0 && col == 0)
                refuse_unless_held(s, *job);
            std::vector<std::string> argv = batch_moment_argv(moment, mode, s);
            if (!batch_moment_opens(moment, argv, s))
                fail("internal error: the viewer would not read the screen's window exactly: " +
                     window_text(argv));
            const long unit = long(job->units.size());
            std::vector<std::string> words = {"VPC_DISPLAY=headless", "VPC_MOUSE=/dev/null",
                                              "VPC_FRAMES=" + batch_unit_folder(*job, unit)};
            words.insert(words.end(), argv.begin(), argv.end());
            job->units.push_back(words);
            if (job->kind == BatchKind::poster)
                std::printf("screen %d %d %s\n", row, col, window_text(argv).c_str());
        }
    if (job->kind == BatchKind::movie) {
        std::string numbers[4];
        batch_window_words(w, job->screen_width, job->screen_height, numbers);
        std::printf("frame %ld -- %s %s %s %s\n", picture, numbers[0].c_str(), numbers[1].c_str(),
                    numbers[2].c_str(), numbers[3].c_str());
    }
}

long round_up(double n, long to) { return long(std::ceil(n / double(to))) * to; }

// The array job's settings. Time and memory, unless given, come from the
// last unit (a movie's deepest) run here once: an index three times its
// units' time and five minutes, at least ten; a unit one and a half times
// its peak, and room for the longest reference orbit its depth and limit
// can hold, in steps of 64 MiB and at least 128 MiB.
BatchSlurm slurm_settings(const BatchJob& job, const BatchMoment& moment, const Request& r)
{
    BatchSlurm s;
    s.cpus = job.program == "traceview" ? 1 : (r.cpus ? r.cpus : 1);
    s.per = batch_slurm_per_index(job);
    s.index_minutes = r.minutes;
    s.unit_mib = r.mib;
    if (r.minutes && r.mib)
        return s;
    const long unit = long(job.units.size()) - 1;
    double seconds = 0;
    long peak = 0;
    if (!batch_measure(job, unit, s.cpus, &seconds, &peak))
        fail("the unit measured for Slurm's --time and --mem failed (said above)");
    const long orbit = batch_window_deep(moment.window, job.screen_width, job.screen_height)
                           ? long(deep_reference_bytes_for(moment.max_iter, 0, true))
                           : 0;
    if (!r.minutes)
        s.index_minutes = std::max(10L, long(std::ceil(3 * seconds * double(s.per) / 60)) + 5);
    if (!r.mib)
        s.unit_mib =
            std::max(128L, round_up((1.5 * double(peak) + double(orbit)) / double(1 << 20), 64));
    std::fprintf(stderr,
                 "batchview: unit %ld took %.2f s and %ld MiB here: %ld minutes an index (--time), "
                 "%ld MiB a unit (--mem)\n",
                 unit, seconds, peak >> 20, s.index_minutes, s.unit_mib);
    return s;
}

int make(BatchKind kind, int argc, char** argv)
{
    Request r = read_request(kind, argc, argv);
    const std::string self = self_path();
    const std::string beside = self.substr(0, self.rfind('/'));
    BatchMoment moment;
    batch_moment_read(r.moment, viewers, beside + "/viewof", &moment);
    const int mode = r.mode ? r.mode : moment.mode;
    const ScreenModeSize& screen = screen_mode_sizes[mode - 1];

    BatchJob job;
    job.kind = kind;
    job.program = moment.program->name;
    // Rendered at samples times the picture's size.
    job.samples = r.samples;
    job.width = (r.width ? r.width : screen.width) * r.samples;
    job.height = (r.height ? r.height : screen.height) * r.samples;
    if (long(job.width) * job.height > poster_pixel_limit)
        fail(std::to_string(job.width / r.samples) + " x " +
             std::to_string(job.height / r.samples) + " at " + std::to_string(r.samples) + " x " +
             std::to_string(r.samples) + " samples is rendered larger than the limit of " +
             std::to_string(poster_pixel_limit) + " pixels (16384 x 16384)");
    job.screen_width = screen.width;
    job.screen_height = screen.height;
    job.cols = (job.width + screen.width - 1) / screen.width;
    job.rows = (job.height + screen.height - 1) / screen.height;
    job.rate = r.rate;
    job.folder = absolute_folder(r.folder);
    std::string error;
    if (r.slurm && !batch_slurm_can_name(job.folder, &error))
        fail(error);

    // A picture of another shape than the moment's screen has square pixels,
    // unless asked to stretch; a movie's start and end alike.
    const bool square = !r.stretch && long(job.width) * screen.height != long(job.height) * screen.width;
    double widened = 1;
    bool imaginary = false;
    if (square)
        moment.window = batch_square(moment.window, job.width, job.height, &widened, &imaginary);
    DeepView start;
    long frames = 0;
    if (kind == BatchKind::movie) {
        check_numbers("--start", r.start);
        start = batch_moment_window_of(moment, mode, r.start);
        double start_widened = 1;
        bool start_imaginary = false;
        if (square)
            start = batch_square(start, job.width, job.height, &start_widened, &start_imaginary);
        if (start_widened > widened) {
            widened = start_widened;
            imaginary = start_imaginary;
        }
        const double dr = batch_doublings(start, moment.window, false);
        const double di = batch_doublings(start, moment.window, true);
        if (!(dr > 0 && di > 0 && std::isfinite(dr) && std::isfinite(di)))
            fail("the start window is not wider and higher than the moment's window: a zoom movie "
                 "goes in from a wider window (--start MINR MAXR MINI MAXI)");
        const double wanted = std::max(1.0, std::round(dr * double(r.frames_per_doubling)));
        check_frame_count(wanted, r.frames_per_doubling, dr);
        frames = long(wanted);
    }
    if (widened != 1)
        std::fprintf(stderr,
                     "batchview: %d x %d is not the shape of the moment's %d x %d: square pixels, "
                     "the centre kept, the %s axis up to %.3g times as long (--stretch: the window "
                     "stretched)\n",
                     batch_picture_width(job), batch_picture_height(job), screen.width,
                     screen.height, imaginary ? "imaginary" : "real", widened);
    job.pictures = frames + 1;
    check_plan(job, moment, mode);
    std::vector<DeepView> windows;
    if (kind == BatchKind::poster)
        windows.push_back(moment.window);
    for (long k = 0; kind == BatchKind::movie && k <= frames; k++)
        // Each frame's window is what its printed numbers read as, so that
        // the frame can be made again from them alone.
        windows.push_back(batch_window_as_written(batch_zoom_frame(start, moment.window, k, frames),
                                                  screen.width, screen.height));
    for (size_t p = 0; p < windows.size(); p++)
        add_picture(moment, mode, windows[p], long(p), &job);
    std::fflush(stdout);

    if (!batch_job_write(job, &error))
        fail(error);
    const int cpus = r.cpus ? r.cpus : batch_available_cpus();
    if (r.slurm) {
        BatchSlurm slurm = slurm_settings(job, moment, r);
        if (!batch_slurm_write(job, self, slurm, &error))
            fail(error);
        std::fprintf(stderr, "batchview: %zu units in %s; on the cluster:\n%s", job.units.size(),
                     vpc_shell_word(job.folder + "/units.txt").c_str(),
                     batch_slurm_commands(job).c_str());
        return 0;
    }
    std::vector<long> all;
    for (size_t u = 0; u < job.units.size(); u++)
        all.push_back(long(u));
    const auto began = std::chrono::steady_clock::now();
    if (!batch_run(job, all, cpus, false))
        return 1;
    const auto ran = std::chrono::steady_clock::now();
    if (!batch_gather(job, cpus, &error))
        fail(error);
    const auto gathered = std::chrono::steady_clock::now();
    std::fprintf(stderr, "batchview: %s (units %.2f s on %d processors, gather %.2f s)\n",
                 (kind == BatchKind::poster ? batch_picture_file(job, 0) : job.folder + "/frames").c_str(),
                 std::chrono::duration<double>(ran - began).count(), cpus,
                 std::chrono::duration<double>(gathered - ran).count());
    return 0;
}

int run_units(int argc, char** argv)
{
    if (argc < 4 || argc > 5)
        usage();
    BatchJob job;
    std::string error;
    if (!batch_job_read(argv[2], &job, &error))
        fail(error);
    const long total = long(job.units.size());
    const long first = whole_number("FIRST", argv[3], 0, total - 1);
    const long count = argc == 5 ? whole_number("COUNT", argv[4], 1, LONG_MAX - 1) : 1;
    std::vector<long> units;
    for (long u = first; u < total && u - first < count; u++)
        units.push_back(u);
    return batch_run(job, units, 1, true) ? 0 : 1;
}

int gather(int argc, char** argv)
{
    if (argc != 3)
        usage();
    BatchJob job;
    std::string error;
    // Under Slurm, the processors the gather was given.
    const char* given = std::getenv("SLURM_CPUS_PER_TASK");
    const int cpus = given && std::atoi(given) > 0 ? std::atoi(given) : batch_available_cpus();
    if (!batch_job_read(argv[2], &job, &error) || !batch_gather(job, cpus, &error))
        fail(error);
    return 0;
}

} // namespace

int batch_main(int argc, char** argv, std::span<const Program* const> programs)
{
    viewers = programs;
    // The windows read here are drawn by units elsewhere: this host's memory
    // refuses none of them.
    deep_view_replay_memory();
    if (argc < 2)
        usage();
    const std::string what = argv[1];
    if (what == "poster")
        return make(BatchKind::poster, argc, argv);
    if (what == "movie")
        return make(BatchKind::movie, argc, argv);
    if (what == "unit")
        return run_units(argc, argv);
    if (what == "gather")
        return gather(argc, argv);
    usage();
}
