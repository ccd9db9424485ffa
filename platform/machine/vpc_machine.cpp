// The machine's memory map, DPMI services, DAC ports, clock and exit path.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_state.h"
#include "platform/machine/vpc_title.h"

// The one machine of the process, which the services below share. Its mappings and video
// descriptor are made once and kept, while vpc_machine_reset puts the rest of a run's state back.
// The memory must exist before a service touches vpc.base: a reset makes it, and so does
// dpmi_data_segment_base if it is called first.
VpcMachine vpc;

namespace {

// Prints errno, so call it straight after the failed call, before anything else can change it.
// _Exit runs no destructors and no exit hook.
[[noreturn]] void host_failure(const char* what)
{
    std::fprintf(stderr, "vpc: %s: %s\n", what, std::strerror(errno));
    std::fflush(stderr);
    std::_Exit(4);
}

uint64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// Made once per process: resets only clear it, so that tests and fuzzers can
// reset thousands of times without leaking mappings or descriptors.
void create_memory()
{
    if (vpc.base)
        return;
    // The whole range is first reserved without access; the fixed mappings then replace parts of
    // it. A linear address is thus an offset from base, and touching a part with nothing mapped
    // over it faults.
    void* area = mmap(nullptr, vpc_reserved_size, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        host_failure("cannot reserve the address space");
    uint8_t* base = static_cast<uint8_t*>(area);
    if (mmap(base, vpc_conventional_size, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        host_failure("cannot map conventional memory");
    int fd = memfd_create("vpc-video", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, vpc_video_size) != 0)
        host_failure("cannot create video memory");
    // Shared, as are window A and the display view: all three map the same file, so a byte written
    // through one is seen through the others without copying.
    if (mmap(base + vpc_lfb_linear, vpc_video_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
             fd, 0) == MAP_FAILED)
        host_failure("cannot map the linear frame");
    void* view = mmap(nullptr, vpc_video_size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        host_failure("cannot map the display view");
    vpc.base = base;
    vpc.video_fd = fd;
    vpc.display = static_cast<uint8_t*>(view);
    // Must come after base and video_fd are stored, because the remap reads both.
    vpc_remap_window(0);
}

} // namespace

// Moves the window by mapping another part of the video file over the same addresses: bank 3 shows
// the bytes from 3 * vpc_window_size on. Pointers into the window stay valid but see the new bank.
// The bank is recorded only once the mapping has succeeded.
void vpc_remap_window(int bank)
{
    if (mmap(vpc.base + vpc_window_linear, vpc_window_size, PROT_READ | PROT_WRITE,
             MAP_SHARED | MAP_FIXED, vpc.video_fd, off_t(bank) * vpc_window_size) == MAP_FAILED)
        host_failure("cannot move window A");
    vpc.bank = bank;
}

// Dropping the pages zeroes them in every mapping at once, and the render
// then touches only the pages of its own mode, not all 2 MiB.
void vpc_zero_video_memory()
{
    // KEEP_SIZE leaves the file's length alone, so the mappings still have a file behind them. If
    // the host cannot punch holes, writing zeros through the linear frame has the same visible
    // result.
    if (fallocate(vpc.video_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, vpc_video_size) != 0)
        std::memset(vpc.base + vpc_lfb_linear, 0, vpc_video_size);
}

void vpc_machine_reset(const VpcConfig& config)
{
    create_memory();
    vpc.config = config;
    vpc.frames_dir = config.frames_dir ? config.frames_dir : "";
    vpc.frames_on = config.frames_dir != nullptr;
    vpc.program_name = config.program_name ? config.program_name : "vpc";
    vpc.config.frames_dir = nullptr;
    vpc.config.program_name = nullptr;

    // Fresh pages read as zero; cheaper than writing a megabyte per reset.
    if (madvise(vpc.base, vpc_conventional_size, MADV_DONTNEED) != 0)
        std::memset(vpc.base, 0, vpc_conventional_size);
    vpc_zero_video_memory();
    vpc_remap_window(0);
    vpc.mode = 3;
    vpc.graphics = false;
    vpc.width = vpc.height = 0;
    vpc.bank_switches = 0;
    vpc_default_palette();
    vpc.dac_write = vpc.dac_write_part = vpc.dac_read = vpc.dac_read_part = 0;
    vpc.dac_reading = false;

    vpc.script.clear();
    vpc.script_next = 0;
    vpc.key_idle_polls = 0;
    vpc.key_reads_seen = 0;
    vpc.keys_lost = false;
    vpc.mouse_x = 320;
    vpc.mouse_y = 100;
    vpc.mouse_buttons = 0;
    vpc.x_min = 0, vpc.x_max = 639, vpc.y_min = 0, vpc.y_max = 199;

    vpc.log_calls = true;
    vpc.calls.clear();
    vpc.exit_hook = nullptr;
    vpc.backend = nullptr;
    vpc.epoch_ns = now_ns();
    vpc.clock_read = false;
    vpc.frames = 0;
    vpc_keyboard_reset();
    vpc_title_reset();
}

void vpc_set_backend(const VpcBackend* backend) { vpc.backend = backend; }
void vpc_set_observer(const VpcObserver* observer) { vpc.observer = observer; }
const VpcObserver* vpc_observer() { return vpc.observer; }
void vpc_set_call_log(bool on) { vpc.log_calls = on; }
void vpc_set_screen_dir(const char* dir) { vpc.screen_dir = dir; }
void vpc_set_exit_hook(VpcExitHook hook) { vpc.exit_hook = hook; }
void vpc_mouse_push(VpcMouseEvent event) { vpc.script.push_back(event); }

void dpmi_real_mode_int(uint8_t interrupt, RealModeRegs* regs)
{
    // The handlers change the registers in place, so the call log needs this copy of what the
    // program passed. An interrupt that no branch takes is still logged, with its registers
    // unchanged.
    RealModeRegs in = *regs;
    if (interrupt == 0x10)
        vpc_int10(regs);
    else if (interrupt == 0x16)
        vpc_int16(regs);
    else if (interrupt == 0x1A)
        vpc_int1a(regs);
    else if (interrupt == 0x2F)
        vpc_int2f(regs);
    else if (interrupt == 0x33)
        vpc_int33(regs);
    if (vpc.log_calls)
        vpc.calls.push_back(VpcBiosCall{interrupt, in, *regs});
}

bool dpmi_map_physical(uint32_t physical, uint32_t size, uint32_t* linear)
{
    if (vpc.config.refuse_mapping || size == 0)
        return false;
    // Summed in 64 bits so that a range near 4 GiB cannot wrap: FFFFF000h + 2000h gives
    // 100001000h, not 1000h, and fails the bounds below.
    uint64_t end = uint64_t(physical) + size;
    // The range must lie wholly inside the frame or, further down, the window; one that crosses an
    // edge is refused. *linear is written only on success.
    if (vpc.config.lfb_offered && physical >= vpc_lfb_physical &&
        end <= uint64_t(vpc_lfb_physical) + vpc_video_size) {
        *linear = vpc_lfb_linear + (physical - vpc_lfb_physical);
        return true;
    }
    if (physical >= vpc_window_physical && end <= uint64_t(vpc_window_physical) + vpc_window_size) {
        *linear = vpc_window_linear + (physical - vpc_window_physical);
        return true;
    }
    return false;
}

uintptr_t dpmi_data_segment_base()
{
    create_memory();
    // Adding this to a host pointer wraps round to its linear address: base + 1000h becomes 1000h.
    return uintptr_t(0) - uintptr_t(vpc.base);
}

uint32_t dos_transfer_area_linear() { return vpc_transfer_linear; }
size_t dos_transfer_area_size() { return vpc_transfer_size; }

// Bytes outside conventional memory read as zero rather than as host memory.
void dos_copy_from_conventional(void* destination, uint32_t linear, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    // For 20 bytes starting 16 before the end of conventional memory, 16 are copied and 4 zeroed.
    // A start past the end gives 0, and the whole destination is zeroed.
    size_t inside = linear < vpc_conventional_size ? vpc_conventional_size - linear : 0;
    if (inside > size)
        inside = size;
    if (inside)
        std::memcpy(out, vpc.base + linear, inside);
    std::memset(out + inside, 0, size - inside);
}

namespace {

// Reads and writes walk the DAC alike: red, green and blue of one entry, then
// the next entry, 255 followed by 0.
void dac_step(int& entry, int& part)
{
    // From entry 5, part 2 (blue), the next step is entry 6, part 0 (red).
    if (++part == 3) {
        part = 0;
        entry = (entry + 1) & 0xFF;
    }
}

} // namespace

void port_out8(uint16_t port, uint8_t value)
{
    std::lock_guard<std::mutex> hold(vpc.dac_lock);
    if (port == vga_dac_write_index) {
        vpc.dac_write = value;
        // Choosing an index always starts again at red, even if the entry before had only some of
        // its parts written.
        vpc.dac_write_part = 0;
        vpc.dac_reading = false;
    } else if (port == vga_dac_read_index) {
        vpc.dac_read = value;
        vpc.dac_read_part = 0;
        vpc.dac_reading = true;
    } else if (port == vga_dac_data) {
        // An entry's part has 6 bits, so FFh is stored as 63. The generation moves with each byte
        // rather than each entry, so a reader comparing it also notices when a half-written entry
        // is completed.
        vpc.dac[vpc.dac_write * 3 + vpc.dac_write_part] = value & 0x3F;
        vpc.dac_generation++;
        dac_step(vpc.dac_write, vpc.dac_write_part);
    }
}

uint8_t port_in8(uint16_t port)
{
    std::lock_guard<std::mutex> hold(vpc.dac_lock);
    if (port == vga_dac_write_index)
        return uint8_t(vpc.dac_write);
    // Tells which index port was written last: 3 after the read index, 0 after the write index.
    if (port == vga_dac_read_index)
        return vpc.dac_reading ? 0x03 : 0x00;
    if (port == vga_dac_data) {
        uint8_t v = vpc.dac[vpc.dac_read * 3 + vpc.dac_read_part];
        dac_step(vpc.dac_read, vpc.dac_read_part);
        return v;
    }
    return 0xFF; // nothing answers on other ports
}

// INT 1Ah AH = 00h: the timer ticks since boot in CX:DX, AL = 0 (no midnight
// passed). It is not the render's clock: reading it captures no frame.
void vpc_int1a(RealModeRegs* r)
{
    if (((r->eax >> 8) & 0xFF) != 0x00)
        return;
    // 18.2065 ticks a second, in whole numbers: multiplying before the last division keeps the
    // fraction. One hour is 3600000000 microseconds, which gives 65543 ticks, so CX = 1 and DX =
    // 7.
    const uint64_t ticks = (now_ns() - vpc.epoch_ns) / 1000u * 182065u / 10000000000u;
    r->ecx = (r->ecx & 0xFFFF0000u) | uint32_t((ticks >> 16) & 0xFFFF);
    r->edx = (r->edx & 0xFFFF0000u) | uint32_t(ticks & 0xFFFF);
    r->eax &= 0xFFFFFF00u;
}

uint32_t bios_clock()
{
    vpc.clock_read = true;
    // Runs at 91 counts a second, rounded down: half a second reads as 45.
    return uint32_t((now_ns() - vpc.epoch_ns) / 1000u * 91u / 1000000u);
}

void bios_wait(uint32_t milliseconds)
{
    if (vpc.config.skip_waits)
        return;
    // 1500 ms becomes 1 s and 500000000 ns. When a signal interrupts the sleep, nanosleep leaves
    // the remaining time in t, so the loop waits only for the rest.
    timespec t{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Headless, the program runs on the main thread and nothing else works:
// the full exit may run destructors. A window's other thread may not.
void dos_exit(int status)
{
    // The run did not do all its script asked for.
    if (vpc_keyboard_scripted_waiting()) {
        vpc.keys_lost = true;
        std::fprintf(stderr, "vpc: the program ended before taking: %s\n",
                     vpc_keyboard_drop_scripted().c_str());
    }
    if (vpc.keys_lost && status == 0)
        status = 4;
    const VpcObserver* o = vpc.observer;
    if (o && o->frames_done)
        o->frames_done(); // every frame captured is written before the end
    if (vpc.exit_hook)
        vpc.exit_hook(status);
    if (o && o->hold_end && !o->hold_end() && status == 0)
        status = 4;
    std::fflush(stdout);
    std::fflush(stderr);
    if (vpc.backend)
        _exit(status);
    std::exit(status);
}

// The line comes after the hold, so that no other end's line runs into it.
// An allocation failing on the way out (the closing's) ends at once.
void vpc_out_of_memory(const char* line)
{
    static thread_local bool failing = false;
    const VpcObserver* o = vpc.observer;
    if (!failing && o && o->hold_end) {
        failing = true;
        o->hold_end();
    }
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(4);
}

const std::vector<VpcBiosCall>& vpc_bios_calls() { return vpc.calls; }
void vpc_clear_bios_calls() { vpc.calls.clear(); }
int vpc_bank_switches() { return vpc.bank_switches; }
int vpc_current_bank() { return vpc.bank; }
int vpc_current_mode() { return vpc.mode; }
bool vpc_graphics_on() { return vpc.graphics; }
const uint8_t* vpc_video_memory() { return vpc.base + vpc_lfb_linear; }
size_t vpc_video_memory_size() { return vpc_video_size; }
int vpc_frames_captured() { return vpc.frames; }

void vpc_dac_entry(int index, uint8_t rgb[3])
{
    std::lock_guard<std::mutex> hold(vpc.dac_lock);
    // The index wraps to 0 to 255, so 256 reads entry 0.
    std::memcpy(rgb, vpc.dac + (index & 0xFF) * 3, 3);
}

const uint8_t* vpc_display_memory() { return vpc.display; }

uint32_t vpc_dac_generation()
{
    std::lock_guard<std::mutex> hold(vpc.dac_lock);
    return vpc.dac_generation;
}

void vpc_dac_snapshot(uint8_t rgb[vga_dac_bytes])
{
    std::lock_guard<std::mutex> hold(vpc.dac_lock);
    std::memcpy(rgb, vpc.dac, vga_dac_bytes);
}
