// batchview as a person runs it: posters against the screens rendered by hand
// from the windows it prints, movies frame by frame against each frame's
// window rendered alone, reruns, and the refusals. Pictures are read back
// with libpng, a decoder apart from the tool's own.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Ran {
    std::string out, err;
    int status;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& folder()
{
    static std::string dir = [] {
        static char name[] = "/tmp/test_batchview.XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        std::atexit([] { fs::remove_all(name); });
        return std::string(name);
    }();
    return dir;
}

Ran run(const std::string& command)
{
    const std::string out = folder() + "/stdout", err = folder() + "/stderr";
    int status = std::system((command + " >" + out + " 2>" + err).c_str());
    return {slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string q(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

const std::string tool = BATCHVIEW_PATH, traceview = TRACEVIEW_PATH, tileview = TILEVIEW_PATH;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette; // 3 bytes an entry
};

Picture read_png(const std::string& path)
{
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP) << path << " is not indexed";
    image.format = PNG_FORMAT_RGB_COLORMAP;
    p.width = int(image.width);
    p.height = int(image.height);
    p.pixels.resize(PNG_IMAGE_SIZE(image));
    p.palette.resize(PNG_IMAGE_COLORMAP_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, p.pixels.data(), 0, p.palette.data())) << path;
    p.palette.resize(size_t(image.colormap_entries) * 3);
    return p;
}

// Any PNG as 8-bit RGB, 3 bytes a pixel; *indexed says whether it was.
Picture read_rgb(const std::string& path, bool* indexed)
{
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    *indexed = image.format & PNG_FORMAT_FLAG_COLORMAP;
    image.format = PNG_FORMAT_RGB;
    p.width = int(image.width);
    p.height = int(image.height);
    p.pixels.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr)) << path;
    return p;
}

// One headless render of a viewer command line, its one frame.
Picture render_alone(const std::string& program, const std::string& args)
{
    const std::string dir = folder() + "/alone";
    fs::remove_all(dir);
    fs::create_directory(dir);
    Ran r = run("VPC_DISPLAY=headless VPC_MOUSE=/dev/null VPC_FRAMES=" + dir + " " + program + " " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_png(dir + "/" + fs::path(program).filename().string() + "-000.png");
}

// The lines of `out` that start with `tag`, without it.
std::vector<std::string> lines_of(const std::string& out, const std::string& tag)
{
    std::vector<std::string> found;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(tag, 0) == 0)
            found.push_back(line.substr(tag.size()));
    return found;
}

std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// The poster's pixels of screen (row, col) equal `screen`'s, cropped at the
// poster's edges; its palette is the screen's.
void expect_screen_in(const Picture& poster, const Picture& screen, int row, int col)
{
    EXPECT_EQ(poster.palette, screen.palette);
    int differ = 0;
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++) {
            const int px = col * screen.width + x, py = row * screen.height + y;
            if (px < poster.width && py < poster.height &&
                poster.pixels[size_t(py) * size_t(poster.width) + size_t(px)] !=
                    screen.pixels[size_t(y) * size_t(screen.width) + size_t(x)])
                differ++;
        }
    EXPECT_EQ(differ, 0) << "screen " << row << " " << col;
}

// A 2 x 2 poster: each screen the printed sub-window rendered by hand, the
// seams shared exactly (a screen's right edge is the next one's left edge).
void check_poster(const std::string& what, const std::string& program, const std::string& args,
                  int width, int height, bool deep = false)
{
    SCOPED_TRACE(what);
    const std::string out = folder() + "/" + what;
    Ran r = run(tool + " poster -s " + std::to_string(width) + "x" + std::to_string(height) +
                " -o " + q(out) + " -- " + program + " " + args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> screens = lines_of(r.out, "screen ");
    ASSERT_EQ(screens.size(), 4u) << r.out;
    Picture poster = read_png(out + "/poster.png");
    EXPECT_EQ(poster.width, width);
    EXPECT_EQ(poster.height, height);
    std::vector<std::vector<std::string>> windows;
    for (const std::string& line : screens) {
        std::vector<std::string> w = words_of(line);
        ASSERT_EQ(w.size(), 7u);
        windows.push_back(w);
        // A deep screen's numbers carry every digit; a shallow one's are doubles.
        if (deep) {
            EXPECT_GT(w[3].size(), 60u) << line;
        } else {
            EXPECT_LE(w[3].size(), 24u) << line;
        }
        const int row = std::stoi(w[0]), col = std::stoi(w[1]);
        Picture screen = render_alone(program, args.substr(0, args.find(" -- ")) + " -- " + w[3] +
                                                   " " + w[4] + " " + w[5] + " " + w[6]);
        expect_screen_in(poster, screen, row, col);
    }
    // Where long doubles tell, each screen starts at its place in the whole
    // window: whole pixels from the window's first (to a hundredth, the
    // decimals given being a little off the doubles they read as).
    std::vector<std::string> given = words_of(args.substr(args.find(" -- ") + 4));
    long double b[4];
    for (int k = 0; k < 4; k++)
        b[k] = std::strtold(given[size_t(k)].c_str(), nullptr);
    const long double step_r = (b[1] - b[0]) / width, step_i = (b[3] - b[2]) / height;
    for (const std::vector<std::string>& w : windows) {
        const long double minr = std::strtold(w[3].c_str(), nullptr);
        const long double maxi = std::strtold(w[6].c_str(), nullptr);
        if (std::fabs(step_r) > 1e-15L * std::fabs(b[0])) {
            EXPECT_NEAR(double((minr - b[0]) / step_r), std::stoi(w[1]) * 640, 0.01);
        }
        if (std::fabs(step_i) > 1e-15L * std::fabs(b[3])) {
            EXPECT_NEAR(double((b[3] - maxi) / step_i), std::stoi(w[0]) * 480, 0.01);
        }
    }
    // Rows 0 then 1, columns 0 then 1: minr maxr mini maxi are words 3 to 6.
    EXPECT_EQ(windows[0][4], windows[1][3]) << "the vertical seam";
    EXPECT_EQ(windows[0][5], windows[2][6]) << "the horizontal seam";
}

TEST(Batchview, PosterOfFourScreensIsTheScreensRenderedByHand)
{
    const std::string map = std::string(MAPS_DIR) + "/fire.map";
    check_poster("traceview_map_cropped", traceview, "-i 600 -c " + map + " -- -1.5 0.5 -0.75 0.75",
                 1200, 900);
    // The colours' density and offset go to every screen.
    check_poster("traceview_density_offset", traceview, "-i 600 -d 3 -o 100 -- -1.5 0.5 -0.75 0.75",
                 1200, 900);
    check_poster("tileview_default", tileview,
                 "-i 10000 -- -0.1049775673947832 -0.104977567381304 0.9270413637758836 0.9270413637859878",
                 1280, 960);
}

// A poster of another shape than the moment's: square pixels (each screen's
// steps equal within rounding), the same centre, the moment's window all
// inside, said in one line; --stretch gives the window itself.
TEST(Batchview, PosterOfAnotherShapeHasSquarePixels)
{
    const std::string window = " -- -1 0 -0.375 0.375";
    struct Case {
        const char* what;
        int width, height;
    } cases[] = {{"wider", 1280, 480}, {"taller", 640, 960}, {"a little wider", 1000, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string out = folder() + "/square";
        fs::remove_all(out);
        Ran r = run(tool + " poster -s " + size + " -o " + out + " -- " + traceview + " -i 100" + window);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines_of(r.err, "batchview: " + std::to_string(c.width) + " x " +
                                      std::to_string(c.height) + " is not the shape")
                      .size(),
                  1u)
            << r.err;
        long double lo_r = 1e9, hi_r = -1e9, lo_i = 1e9, hi_i = -1e9;
        for (const std::string& line : lines_of(r.out, "screen ")) {
            std::vector<std::string> w = words_of(line);
            ASSERT_EQ(w.size(), 7u);
            const long double b[4] = {
                std::strtold(w[3].c_str(), nullptr), std::strtold(w[4].c_str(), nullptr),
                std::strtold(w[5].c_str(), nullptr), std::strtold(w[6].c_str(), nullptr)};
            const long double step_r = (b[1] - b[0]) / 640, step_i = (b[3] - b[2]) / 480;
            EXPECT_NEAR(double(step_r / step_i), 1, 1e-12) << line;
            // The poster's edges: its first screen's, then whole pixels on.
            if (w[1] == "0") {
                lo_r = b[0];
                hi_r = b[0] + step_r * c.width;
            }
            if (w[0] == "0") {
                hi_i = b[3];
                lo_i = b[3] - step_i * c.height;
            }
        }
        EXPECT_LE(lo_r, -1.0L);
        EXPECT_GE(hi_r, 0.0L);
        EXPECT_LE(lo_i, -0.375L);
        EXPECT_GE(hi_i, 0.375L);
        EXPECT_NEAR(double((lo_r + hi_r) / 2), -0.5, 1e-12);
        EXPECT_NEAR(double((lo_i + hi_i) / 2), 0, 1e-12);
        // One axis exactly the moment's, to the pixel.
        EXPECT_TRUE(std::fabs(double(hi_r - lo_r) - 1) < 1e-12 ||
                    std::fabs(double(hi_i - lo_i) - 0.75) < 1e-12);

        fs::remove_all(out);
        r = run(tool + " poster --stretch -s " + size + " -o " + out + " -- " + traceview +
                " -i 100" + window);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("is not the shape"), std::string::npos) << r.err;
        std::vector<std::string> first = words_of(lines_of(r.out, "screen ").front());
        EXPECT_EQ(first[3], "-1");
        EXPECT_EQ(first[6], "0.375");
    }
}

TEST(Batchview, DeepPosterAt2To200)
{
    // Near c = i, 2^-198 wide: only every digit holds the screens apart.
    const std::string args =
        "-i 1000 -- -8.7122213890055983900016896752921739368263530362096339863415632607e-61 "
        "1.6179839722438968438574566539828323025534655638675034546062903198e-60 "
        "0.99999999999999999999999999999999999999999999999999999999999931546831943527441223 "
        "1.0000000000000000000000000000000000000000000000000000000000011823729027936169244";
    check_poster("traceview_deep", traceview, args, 1280, 960, true);
    check_poster("tileview_deep", tileview, args, 1280, 960, true);
}

// Each frame of a movie equals its printed window rendered alone; returns
// the frames' windows.
std::vector<std::string> check_movie(const std::string& what, const std::string& command,
                                     const std::string& program, const std::string& options, size_t frames)
{
    SCOPED_TRACE(what);
    Ran r = run(command);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> windows = lines_of(r.out, "frame ");
    EXPECT_EQ(windows.size(), frames) << r.out;
    const std::string out = folder() + "/" + what;
    for (size_t k = 0; k < windows.size(); k++) {
        const std::string window = windows[k].substr(windows[k].find(" -- "));
        Picture alone = render_alone(program, options + window);
        char name[64];
        std::snprintf(name, sizeof name, "/frames/frame-%06zu.png", k);
        Picture frame = read_png(out + name);
        EXPECT_EQ(frame.pixels, alone.pixels) << "frame " << k;
        EXPECT_EQ(frame.palette, alone.palette) << "frame " << k;
    }
    return windows;
}

// The unit lines that ran, from the plain progress lines.
size_t units_run(const Ran& r) { return lines_of(r.err, "batchview: unit ").size(); }

TEST(Batchview, MovieOfTwoDoublingsAtFourFramesEach)
{
    const std::string out = folder() + "/movie";
    const std::string command =
        tool + " movie -f 4 -o " + out + " -- " + traceview + " -i 300 -- -1 0 -0.375 0.375";
    std::vector<std::string> windows = check_movie("movie", command, traceview, "-i 300", 9);
    ASSERT_EQ(windows.size(), 9u);
    // From the default view (-2.5 1.5 -1.5 1.5): frame 4 is one doubling in,
    // about the point that both windows share, -0.5 + 0i.
    EXPECT_EQ(words_of(windows[0]), words_of("0 -- -2.5 1.5 -1.5 1.5"));
    EXPECT_EQ(words_of(windows[4]), words_of("4 -- -1.5 0.5 -0.75 0.75"));
    EXPECT_EQ(words_of(windows[8]), words_of("8 -- -1 0 -0.375 0.375"));
    if (std::system("command -v ffmpeg >/dev/null") == 0) {
        EXPECT_TRUE(fs::exists(out + "/movie.mp4"));
    }
    for (const auto& entry : fs::recursive_directory_iterator(out))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    EXPECT_TRUE(fs::exists(out + "/units.txt"));

    // A rerun makes nothing again; a frame removed is made again alone.
    const std::string unit4 = out + "/units/000004/traceview-000.png";
    const std::string before = slurp(unit4);
    const auto kept = fs::last_write_time(out + "/units/000003/traceview-000.png");
    Ran again = run(command);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(units_run(again), 0u) << again.err;
    // As a unit killed while writing leaves it: a part file, no picture.
    fs::remove(unit4);
    std::ofstream(unit4 + ".part") << "half a picture";
    fs::remove(out + "/frames/frame-000004.png");
    again = run(command);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(units_run(again), 1u) << again.err;
    EXPECT_EQ(slurp(unit4), before);
    EXPECT_EQ(slurp(out + "/frames/frame-000004.png"), before);
    EXPECT_EQ(fs::last_write_time(out + "/units/000003/traceview-000.png"), kept);
    // Reruns that finish: a unit folder deleted, a unit's picture of garbage
    // and one of another size are each made again, and a frame of garbage.
    const std::string unit6 = out + "/units/000006/traceview-000.png";
    const std::string frame6 = slurp(unit6);
    fs::remove_all(out + "/units/000006");
    std::ofstream(out + "/units/000005/traceview-000.png") << "garbage";
    render_alone(traceview, "-m 2 -i 50");
    fs::copy_file(folder() + "/alone/traceview-000.png", out + "/units/000007/traceview-000.png",
                  fs::copy_options::overwrite_existing);
    // Cut short: the start of a whole picture.
    const std::string unit2 = out + "/units/000002/traceview-000.png";
    fs::resize_file(unit2, fs::file_size(unit2) / 2);
    // A frame is its unit's file linked: replaced, not written through.
    fs::remove(out + "/frames/frame-000001.png");
    std::ofstream(out + "/frames/frame-000001.png") << "garbage";
    for (int k : {2, 5, 6, 7})
        fs::remove(out + "/frames/frame-00000" + std::to_string(k) + ".png");
    Ran gather = run(tool + " gather " + out);
    EXPECT_NE(gather.status, 0);
    EXPECT_NE(gather.err.find("unit 6 is not done: " + unit6 + ": missing; it never started"), std::string::npos)
        << gather.err;
    EXPECT_NE(gather.err.find("unit 5 is not done"), std::string::npos) << gather.err;
    EXPECT_NE(gather.err.find("4 of 9 units are not done"), std::string::npos) << gather.err;
    again = run(command);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(units_run(again), 4u) << again.err;
    EXPECT_EQ(slurp(unit6), frame6);
    EXPECT_EQ(slurp(out + "/frames/frame-000006.png"), frame6);
    for (int k = 1; k < 8; k++) {
        const std::string name = "frame-00000" + std::to_string(k) + ".png";
        EXPECT_EQ(read_png(out + "/frames/" + name).pixels,
                  read_png(out + "/units/00000" + std::to_string(k) + "/traceview-000.png").pixels)
            << name;
    }
    // One unit alone, as a batch engine runs it; its plain line run twice.
    fs::remove(unit4);
    again = run(tool + " unit " + out + " 4");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(slurp(unit4), before);
    std::string line;
    std::ifstream units(out + "/units.txt");
    for (int k = 0; k <= 4; k++)
        std::getline(units, line);
    for (int twice = 0; twice < 2; twice++) {
        again = run(line);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(slurp(unit4), before);
    }
}

// An encoder that fails says why, and the frames stay for a rerun.
TEST(Batchview, FfmpegFailureSaysItsReason)
{
    const std::string bin = folder() + "/failing_ffmpeg", out = folder() + "/ffmpeg_fails";
    fs::create_directories(bin);
    std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\necho 'Unknown encoder libx264' >&2\nexit 1\n";
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    Ran r = run("PATH=" + bin + ":$PATH " + tool + " movie -f 1 -o " + out + " -- " + traceview +
                " -i 100 -- -1 0 -0.375 0.375");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("movie.mp4: ffmpeg could not encode the frames (status 1: Unknown encoder libx264"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(out + "/frames/frame-000002.png"));
    EXPECT_FALSE(fs::exists(out + "/movie.mp4"));
}

TEST(Batchview, DeepMovieAt2To200)
{
    // Three doublings in to 2^-198 near c = i, one frame a doubling, every
    // frame deep: the windows carry all their digits.
    const std::string end =
        "-8.7122213890055983900016896752921739368263530362096339863415632607e-61 "
        "1.6179839722438968438574566539828323025534655638675034546062903198e-60 "
        "0.99999999999999999999999999999999999999999999999999999999999931546831943527441223 "
        "1.0000000000000000000000000000000000000000000000000000000000011823729027936169244";
    const std::string start =
        "-9.9e-60 1.29e-59 0.9999999999999999999999999999999999999999999999999999999999910 "
        "1.000000000000000000000000000000000000000000000000000000000008";
    const std::string out = folder() + "/deep_movie";
    std::vector<std::string> windows = check_movie("deep_movie",
                                                   tool + " movie -f 1 --start " + start + " -o " +
                                                       out + " -- " + traceview + " -i 1000 -- " + end,
                                                   traceview, "-i 1000", 4);
    for (const std::string& w : windows)
        EXPECT_GT(w.size(), 200u) << "a deep frame's window: " << w;
}

TEST(Batchview, RefusalsSayOneLineAndWriteNothing)
{
    const std::string plain = folder() + "/plain";
    std::ofstream(plain) << "not a recording\n";
    const std::string window = " -- " + traceview + " -- -1 0 -0.375 0.375";
    struct Case {
        const char* what;
        std::string args, says;
        int lines;
    } cases[] = {
        {"a poster over the limit", "poster -s 20000x20000 -o OUT" + window, "larger than the limit", 1},
        {"no size", "poster -o OUT" + window, "-s WxH is needed", 1},
        {"zero frames a doubling", "movie -f 0 -o OUT" + window, "-f 0: a whole number from 1", 1},
        {"a start not wider than the end", "movie --start -0.5 -0.25 -0.1 0.1 -o OUT" + window,
         "the start window is not wider", 1},
        {"an output folder that cannot be written",
         "poster -s 100x100 -o " + plain + "/OUT" + window, "cannot", 1},
        {"a moment viewof refuses", "poster -s 100x100 -o OUT " + plain, "viewof: ", 1},
        {"a viewer's bad option", "poster -s 100x100 -o OUT -- " + traceview + " -x", "illegal option", 0},
        {"a window past the deepest zoom",
         "poster -s 16384x12288 -o OUT -- " + traceview + " -- 0 4e-120409 0 3e-120409",
         "finer than the deepest zoom", 1},
        {"a window whose axes' steps lie too far apart past the 80-bit range",
         "poster -s 16384x12288 -o OUT -- " + traceview + " -- 0 2e-4813 0 1e-90",
         "have steps more than 8000 binary orders apart below a step of 2^-16000", 1},
        {"a moment past the deepest zoom on its own screen",
         "poster -s 640x480 -o OUT -- " + traceview + " -- 0 1e-120500 0 7.5e-120501",
         "the moment: the window is narrower than the deepest zoom", 1},
        {"a start window past it", "movie --start 0 1e-120500 0 7.5e-120501 -o OUT" + window,
         "the start window: the window is narrower than the deepest zoom", 1},
        {"a width that wraps round 2^32", "poster -s 4294967936x480 -o OUT" + window,
         "larger than the limit", 1},
        {"a size with a sign and a space", "poster -s ' +640x 480' -o OUT" + window,
         "a size WxH is needed", 1},
        {"a size with more after it", "poster -s 640x480x2 -o OUT" + window, "a size WxH is needed", 1},
        {"a count with more after it", "poster -s 64x48 -j 3x -o OUT" + window,
         "-j 3x: a whole number", 1},
        {"a start window of words", "movie --start a b c d -o OUT" + window, "--start a: not a number", 1},
        {"a movie of 900,000 frames", "movie -f 300 -o OUT -- " + traceview + " -- 0 1e-900 0 0.75e-900",
         "over the limit of 100000 frames", 1},
        {"too many samples", "poster -s 64x48 --samples 9 -o OUT" + window,
         "--samples 9: a whole number from 1 to 8", 1},
        {"samples past the pixel limit", "poster -s 8192x8192 --samples 3 -o OUT" + window,
         "rendered larger than the limit", 1},
        {"a movie whose plan is 10 GB",
         "movie -f 1 -s 16384x12288 -o OUT -- " + traceview + " -- 0 1e-900 0 0.75e-900",
         "over its limit", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = folder() + "/refused";
        std::string args = c.args;
        args.replace(args.find("OUT"), 3, out);
        Ran r = run(tool + " " + args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.lines) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;
        }
        EXPECT_FALSE(fs::exists(out)) << "something was written";
    }
}

// A plan whose numbers were changed by hand is refused in one line by the
// gather, never an abort or a picture the plan's screens do not make.
TEST(Batchview, AnEditedPlanIsRefused)
{
    const std::string out = folder() + "/edited";
    Ran planned = run(tool + " poster -s 1280x960 --slurm --time 5 --mem 256 -o " + out + " -- " +
                      traceview + " -- -1 0 -0.375 0.375");
    ASSERT_EQ(planned.status, 0) << planned.err;
    const std::string plan = slurp(out + "/job.txt");
    const struct {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"a negative height", "picture 1280 960", "picture 1280 -960"},
        {"a picture larger than its screens", "picture 1280 960", "picture 2000000000 2000000000"},
        {"a picture wider than its screens", "picture 1280 960", "picture 99999 960"},
        {"no screens a row", "screens 640 480 2 2", "screens 640 480 0 2"},
        {"no pictures", "pictures 1", "pictures 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string edited = plan;
        ASSERT_NE(edited.find(c.from), std::string::npos);
        edited.replace(edited.find(c.from), c.from.size(), c.to);
        std::ofstream(out + "/job.txt") << edited;
        Ran r = run(tool + " gather " + q(out));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("not a batch's plan"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out + "/poster.png"));
    }
}

// A movie of posters: each frame is the poster of its printed window (its
// pixels square already, so the poster's window is the frame's).
TEST(Batchview, MovieOfPostersIsEachFramesPoster)
{
    const std::string out = folder() + "/poster_movie";
    Ran r = run(tool + " movie -f 1 -s 1000x700 -o " + out + " -- " + traceview +
                " -i 300 -- -1 0 -0.375 0.375");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> windows = lines_of(r.out, "frame ");
    ASSERT_EQ(windows.size(), 3u) << r.out;
    for (size_t k = 0; k < windows.size(); k++) {
        SCOPED_TRACE(windows[k]);
        const std::string alone = folder() + "/poster_alone";
        fs::remove_all(alone);
        Ran p = run(tool + " poster -s 1000x700 -o " + alone + " -- " + traceview + " -i 300 " +
                    windows[k].substr(windows[k].find(" -- ")));
        ASSERT_EQ(p.status, 0) << p.err;
        char name[64];
        std::snprintf(name, sizeof name, "/frames/frame-%06zu.png", k);
        Picture frame = read_png(out + name), poster = read_png(alone + "/poster.png");
        EXPECT_EQ(frame.width, 1000);
        EXPECT_EQ(frame.height, 700);
        EXPECT_EQ(frame.pixels, poster.pixels);
        EXPECT_EQ(frame.palette, poster.palette);
    }
}

// Folder names that a shell or Slurm would act on: the scripts pass sh -n,
// the printed commands reach sbatch (a stand-in that logs its words) with
// the scripts' paths, and each #SBATCH file name is the folder's, quoted;
// what Slurm cannot carry is refused with one line, nothing written.
TEST(Batchview, SlurmScriptsCarryHostileFolderNames)
{
    const std::string bin = folder() + "/fake_sbatch", said = folder() + "/sbatch_said";
    fs::create_directories(bin);
    std::ofstream(bin + "/sbatch")
        << "#!/bin/sh\nfor w; do printf '%s\\n' \"$w\"; done >>" << said << "\necho 42\n";
    fs::permissions(bin + "/sbatch", fs::perms::owner_all);
    struct Case {
        const char* what;
        std::string name, directive; // the folder's name, and as an #SBATCH line has it
    } cases[] = {
        {"spaces", "a b  c", "a b  c"},
        {"quotes", "it's \"q\"", "it's \\\"q\\\""},
        {"a dollar and a command", "$(touch INJECTED)$HOME`id`", "$(touch INJECTED)$HOME`id`"},
        {"percent signs as Slurm's patterns", "%a %j %%", "%%a %%j %%%%"},
        {"a comment and a semicolon", "x; #y", "x; #y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = folder() + "/" + c.name;
        Ran r = run("cd " + folder() + " && " + tool + " poster -s 64x48 --slurm --time 7 --mem 300 -o " +
                    q(out) + " -- " + traceview + " -i 50 -- -1 0 -0.375 0.375");
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* script : {"/units.sbatch", "/gather.sbatch"})
            EXPECT_EQ(run("sh -n " + q(out + script)).status, 0) << slurp(out + script);
        const std::string units = slurp(out + "/units.sbatch");
        const std::string quoted = folder() + "/" + c.directive;
        EXPECT_NE(units.find("#SBATCH --output=\"" + quoted + "/slurm/unit-%a.out\"\n"), std::string::npos)
            << units;
        EXPECT_NE(slurp(out + "/gather.sbatch").find("#SBATCH --output=\"" + quoted + "/slurm/gather.out\"\n"),
                  std::string::npos);
        EXPECT_NE(units.find("#SBATCH --time=7\n#"), std::string::npos) << units;
        EXPECT_NE(units.find("#SBATCH --mem=300M\n"), std::string::npos) << units;
        // The printed commands as a person pastes them.
        std::string commands;
        for (const std::string& line : lines_of(r.err, "  "))
            commands += line + "\n";
        fs::remove(said);
        std::ofstream(folder() + "/pasted") << commands;
        Ran pasted = run("cd " + folder() + " && PATH=" + bin + ":$PATH sh pasted");
        EXPECT_EQ(pasted.status, 0) << commands << pasted.err;
        EXPECT_EQ(slurp(said), "--parsable\n" + out + "/units.sbatch\n--dependency=afterany:42\n" + out + "/gather.sbatch\n")
            << commands;
        EXPECT_FALSE(fs::exists(folder() + "/INJECTED"));
    }
    const std::string refused = folder() + "/inj\necho INJECTED; exit 7 #";
    Ran r = run(tool + " poster -s 64x48 --slurm -o \"$(printf 'inj\\necho INJECTED; exit 7 #')\" -- " +
                traceview + " -i 50");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(it holds a newline): use another folder for --slurm"), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(refused));
}

// --samples 2: a 24-bit poster whose every pixel is the mean of the 2 x 2
// pixels of the same poster at twice the size (averaged here, rounded half
// up), over seams and a cropped edge; and a movie's frames alike.
TEST(Batchview, SampledPosterIsTheLargerPosterAveraged)
{
    const std::string moment = " -- " + traceview + " -i 400 -c " + std::string(MAPS_DIR) +
                               "/fire.map -- -0.8 -0.7 0.05 0.125";
    const std::string sampled = folder() + "/sampled", large = folder() + "/sampled_large";
    Ran r = run(tool + " poster -s 700x500 --samples 2 -o " + sampled + moment);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(tool + " poster -s 1400x1000 -o " + large + moment);
    ASSERT_EQ(r.status, 0) << r.err;
    bool indexed = true;
    Picture got = read_rgb(sampled + "/poster.png", &indexed);
    EXPECT_FALSE(indexed);
    Picture big = read_rgb(large + "/poster.png", &indexed);
    EXPECT_TRUE(indexed) << "the plain poster stays indexed";
    ASSERT_EQ(got.width, 700);
    ASSERT_EQ(got.height, 500);
    ASSERT_EQ(big.width, 1400);
    int differ = 0, mixed = 0;
    for (int y = 0; y < 500; y++)
        for (int x = 0; x < 700; x++)
            for (int c = 0; c < 3; c++) {
                unsigned sum = 0;
                for (int dy = 0; dy < 2; dy++)
                    for (int dx = 0; dx < 2; dx++)
                        sum +=
                            big.pixels[(size_t(2 * y + dy) * 1400 + size_t(2 * x + dx)) * 3 + size_t(c)];
                const uint8_t want = uint8_t((sum + 2) / 4);
                differ += got.pixels[(size_t(y) * 700 + size_t(x)) * 3 + size_t(c)] != want;
                mixed += sum % 4 != 0;
            }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(mixed, 1000) << "a picture whose samples never differ tests nothing";

    const std::string movie = folder() + "/sampled_movie";
    r = run(tool + " movie -f 1 --samples 2 -o " + movie + " -- " + traceview +
            " -i 200 -- -1 0 -0.375 0.375");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int k = 0; k < 3; k++) {
        Picture frame = read_rgb(movie + "/frames/frame-00000" + std::to_string(k) + ".png", &indexed);
        EXPECT_FALSE(indexed);
        EXPECT_EQ(frame.width, 640);
        EXPECT_EQ(frame.height, 480);
    }
}

// Past Slurm's default of 1,001 array indices, an index runs several units,
// and the indices cover every unit once.
TEST(Batchview, SlurmArrayOfManyUnitsGoesSeveralAnIndex)
{
    const std::string out = folder() + "/many";
    Ran r = run(tool + " movie -f 1000 --slurm -o " + out + " -- " + traceview + " -- -1 0 -0.375 0.375");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out, "frame ").size(), 2001u);
    const std::string script = slurp(out + "/units.sbatch");
    EXPECT_NE(script.find("#SBATCH --array=0-666\n"), std::string::npos) << script;
    EXPECT_NE(script.find("$((SLURM_ARRAY_TASK_ID * 3)) 3\n"), std::string::npos) << script;
    EXPECT_NE(script.find("#SBATCH --cpus-per-task=1\n"), std::string::npos) << script;
    EXPECT_TRUE(fs::exists(out + "/gather.sbatch"));
    // Without --time and --mem, the last unit is run here to measure them.
    EXPECT_FALSE(fs::exists(out + "/units/000000/traceview-000.png")) << "--slurm runs one unit";
    EXPECT_TRUE(fs::exists(out + "/units/002000/traceview-000.png"));
    EXPECT_NE(r.err.find("batchview: unit 2000 took "), std::string::npos) << r.err;
    EXPECT_NE(script.find("#SBATCH --time=10\n"), std::string::npos) << script;
    EXPECT_NE(script.find("#SBATCH --mem=128M\n"), std::string::npos) << script;
    // The last index's units, as the array job runs them.
    r = run("VPC_CPUS=1 " + tool + " unit " + out + " 1998 3");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(units_run(r), 2u) << r.err;
    EXPECT_TRUE(fs::exists(out + "/units/002000/traceview-000.png"));
}
} // namespace
