// The frame writer in a folder that others can write: whatever is planted at
// its names is left as it was, and a failed write keeps the system's reason.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <png.h>

#include <vector>

#include "platform/host/vpc_png.h"
#include "platform/machine/vpc_internal.h"

namespace {

// Calls vpc_write_png on real folders and judges it by what is on disk afterwards. The fixture
// gives each test a new temporary folder with a bystander file, precious, which the writer must
// not touch. The first three tests put obstacles at the temporary or final name, or limit the file
// size, then compare the folder's contents and the error text. The last one decodes pictures with
// libpng and compares each index and palette part with what was handed in.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the caller goes on.
void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A set makes the comparison independent of the order in which the folder lists its entries.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.insert(e->d_name);
    closedir(d);
    return names;
}

// rfind from position 0 can match only at the very start, so this tests the eight signature bytes
// and nothing after them.
bool is_png(const std::string& path) { return slurp(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

class Writer : public ::testing::Test {
  protected:
    std::string dir, frame, part, precious;
    uint8_t pixels[64 * 48] = {};
    uint8_t dac[768] = {};
    void SetUp() override
    {
        char name[] = "/tmp/vpc-writer-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir = name;
        frame = dir + "/f-000.png";
        // The name that the first test occupies before the writer runs.
        part = frame + ".part";
        precious = dir + "/precious";
        put(precious, "keep me");
    }
    // Recursive, because one case leaves a folder with a file in it.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    bool write(std::string* error)
    {
        return vpc_write_png(frame.c_str(), pixels, 64, 48, dac, error);
    }
    // Reaches the member where a test has a local variable named frame that hides it.
    const std::string& frame_path() const { return frame; }
};

// Each planted thing stays what it was; the picture arrives beside it and no
// temporary of the writer's own is left.
TEST_F(Writer, SkipsWhatIsPlantedAtTheTemporaryName)
{
    // The lambdas capture nothing, so they convert to plain function pointers and get the paths as
    // arguments. An ASSERT inside one leaves only that lambda, not the test.
    struct Case {
        const char* what;
        void (*plant)(const std::string& part, const std::string& precious);
        void (*check)(const std::string& part, const std::string& precious);
    } cases[] = {
        {"link to another file",
         [](const std::string& p, const std::string& t) {
             ASSERT_EQ(symlink(t.c_str(), p.c_str()), 0);
         },
         [](const std::string& p, const std::string& t) {
             struct stat s;
             // lstat looks at the link itself, where stat would follow it and describe precious.
             ASSERT_EQ(lstat(p.c_str(), &s), 0);
             EXPECT_TRUE(S_ISLNK(s.st_mode));
             EXPECT_EQ(slurp(t), "keep me");
         }},
        {"dangling link",
         [](const std::string& p, const std::string& t) {
             ASSERT_EQ(symlink((t + "-new").c_str(), p.c_str()), 0);
         },
         [](const std::string&, const std::string& t) {
             EXPECT_NE(access((t + "-new").c_str(), F_OK), 0) << "created through the link";
         }},
        {"FIFO", // opening it would wait for a reader for ever
         [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); },
         [](const std::string& p, const std::string&) {
             struct stat s;
             ASSERT_EQ(lstat(p.c_str(), &s), 0);
             EXPECT_TRUE(S_ISFIFO(s.st_mode));
         }},
        {"folder with a file",
         [](const std::string& p, const std::string&) {
             ASSERT_EQ(mkdir(p.c_str(), 0777), 0);
             put(p + "/inside", "mine");
         },
         [](const std::string& p, const std::string&) { EXPECT_EQ(slurp(p + "/inside"), "mine"); }},
        {"someone's file", [](const std::string& p, const std::string&) { put(p, "theirs"); },
         [](const std::string& p, const std::string&) { EXPECT_EQ(slurp(p), "theirs"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new folder. The old one is removed by hand here, and the fixture's own
        // TearDown removes the last.
        TearDown();
        SetUp();
        c.plant(part, precious);
        // Taken after planting and before writing, so the only name allowed to be new is the
        // picture's.
        std::set<std::string> before = names_in(dir);
        std::string error;
        EXPECT_TRUE(write(&error)) << error;
        EXPECT_TRUE(is_png(frame));
        c.check(part, precious);
        before.insert("f-000.png");
        EXPECT_EQ(names_in(dir), before);
    }
}

// A failure leaves nothing of the writer's behind and names the cause.
TEST_F(Writer, FailsWithTheSystemsReasonAndLeavesNoTemporary)
{
    ASSERT_EQ(mkdir(frame.c_str(), 0777), 0); // the picture's own name is a folder
    std::string error;
    EXPECT_FALSE(write(&error));
    // The system's text for EISDIR.
    EXPECT_EQ(error, "Is a directory");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"f-000.png", "precious"}));
    // Frees the picture's name, so the next failure has only the size limit as its cause.
    rmdir(frame.c_str());

    // A full disk, as far as this process can tell: the file size limit.
    rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With it ignored, the
    // write fails with EFBIG and the writer can report it.
    void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    // Only the soft limit is lowered, so the process may raise it again. 100 bytes cannot hold
    // even the 768 palette bytes.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept, and the limit and the signal put back, before anything is checked.
    // Otherwise the test's own output could hit the limit when it goes to a file.
    bool ok = write(&error);
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "File too large");
    // Neither a cut-off picture nor a temporary is left.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"precious"}));
}

// A link at the picture's own name is replaced, never written through.
TEST_F(Writer, ReplacesALinkAtTheFinalNameInsteadOfFollowingIt)
{
    ASSERT_EQ(symlink(precious.c_str(), frame.c_str()), 0);
    std::string error;
    EXPECT_TRUE(write(&error)) << error;
    struct stat s;
    ASSERT_EQ(lstat(frame.c_str(), &s), 0);
    // The name now holds a file of its own. Had the writer followed the link, it would still be a
    // link and precious would hold the picture.
    EXPECT_TRUE(S_ISREG(s.st_mode));
    EXPECT_TRUE(is_png(frame));
    EXPECT_EQ(slurp(precious), "keep me");
}

// What a PNG reader makes of a frame: every index and the palette widened
// from 6 bits as (v << 2) | (v >> 4), for frames of every kind a run writes.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels, palette;
};

bool read_back(const std::string& path, Picture* p)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handlers were given, so libpng reports an error by jumping back here. Both structs
    // and the file are released on this path as well as on the normal one.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    p->width = int(png_get_image_width(png, info));
    p->height = int(png_get_image_height(png, info));
    // Any other format skips the row loop below and makes the function return false, as the pixel
    // buffer has room for just one byte per pixel.
    bool indexed =
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
    png_colorp colours = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &colours, &entries);
    for (int i = 0; i < entries; i++)
        p->palette.insert(p->palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    p->pixels.resize(size_t(p->width) * size_t(p->height));
    for (int y = 0; indexed && y < p->height; y++)
        png_read_row(png, p->pixels.data() + size_t(y) * size_t(p->width), nullptr);
    // Reads on past the rows, so damage in the closing part of the file is noticed too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return indexed;
}

TEST_F(Writer, ReadsBackAsTheFramesIndicesAndWidenedPalette)
{
    struct Case {
        const char* what;
        int width, height;
        uint8_t (*pixel)(int x, int y);
    };
    // Sizes go from a single pixel to the largest mode, and contents from one that compresses to
    // almost nothing to one that hardly compresses. Sums such as x + y are cut to a byte, so 256
    // starts again at 0.
    const Case cases[] = {
        {"one colour, the largest mode", 1024, 768, [](int, int) { return uint8_t(0); }},
        {"every index along a row", 640, 480, [](int x, int y) { return uint8_t(x + y); }},
        {"noise, nothing to compress", 800, 600,
         [](int x, int y) {
             return uint8_t((uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 13);
         }},
        {"bands, as a zoom draws them", 640, 480,
         [](int x, int y) { return uint8_t((x / 7) ^ (y / 5)); }},
        {"one pixel", 1, 1, [](int, int) { return uint8_t(255); }},
        {"one column", 1, 300, [](int, int y) { return uint8_t(y * 3); }},
    };
    uint8_t palette[768];
    // Stays within 0..63 as DAC values do, and reaches all 64 of them because 7 and 64 share no
    // factor. Value 3 is 21, which must come back as 84 | 1 = 85.
    for (int i = 0; i < 768; i++)
        palette[i] = uint8_t((i * 7) % 64);
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(size_t(c.width) * size_t(c.height));
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                frame[size_t(y) * size_t(c.width) + size_t(x)] = c.pixel(x, y);
        std::string error;
        // The same name is used for each case, so from the second on the writer also has to
        // replace an existing picture.
        ASSERT_TRUE(vpc_write_png(frame_path().c_str(), frame.data(), c.width, c.height, palette, &error))
            << c.what << ": " << error;
        Picture p;
        ASSERT_TRUE(read_back(frame_path(), &p)) << c.what;
        EXPECT_EQ(p.width, c.width) << c.what;
        EXPECT_EQ(p.height, c.height) << c.what;
        EXPECT_TRUE(p.pixels == frame) << c.what;
        ASSERT_EQ(p.palette.size(), 768u) << c.what;
        // Stops at the first wrong part. Three parts make an entry, so i / 3 names it.
        for (int i = 0; i < 768; i++)
            ASSERT_EQ(p.palette[size_t(i)], uint8_t((palette[i] << 2) | (palette[i] >> 4)))
                << c.what << ", entry " << i / 3;
    }
}

} // namespace
