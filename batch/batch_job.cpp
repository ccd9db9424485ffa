// The batch's folder, its plan files, and the gather: stitching, linking,
// encoding.
#include "batch/batch_job.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/vpc_png.h"
#include "platform/host/vpc_png_read.h"
#include "platform/host/vpc_words.h"

namespace {

// The format must hold exactly one long conversion. Results are cut at 63 characters, so callers
// format just the short tail of a path here and join the folder, which may be long, outside.
std::string numbered(const char* format, long n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// A temporary name of this process beside `path`: two runs on one folder
// never write into each other's files.
std::string temporary(const std::string& path)
{
    return path + "." + std::to_string(getpid()) + ".part";
}

// batch_job_write compares this text byte for byte with the job.txt already in a folder, and
// batch_job_read takes the fields back by position. A changed label, order or space therefore
// makes existing folders count as another batch, and a changed order must be made in the reader
// too. The program's name is written bare and read with >>, so it must be one word.
std::string header(const BatchJob& job)
{
    std::ostringstream out;
    out << "batchview job\n"
        << "kind " << (job.kind == BatchKind::poster ? "poster" : "movie") << "\n"
        << "program " << job.program << "\n"
        << "picture " << job.width << " " << job.height << "\n"
        << "screens " << job.screen_width << " " << job.screen_height << " " << job.cols << " "
        << job.rows << "\n"
        << "pictures " << job.pictures << "\n"
        << "rate " << job.rate << "\n"
        << "units " << job.units.size() << "\n";
    // Written only when used, so that plans made before samples read alike.
    if (job.samples > 1)
        out << "samples " << job.samples << "\n";
    return out.str();
}

bool read_text(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    // For an empty file this inserts nothing and sets the fail state of s, but s.str() still gives
    // an empty string, so an empty file reads as true with empty text.
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// Written whole under a temporary name, then renamed.
bool write_text(const std::string& path, const std::string& text, std::string* error)
{
    std::string part = temporary(path);
    std::FILE* f = std::fopen(part.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close comes before the test of ok, so that the file is closed after a short write too.
    // Its result counts because buffered bytes may reach the disk, and fail, only here.
    ok = f && std::fclose(f) == 0 && ok;
    if (ok && rename(part.c_str(), path.c_str()) == 0)
        return true;
    *error = path + ": " + std::strerror(errno);
    // The error text was built from errno above; unlink may change errno, so it has to come last.
    unlink(part.c_str());
    return false;
}

bool make_folder(const std::string& path, std::string* error)
{
    // A folder already there is accepted, since a batch may be run again in it, but EEXIST is also
    // given for a plain file of that name, hence the stat. Only the last part of the path is made:
    // callers make parents first.
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat s;
        if (stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
            return true;
        errno = ENOTDIR;
    }
    *error = "cannot make the folder " + path + ": " + std::strerror(errno);
    return false;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Kept as a count of indices, 0 to 999; batch_slurm_per_index puts more units on each index rather
// than go past it.
constexpr long slurm_array_indices = 1000;

bool whole_picture(const std::string& path, int width, int height, std::string* why)
{
    int w = 0, h = 0;
    if (!exists(path)) {
        *why = "missing";
        return false;
    }
    if (!vpc_png_whole(path.c_str(), &w, &h, why))
        return false;
    // A whole file of another size counts as not done. Callers pass the screen's size for a unit
    // and the size after averaging for a finished picture.
    if (w == width && h == height)
        return true;
    *why = "a picture of " + std::to_string(w) + " x " + std::to_string(h) + ", not " +
           std::to_string(width) + " x " + std::to_string(height);
    return false;
}

// Past this many, units not done are counted rather than named.
constexpr int units_named = 10;

// Each unit not done named with its log, in one line; false when any is.
bool units_done(const BatchJob& job, std::string* error)
{
    long bad = 0;
    for (size_t u = 0; u < job.units.size(); u++) {
        std::string why;
        const std::string file = batch_unit_file(job, long(u));
        if (whole_picture(file, job.screen_width, job.screen_height, &why))
            continue;
        // Each bad unit is counted, but with bad going from 0, the first ten are printed and the
        // eleventh on are only counted.
        if (bad++ >= units_named)
            continue;
        std::string logs;
        const std::string own = batch_unit_folder(job, long(u)) + "/batchview.log";
        // Slurm writes one output file an array index, so units share it: at 3 units an index,
        // units 3, 4 and 5 all point to unit-1.out. The divisor must stay the one that
        // batch_slurm_write was given as its units an index.
        const std::string slurm =
            job.folder + numbered("/slurm/unit-%ld.out", long(u) / batch_slurm_per_index(job));
        for (const std::string& log : {own, slurm})
            if (exists(log))
                logs += (logs.empty() ? "; its log " : ", ") + log;
        std::fprintf(stderr, "batchview: unit %zu is not done: %s: %s%s\n", u, file.c_str(),
                     why.c_str(), logs.empty() ? "; it never started" : logs.c_str());
    }
    if (bad == 0)
        return true;
    *error = std::to_string(bad) + " of " + std::to_string(job.units.size()) + " units are not done" +
             (bad > units_named ? " (the first " + std::to_string(units_named) + " named)" : "") +
             ": run the batch again (on Slurm, submit units.sbatch again) to make them";
    return false;
}

// Each k x k block of rendered pixels as one: the mean of its palette
// colours, channel by channel, rounded half up.
std::vector<uint8_t> average(const BatchJob& job, const std::vector<uint8_t>& pixels,
                             const uint8_t palette[vga_dac_bytes])
{
    const size_t k = size_t(job.samples), w = size_t(batch_picture_width(job));
    const size_t h = size_t(batch_picture_height(job)), row = size_t(job.width);
    // The sums of one output row are kept a channel each and used again for the next row. Adding n
    // / 2 before dividing rounds half up: with k = 2, n is 4, and a sum of 10 (mean 2.5) gives (10
    // + 2) / 4 = 3.
    const unsigned n = unsigned(k * k);
    std::vector<uint8_t> rgb(w * h * 3);
    std::vector<unsigned> sum(w * 3);
    for (size_t y = 0; y < h; y++) {
        std::fill(sum.begin(), sum.end(), 0u);
        for (size_t dy = 0; dy < k; dy++) {
            const uint8_t* in = &pixels[(y * k + dy) * row];
            // w * k is the full rendered width, because the width is a multiple of the samples;
            // column x goes to output pixel x / k, so at k = 2 columns 6 and 7 both add to pixel
            // 3.
            for (size_t x = 0; x < w * k; x++) {
                const uint8_t* c = &palette[3 * in[x]];
                unsigned* s = &sum[(x / k) * 3];
                s[0] += c[0];
                s[1] += c[1];
                s[2] += c[2];
            }
        }
        for (size_t i = 0; i < w * 3; i++)
            rgb[y * w * 3 + i] = uint8_t((sum[i] + n / 2) / n);
    }
    return rgb;
}

// One picture from its screens, cropped at the right and bottom edges.
bool stitch(const BatchJob& job, long picture, std::string* error)
{
    const size_t w = size_t(job.width), h = size_t(job.height);
    std::vector<uint8_t> pixels(w * h);
    uint8_t palette[vga_dac_bytes];
    const long screens = batch_screens(job);
    for (long s = 0; s < screens; s++) {
        // Units are numbered picture by picture, and within one by rows and then columns, as
        // add_picture appends them. With 6 screens a picture, screen 1 of picture 2 is unit 2 * 6
        // + 1 = 13.
        const std::string path = batch_unit_file(job, picture * screens + s);
        VpcPicture screen;
        if (!vpc_read_png(path.c_str(), &screen, error)) {
            *error = path + ": " + *error;
            return false;
        }
        // The copy below takes its lengths from the job and not from the file, so a screen of
        // another size has to be refused before it.
        if (screen.width != job.screen_width || screen.height != job.screen_height) {
            *error = path + ": not a screen of " + std::to_string(job.screen_width) + " x " +
                     std::to_string(job.screen_height);
            return false;
        }
        // The stitched picture holds palette indices and has room for one palette, so a screen
        // with other colours would come out wrong; the first screen's palette is the one all
        // others must equal.
        if (s == 0)
            std::memcpy(palette, screen.palette, sizeof palette);
        else if (std::memcmp(palette, screen.palette, sizeof palette) != 0) {
            *error = path + ": its palette differs from the first screen's";
            return false;
        }
        // With 3 columns of 640 x 480 screens, screen 4 is in column 1 of row 1 and starts at x
        // 640, y 480.
        const size_t x0 = size_t(s % job.cols) * size_t(job.screen_width);
        const size_t y0 = size_t(s / job.cols) * size_t(job.screen_height);
        // The last column may reach past the picture: at a width of 1000 and screens of 640,
        // column 1 starts at 640 and copies 360 bytes a row. The subtraction cannot go below zero,
        // because the count of columns is rounded up from the width and so the last one starts
        // inside it.
        const size_t cw = std::min(size_t(job.screen_width), w - x0);
        for (size_t y = 0; y < size_t(job.screen_height) && y0 + y < h; y++)
            std::memcpy(&pixels[(y0 + y) * w + x0], &screen.pixels[y * size_t(job.screen_width)], cw);
    }
    // The frames' palette is the DAC's 6 bits widened; narrowed back exactly.
    uint8_t dac[vga_dac_bytes];
    // This test comes before the choice of output, so it holds for averaged pictures as well,
    // though they are made from the 8-bit palette and do not use dac.
    for (int i = 0; i < vga_dac_bytes; i++) {
        dac[i] = uint8_t(palette[i] >> 2);
        if (vpc_dac_widen(dac[i]) != palette[i]) {
            *error = "the screens' palette is not the virtual PC's";
            return false;
        }
    }
    const std::string out = batch_picture_file(job, picture);
    if (job.samples > 1) {
        const std::vector<uint8_t> rgb = average(job, pixels, palette);
        if (vpc_write_png_rgb(out.c_str(), rgb.data(), batch_picture_width(job),
                              batch_picture_height(job), error))
            return true;
        *error = out + ": " + *error;
        return false;
    }
    if (!vpc_write_png(out.c_str(), pixels.data(), int(w), int(h), dac, error)) {
        *error = out + ": " + *error;
        return false;
    }
    return true;
}

// A one-screen picture is the unit's own file, linked under its name.
bool link_picture(const BatchJob& job, long picture, std::string* error)
{
    // With one screen a picture, the unit's number and the picture's are the same.
    const std::string from = batch_unit_file(job, picture), to = batch_picture_file(job, picture);
    const std::string part = temporary(to);
    // link refuses a name that exists, so the link gets a temporary name and the rename puts it
    // over a bad picture left there. It is a hard link: both names are one file, and a write into
    // either would show in both.
    if (link(from.c_str(), part.c_str()) == 0 && rename(part.c_str(), to.c_str()) == 0)
        return true;
    *error = to + ": " + std::strerror(errno);
    unlink(part.c_str());
    return false;
}

bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

bool encode(const BatchJob& job, std::string* error)
{
    const std::string out = batch_movie_file(job), part = temporary(out);
    // The temporary name ends in .part, which tells ffmpeg no format, so mp4 is named outright.
    // The pad makes each side even, as yuv420p needs: 641 becomes 642. The output's name loses the
    // folder and its slash because the command changes into the folder first; the input pattern
    // must match batch_picture_file's six digits.
    std::vector<std::string> words = {"ffmpeg",
                                      "-nostdin",
                                      "-y",
                                      "-loglevel",
                                      "error",
                                      "-framerate",
                                      std::to_string(job.rate),
                                      "-i",
                                      "frames/frame-%06d.png",
                                      "-vf",
                                      "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                      "-c:v",
                                      "libx264",
                                      "-pix_fmt",
                                      "yuv420p",
                                      "-f",
                                      "mp4",
                                      part.substr(job.folder.size() + 1)};
    // ffmpeg's own words, kept beside the movie so its failure can say why.
    const std::string log = job.folder + "/ffmpeg.log";
    // Run in the folder: ffmpeg reads a % in any part of its input's name
    // as a pattern, so the folder's name must not reach it.
    std::string command = "cd " + vpc_shell_word(job.folder) + " &&";
    // The quoting also keeps the shell away from the parentheses and stars of the pad filter.
    for (const std::string& w : words) {
        command += ' ';
        command += vpc_shell_word(w);
    }
    command += " 2>";
    command += vpc_shell_word(log);
    const int status = std::system(command.c_str());
    if (status == 0 && rename(part.c_str(), out.c_str()) == 0) {
        unlink(log.c_str());
        return true;
    }
    // Saved for the case where ffmpeg succeeded and the rename failed; the unlink may overwrite
    // it.
    const int e = errno;
    unlink(part.c_str());
    std::string said;
    if (status != 0 && read_text(log, &said)) {
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
            said.pop_back();
        // Only the last line goes into the message. Where there is a single line, rfind gives
        // npos, and npos + 1 wraps to 0, which keeps it whole.
        said = said.substr(said.rfind('\n') + 1);
    }
    if (status == 0)
        *error = out + ": " + std::strerror(e);
    else
        *error = out + ": ffmpeg could not encode the frames (" +
                 (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status)) : "stopped") +
                 (said.empty() ? "" : ": " + said) + "; all it said is in " + log + ")";
    return false;
}

// What one stitch holds: the picture, its filtered rows and its file.
long picture_bytes(const BatchJob& job)
{
    // The first factor is widened to long so that the product is not an int's. At 16384 x 16384
    // this is 805,306,369 bytes, so stitch_memory allows 5 children at once; with samples it is
    // three times as much and allows 1.
    return 3 * long(job.width) * job.height + 1 +
           (job.samples > 1 ? 6 * long(job.width) * job.height : 0);
}
// Stitches at once hold at most this much between them.
constexpr long stitch_memory = 4L << 30;

// Pictures stitched by child processes, `cpus` at a time: each holds one
// picture, and says its own failure.
template <class Make>
bool make_in_children(const std::vector<long>& pictures, int cpus, Make make, std::string* error)
{
    // Children are started until `cpus` are running, then one is waited for before the next
    // starts. After a failure no more are started, but those running are still waited for.
    size_t next = 0;
    int running = 0;
    bool ok = true;
    while (running > 0 || (next < pictures.size() && ok)) {
        while (next < pictures.size() && running < cpus && ok) {
            const long p = pictures[next++];
            // Text still in the buffer would be copied by fork and could be printed twice.
            std::fflush(stderr);
            pid_t pid = fork();
            if (pid == 0) {
                if (make(p))
                    _exit(0);
                // The child's error string is its own copy of the parent's memory, so the parent
                // never sees it: the child prints it, and passes back only its exit status. _exit
                // leaves the buffers and exit handlers inherited from the parent alone.
                std::fprintf(stderr, "batchview: %s\n", error->c_str());
                _exit(1);
            }
            if (pid < 0) {
                *error = std::string("fork: ") + std::strerror(errno);
                ok = false;
                break;
            }
            running++;
        }
        int status = 0;
        // Reached when fork failed with no child running; there is nothing to wait for.
        if (running == 0)
            break;
        // This takes whichever child ends first, so the caller must have no other children of its
        // own outstanding, or the count of those running would be wrong.
        if (wait(&status) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        running--;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            *error = "a picture could not be made (said above)";
            ok = false;
        }
    }
    return ok;
}

} // namespace

long batch_screens(const BatchJob& job) { return long(job.cols) * job.rows; }

bool batch_unit_done(const BatchJob& job, long unit)
{
    std::string why;
    return whole_picture(batch_unit_file(job, unit), job.screen_width, job.screen_height, &why);
}

bool batch_picture_done(const BatchJob& job, long picture)
{
    std::string why;
    return whole_picture(batch_picture_file(job, picture), batch_picture_width(job),
                         batch_picture_height(job), &why);
}

bool batch_unit_prepare(const BatchJob& job, long unit, std::string* error)
{
    // mkdir makes one level at a time, so the parent comes first; the batch's own folder must be
    // there already.
    return make_folder(job.folder + "/units", error) && make_folder(batch_unit_folder(job, unit), error);
}

long batch_slurm_per_index(const BatchJob& job)
{
    // Rounded up: 1000 units give 1 an index, and 1001 give 2, which is 501 indices. A job without
    // units gives 0, so the result may be a divisor only where there is a unit.
    return (long(job.units.size()) + slurm_array_indices - 1) / slurm_array_indices;
}

bool batch_one_screen(const BatchJob& job)
{
    // A sampled picture must still be averaged even if it fits on one screen, so it can never be
    // the unit's own file.
    return job.samples == 1 && job.width == job.screen_width && job.height == job.screen_height;
}

int batch_picture_width(const BatchJob& job) { return job.width / job.samples; }
int batch_picture_height(const BatchJob& job) { return job.height / job.samples; }

std::string batch_unit_folder(const BatchJob& job, long unit)
{
    return job.folder + numbered("/units/%06ld", unit);
}

std::string batch_unit_file(const BatchJob& job, long unit)
{
    return batch_unit_folder(job, unit) + "/" + job.program + "-000.png";
}

std::string batch_picture_file(const BatchJob& job, long picture)
{
    // A poster is a single picture, so its number is not looked at.
    if (job.kind == BatchKind::poster)
        return job.folder + "/poster.png";
    return job.folder + numbered("/frames/frame-%06ld.png", picture);
}

std::string batch_movie_file(const BatchJob& job) { return job.folder + "/movie.mp4"; }

std::string batch_unit_line(const BatchJob& job, long unit)
{
    std::string line;
    for (const std::string& w : job.units[size_t(unit)]) {
        if (!line.empty())
            line += ' ';
        line += vpc_shell_word(w);
    }
    return line;
}

bool batch_job_write(const BatchJob& job, std::string* error)
{
    const std::string plan = header(job);
    std::string units;
    for (size_t u = 0; u < job.units.size(); u++)
        units += batch_unit_line(job, long(u)) + "\n";
    std::string old_plan, old_units;
    // The presence of job.txt marks a whole plan. If it equals this one, nothing is written and
    // the finished units stay, which lets the same command carry on a stopped batch. If it is
    // absent, the plan is written again over whatever an interrupted run left.
    if (read_text(job.folder + "/job.txt", &old_plan)) {
        if (old_plan != plan || !read_text(job.folder + "/units.txt", &old_units) || old_units != units) {
            *error = job.folder +
                     " holds another batch (its job.txt or units.txt differs); use another folder";
            return false;
        }
        return true;
    }
    if (!make_folder(job.folder, error) || !make_folder(job.folder + "/units", error))
        return false;
    if (job.kind == BatchKind::movie && !make_folder(job.folder + "/frames", error))
        return false;
    for (size_t u = 0; u < job.units.size(); u++)
        if (!make_folder(batch_unit_folder(job, long(u)), error))
            return false;
    // The order matters: job.txt goes last and only if units.txt was written, since its presence
    // is taken above to mean that the plan is complete.
    return write_text(job.folder + "/units.txt", units, error) &&
           write_text(job.folder + "/job.txt", plan, error);
}

namespace {

// The numbers of a plan as batchview writes them: sizes that are not
// positive, or screens that do not tile the picture, would make the gather
// allocate or copy what no plan asks for.
bool plan_holds(const BatchJob& j)
{
    // The count must be the size over the screen, rounded up: a width of 1000 on screens of 640
    // needs 2 columns, neither 1 nor 3. Screen is tested before it divides, as samples is below.
    auto tiles = [](long size, long screen, long count) {
        return size >= 1 && screen >= 1 && count == (size + screen - 1) / screen;
    };
    return j.samples >= 1 && j.width % j.samples == 0 && j.height % j.samples == 0 &&
           tiles(j.width, j.screen_width, j.cols) && tiles(j.height, j.screen_height, j.rows) &&
           j.pictures >= 1 && j.rate >= 1;
}

} // namespace

bool batch_job_read(const std::string& folder, BatchJob* job, std::string* error)
{
    // The job passed in must be a fresh one: units are appended to it, and samples keeps its
    // default of 1 when the plan has no such line.
    std::string plan, units;
    if (!read_text(folder + "/job.txt", &plan) || !read_text(folder + "/units.txt", &units)) {
        *error = folder + ": no batch here (job.txt and units.txt)";
        return false;
    }
    std::istringstream in(plan);
    std::string word, kind, first;
    size_t count = 0;
    std::getline(in, first);
    in >> word >> kind >> word >> job->program >> word >> job->width >> job->height >> word >>
        job->screen_width >> job->screen_height >> job->cols >> job->rows >> word >>
        job->pictures >> word >> job->rate >> word >> count;
    // A plan without samples ends here, and reading past its end puts the stream in a fail state,
    // which clear() takes away so that the test below does not refuse the plan.
    if (in >> word && word == "samples")
        in >> job->samples;
    else
        in.clear();
    if (!in || first != "batchview job" || (kind != "poster" && kind != "movie") || !plan_holds(*job)) {
        *error = folder + "/job.txt: not a batch's plan";
        return false;
    }
    job->kind = kind == "poster" ? BatchKind::poster : BatchKind::movie;
    job->folder = folder;
    std::istringstream lines(units);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> words;
        if (!vpc_shell_split(line, &words, error)) {
            *error = folder + "/units.txt: " + *error;
            return false;
        }
        job->units.push_back(words);
    }
    // Each picture needs all its screens: a movie of 31 frames at 3 x 2 screens must have 186
    // lines.
    if (job->units.size() != count || job->pictures > long(count) ||
        long(count) != job->pictures * batch_screens(*job)) {
        *error = folder + "/units.txt: not the plan's units";
        return false;
    }
    return true;
}

bool batch_gather(const BatchJob& job, int cpus, std::string* error)
{
    // No picture is made until all units are whole, so a gather run too early changes no picture
    // and names what is lacking.
    if (!units_done(job, error) ||
        (job.kind == BatchKind::movie && !make_folder(job.folder + "/frames", error)))
        return false;
    const bool one_screen = batch_one_screen(job);
    std::vector<long> missing;
    for (long p = 0; p < job.pictures; p++)
        if (!batch_picture_done(job, p))
            missing.push_back(p);
    // An existing movie is kept only if no frame was made just now; otherwise it would be older
    // than its frames.
    const bool made = !missing.empty();
    auto make = [&](long p) {
        return one_screen ? link_picture(job, p, error) : stitch(job, p, error);
    };
    // Linking is too little work to fork for, and one picture or one processor gains nothing from
    // it. On this path the caller gets the failure's own text, where the children's path returns a
    // general one.
    if (one_screen || missing.size() == 1 || cpus <= 1) {
        for (long p : missing)
            if (!make(p))
                return false;
    } else if (!make_in_children(missing,
                                 std::max(1, std::min<int>(cpus, stitch_memory / picture_bytes(job))),
                                 make, error)) {
        return false;
    }
    if (job.kind == BatchKind::poster)
        return true;
    if (!made && exists(batch_movie_file(job)))
        return true;
    // This counts as success, since the frames are there. A later gather with ffmpeg finds no
    // frame missing and no movie, and goes straight to the encoding.
    if (!have_ffmpeg()) {
        std::fprintf(stderr, "batchview: ffmpeg is not installed: the frames are in %s/frames, no movie\n",
                     job.folder.c_str());
        return true;
    }
    return encode(job, error);
}

// The characters are compared as unsigned, so that bytes of 0x80 and up, as in UTF-8 names, are
// not taken for negative control characters.
bool batch_slurm_can_name(const std::string& folder, std::string* error)
{
    // A directive ends at a newline, and a backslash anywhere in a file
    // name turns off Slurm's %a; neither can be quoted away.
    for (unsigned char c : folder)
        if (c < 0x20 || c == 0x7F || c == '\\') {
            *error = "Slurm's #SBATCH lines cannot name files in " + vpc_shell_word(folder) +
                     " (it holds a " +
                     (c == '\\'   ? "backslash"
                      : c == '\n' ? "newline"
                                  : "control character") +
                     "): use another folder for --slurm";
            return false;
        }
    return true;
}

namespace {

// A file name in an #SBATCH line: in double quotes, a backslash before a
// quote, and % doubled so that Slurm's patterns leave it alone (only the
// pattern's own %a is single).
std::string directive_file(const std::string& folder, const std::string& pattern)
{
    // A folder /a"b/50% with the units' pattern gives "/a\"b/50%%/slurm/unit-%a.out". The pattern
    // is added as it is; the folder must have passed batch_slurm_can_name, as a backslash in it is
    // not handled here.
    std::string out = "\"";
    for (char c : folder) {
        if (c == '"')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    return out + pattern + "\"";
}

} // namespace

std::string batch_slurm_commands(const BatchJob& job)
{
    // Both lines must run in one shell, because the second uses the jobid set by the first.
    // afterany starts the gather even when units failed.
    return "  jobid=$(sbatch --parsable " + vpc_shell_word(job.folder + "/units.sbatch") + ")\n" +
           "  sbatch --dependency=afterany:$jobid " +
           vpc_shell_word(job.folder + "/gather.sbatch") + "\n";
}

bool batch_slurm_write(const BatchJob& job, const std::string& tool, const BatchSlurm& slurm,
                       std::string* error)
{
    const long per = slurm.per, indices = (long(job.units.size()) + per - 1) / per;
    // These are quoted for the shell that runs the script's body; the #SBATCH lines are read by
    // Slurm itself and use directive_file instead.
    const std::string f = vpc_shell_word(job.folder), t = vpc_shell_word(tool);
    if (!batch_slurm_can_name(job.folder, error) || !make_folder(job.folder + "/slurm", error))
        return false;
    // The gather holds a picture, its rows and its file; it stitches and
    // encodes at some 50 ns a pixel, given three times that and 10 minutes.
    const long gather_mib = picture_bytes(job) / (1 << 20) + 256;
    const double pixels = double(job.pictures) * job.width * job.height; // as rendered
    // For 1000 frames of 640 x 480, 3 * 3.072e8 * 50e-9 is about 46 seconds, rounded up to 1
    // minute, so 11 minutes are asked for.
    const long gather_minutes = 10 + long(std::ceil(3 * pixels * 50e-9 / 60));
    std::ostringstream units;
    // The last index may ask for more units than are left, and run_units stops at the plan's end:
    // with 1001 units at 2 an index, index 500 starts at unit 1000 and runs that one alone.
    units << "#!/bin/sh\n"
          << "# batchview's units, " << per << " an array index; then gather.sbatch.\n"
          << "#SBATCH --job-name=batchview-" << job.program << "\n"
          << "#SBATCH --array=0-" << indices - 1 << "\n"
          << "#SBATCH --ntasks=1\n"
          << "#SBATCH --cpus-per-task=" << slurm.cpus << "\n"
          << "#SBATCH --mem=" << slurm.unit_mib << "M\n"
          << "#SBATCH --time=" << slurm.index_minutes << "\n"
          << "#SBATCH --output=" << directive_file(job.folder, "/slurm/unit-%a.out") << "\n"
          << "export VPC_CPUS=\"${SLURM_CPUS_PER_TASK:-" << slurm.cpus << "}\"\n"
          << "exec " << t << " unit " << f << " $((SLURM_ARRAY_TASK_ID * " << per << ")) " << per
          << "\n";
    // Run after the array whatever became of it, so that it names any unit
    // not done.
    std::ostringstream gather;
    // The one processor asked for is what the gather command reads from SLURM_CPUS_PER_TASK, so
    // pictures are stitched one after another, and the memory above need cover only one.
    gather << "#!/bin/sh\n"
           << "# batchview's gather, once the units have run.\n"
           << "#SBATCH --job-name=batchview-gather\n"
           << "#SBATCH --ntasks=1\n"
           << "#SBATCH --cpus-per-task=1\n"
           << "#SBATCH --mem=" << gather_mib << "M\n"
           << "#SBATCH --time=" << gather_minutes << "\n"
           << "#SBATCH --output=" << directive_file(job.folder, "/slurm/gather.out") << "\n"
           << "exec " << t << " gather " << f << "\n";
    return write_text(job.folder + "/units.sbatch", units.str(), error) &&
           write_text(job.folder + "/gather.sbatch", gather.str(), error);
}
