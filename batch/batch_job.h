#pragma once
// A batch in its folder: units, each a plain command line (a headless run of
// the viewer on one screen) whose output is one picture file, written under
// a temporary name and renamed by the viewer itself; and the pictures made
// from them, a poster or a movie's frames.
//
//   FOLDER/job.txt         what the batch is (written last: a whole plan)
//   FOLDER/units.txt       unit U's command line on line U + 1
//   FOLDER/units/UUUUUU/   unit U's VPC_FRAMES: PROGRAM-000.png, its log
//   FOLDER/poster.png      or FOLDER/frames/frame-KKKKKK.png and movie.mp4
#include <string>
#include <vector>

enum class BatchKind { poster, movie };

struct BatchJob {
    BatchKind kind = BatchKind::poster;
    std::string folder;        // absolute
    std::string program;       // the viewer's name, which names its frames
    int width = 0, height = 0; // as rendered: the picture's size times samples
    int samples = 1;           // a picture's pixel is samples x samples rendered ones, averaged
    int screen_width = 0, screen_height = 0, cols = 0, rows = 0; // screens a picture
    long pictures = 0;
    int rate = 30; // a movie's frames a second
    // Each unit's VPC_ settings, then the viewer's words.
    std::vector<std::vector<std::string>> units;
};

long batch_screens(const BatchJob& job);
// A picture's size: 8-bit indexed as rendered, or with samples, 24-bit RGB
// of width / samples x height / samples.
int batch_picture_width(const BatchJob& job);
int batch_picture_height(const BatchJob& job);
// Whether a picture is one whole screen: the unit's file is the picture.
bool batch_one_screen(const BatchJob& job);
std::string batch_unit_folder(const BatchJob& job, long unit);
std::string batch_unit_file(const BatchJob& job, long unit);
std::string batch_picture_file(const BatchJob& job, long picture);
std::string batch_movie_file(const BatchJob& job);
// Whether unit U's file is a whole picture of the unit's size (else it is
// made again, whatever is there); and the same for a picture.
bool batch_unit_done(const BatchJob& job, long unit);
bool batch_picture_done(const BatchJob& job, long picture);
// Unit U's folder made again where it is missing, so that it can run.
bool batch_unit_prepare(const BatchJob& job, long unit, std::string* error);
// A Slurm array's units an index: one, or more past Slurm's default
// limit of 1,001 indices.
long batch_slurm_per_index(const BatchJob& job);
// Unit U's line as a POSIX shell reads it.
std::string batch_unit_line(const BatchJob& job, long unit);

// The folder and its plan; a folder that holds another batch is refused.
bool batch_job_write(const BatchJob& job, std::string* error);
bool batch_job_read(const std::string& folder, BatchJob* job, std::string* error);

// The pictures that are not made yet, from their units' files (stitched,
// or the one screen linked; `cpus` at a time), then the movie when ffmpeg
// is there.
bool batch_gather(const BatchJob& job, int cpus, std::string* error);

// A Slurm array job: a unit's processors, units an index, an index's time
// and a unit's memory.
struct BatchSlurm {
    int cpus = 1;
    long per = 1;
    long index_minutes = 10, unit_mib = 512;
};

// Whether Slurm's #SBATCH lines can name files in the folder; else false
// with a one-line reason.
bool batch_slurm_can_name(const std::string& folder, std::string* error);
// FOLDER/units.sbatch, the array job, and FOLDER/gather.sbatch, which runs
// after it however it ended; both run `tool`.
bool batch_slurm_write(const BatchJob& job, const std::string& tool, const BatchSlurm& slurm,
                       std::string* error);
// The two lines that submit them, quoted for a shell.
std::string batch_slurm_commands(const BatchJob& job);
