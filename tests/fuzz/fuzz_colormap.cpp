// The colour-map reader on arbitrary file contents, through the virtual PC.
// A failing file ends the program through dos_exit; the exit hook jumps back
// here instead, where the status and the return to text mode are checked.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "display/palette.h"
#include "platform/vpc_machine.h"

// glibc's list of open streams: the reader's error exits leave its file open,
// which must be closed here or a long run runs out of descriptors.
extern "C" FILE* _IO_list_all;

namespace {

std::jmp_buf exit_jump;
int exit_status = -1;

void on_exit(int status)
{
    exit_status = status;
    std::longjmp(exit_jump, 1);
}

std::vector<FILE*> open_streams()
{
    std::vector<FILE*> streams;
    for (FILE* f = _IO_list_all; f; f = f->_chain)
        streams.push_back(f);
    return streams;
}

int map_fd = -1;
std::string map_path;

void boot()
{
    VpcConfig config;
    vpc_machine_reset(config);
    vpc_set_exit_hook(on_exit);
    map_fd = memfd_create("colormap", 0);
    if (map_fd < 0)
        std::abort();
    map_path = "/proc/self/fd/" + std::to_string(map_fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (map_fd < 0)
        boot();
    if (ftruncate(map_fd, 0) != 0 || pwrite(map_fd, data, size, 0) != ssize_t(size))
        std::abort();
    vpc_clear_bios_calls();
    std::vector<FILE*> before = open_streams();
    exit_status = -1;
    if (setjmp(exit_jump) == 0) {
        colormap_load(map_path.c_str());
        return 0;
    }
    // Every failure of the reader ends with status 1, back in text mode.
    if (exit_status != 1 || vpc_current_mode() != 3)
        std::abort();
    for (FILE* f : open_streams()) {
        bool known = false;
        for (FILE* g : before)
            known = known || f == g;
        if (!known)
            std::fclose(f);
    }
    return 0;
}
