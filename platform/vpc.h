#pragma once
// The virtual PC's services: the only platform calls the viewer modules make.
// They stand in for the DPMI host, the real-mode BIOS (INT 10h, INT 33h), the
// VGA ports, the BIOS clock and DOS's terminate call, and are called the way a
// DOS program calls those: register records in and out, linear addresses,
// ports. Nothing here mentions the host OS, SDL or threads.
#include <cstddef>
#include <cstdint>

// Register record of a simulated real-mode interrupt, laid out as DPMI 0300h's.
#pragma pack(push, 1)
struct RealModeRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegs) == 0x32, "DPMI real-mode call structure is 50 bytes");

// DPMI 0300h: issue real-mode interrupt `interrupt` with *regs; the results
// come back in the same record. INT 10h (VBE, VGA) and INT 33h (mouse) are
// served; any other function leaves the registers as a BIOS without it would.
void dpmi_real_mode_int(uint8_t interrupt, RealModeRegs* regs);

// DPMI 0800h: map `size` bytes of physical memory at `physical` into the
// linear address space. Only the card's linear frame buffer (from PhysBasePtr,
// up to the video memory's size) and the 64 KB window at 0xA0000 map; any
// other range fails and returns false.
bool dpmi_map_physical(uint32_t physical, uint32_t size, uint32_t* linear);

// Base of the program's flat data segment. A linear address becomes a pointer
// by subtracting it, as in any flat-model DPMI program.
uintptr_t dpmi_data_segment_base();
inline uint8_t* dpmi_linear_to_pointer(uint32_t linear)
{
    return reinterpret_cast<uint8_t*>(uintptr_t(linear) - dpmi_data_segment_base());
}

// The transfer area in conventional memory for real-mode calls: its linear
// address (below 1 MB, paragraph aligned, so segment = linear / 16 and offset
// 0) and its size in bytes (at least 512).
uint32_t dos_transfer_area_linear();
size_t dos_transfer_area_size();
// Copy out of conventional memory into the program's memory.
void dos_copy_from_conventional(void* destination, uint32_t linear, size_t size);

// The keyboard BIOS, INT 16h. AH = 01h: is a key waiting? The zero flag
// (vpc_flag_zero in flags) is set when none is; else AX is the key, which
// stays waiting. AH = 00h: takes the waiting key into AX (0 when none, where
// a BIOS would wait for one). A key is scan code << 8 | character, as the BIOS
// gives it; the virtual keyboard types these keys only.
constexpr uint16_t vpc_flag_zero = 0x0040;
constexpr uint16_t bios_key_backspace = 0x0E08;
// Shift+Backspace has a code of its own here, as Shift+Tab has (0F00h).
constexpr uint16_t bios_key_shift_backspace = 0x0E00;
constexpr uint16_t bios_key_home = 0x4700;
constexpr uint16_t bios_key_plus = 0x4E2B;  // the keypad's + (the main + types it too)
constexpr uint16_t bios_key_minus = 0x4A2D; // the keypad's - (the main - types it too)
// The arrows, which move the window by a quarter of the screen.
constexpr uint16_t bios_key_left = 0x4B00;
constexpr uint16_t bios_key_right = 0x4D00;
constexpr uint16_t bios_key_up = 0x4800;
constexpr uint16_t bios_key_down = 0x5000;
// The explorer's letters, typed lower case whatever the Shift.
constexpr uint16_t bios_key_place = 0x1970;   // P: the exact place
constexpr uint16_t bios_key_colours = 0x2E63; // C: the next colour map
constexpr uint16_t bios_key_cycle = 0x1372;   // R: colour cycling on and off
constexpr uint16_t bios_key_auto = 0x1E61;    // A: the limit that follows depth
constexpr uint16_t bios_key_density = 0x2064; // D: the colours' density
constexpr uint16_t bios_key_offset = 0x186F;  // O: the colours' offset
// AH = F0h, this keyboard's own: takes the waiting key with the presses of
// the same key typed straight after it, AX the key and CX how many (1 to
// 65535); CX = 0 when none waits. The buffer keeps such a run as one entry.
// AH = 02h: the shift flags in AL; bit 1 (vpc_shift_flag) is Shift, as it
// was when the button that this poll reports went down.
constexpr uint16_t vpc_shift_flag = 0x02;

// The title of the program's window, as a DOS box under Windows sets it:
// INT 2Fh AX = 168Eh, DX = 0000h, ES:DI the title, ASCIIZ, at most
// vpc_title_limit characters (more are cut). AX = 1 on return.
constexpr size_t vpc_title_limit = 255;

// What the programs make of a 0003h poll's buttons (BX): the left button wins
// when both are down. The recorder writes a poll as the programs read it.
enum class MouseClick { none, left, right };
inline MouseClick mouse_click_of(uint32_t buttons)
{
    return (buttons & 1) ? MouseClick::left : (buttons & 2) ? MouseClick::right : MouseClick::none;
}

// The wheel of a 0003h poll: BH, a signed byte, is one notch turned since the
// last poll, -1 away from the user (up) and +1 towards (down), 0 for none, as
// the wheel drivers of DOS report it. A poll that reports a button reports
// no notch; notches wait their turn, one a poll.
inline int mouse_wheel_of(uint32_t buttons) { return int(int8_t(uint8_t(buttons >> 8))); }

// The exact place, for the explorer's key: the first `words` words of the
// program's command line (argv[0] and its options), then the `count` words
// of `tail`, each as the recording quotes it. One line on standard output,
// acknowledged on standard error, and in a window also on the desktop's
// clipboard.
void vpc_tell_place(int words, const char* const* tail, int count);

// A comment line in the session's record, "# " and `text`: what a replay
// works out again but a reader of the record (viewof) cannot, such as a
// limit the program set itself.
void vpc_record_note(const char* text);

// The folder of the shipped colour maps, without a '/' at its end: the
// installed one when the program runs from an installed tree, else the one
// the build found.
const char* vpc_maps_folder();

// A render a person may stop. vpc_render_watch(true) as a render starts:
// from then a Backspace (typed, or the mouse's back button) asks it to stop
// at once, and a press of a button or a notch of the wheel once it has run
// for vpc_stop_after_ms; vpc_render_watch(false) as it ends. vpc_render_stop()
// is the question, cheap and safe on any processor. A program that left its
// render unfinished says so with vpc_render_stopped(): no frame is captured
// of it, and the session's record keeps a "stop" line, so that a replay
// stops the same render as it starts.
constexpr int vpc_stop_after_ms = 500;
void vpc_render_watch(bool on);
bool vpc_render_stop();
void vpc_render_stopped();

// VGA I/O ports: the DAC's index to read from, its index to write at, and its
// data port, which takes or gives red, green and blue in turn, 6 bits each,
// and moves to the next entry after blue.
constexpr uint16_t vga_dac_read_index = 0x3C7;
constexpr uint16_t vga_dac_write_index = 0x3C8;
constexpr uint16_t vga_dac_data = 0x3C9;
// The DAC's 256 entries of red, green and blue: what a palette copy holds.
constexpr int vga_dac_bytes = 256 * 3;
void port_out8(uint16_t port, uint8_t value);
uint8_t port_in8(uint16_t port);

// INT 1Ah AH = 00h: the BIOS timer's ticks (about 18.2 a second) in CX:DX.
// Unlike bios_clock it does not mark a render's end: no frame follows it.

// The clock, in units of 1/91 s (five units per BIOS tick), from a monotonic
// source and finer than one tick.
uint32_t bios_clock();
// BIOS wait of `milliseconds`; it costs no time unless the boot's VPC_WAITS
// asks for the hardware's timing.
void bios_wait(uint32_t milliseconds);

// DOS terminate: flushes standard output and error, closes the display and
// ends the program with `status`. The viewer modules end the process only
// through this call.
[[noreturn]] void dos_exit(int status);
// Ends the run from any thread when memory runs out: `line` on standard
// error and status 4, once the file being written is done and the
// recording closed. Frames still queued are not written.
[[noreturn]] void vpc_out_of_memory(const char* line);
// The bytes this process may still take: the least of what its address
// space and data limits (ulimit -v, -d) leave and the memory the host has
// available; INT64_MAX when nothing says.
int64_t vpc_memory_free();

// The program's entry, defined by each program. The platform owns main(),
// prepares the machine and calls this with the command line unchanged.
int program_main(int argc, char** argv);

// The machine's processors (VPC_CPUS, by default those the host lets this
// process use). A batch hands the machine `count` independent jobs; each runs
// once as job(index, context), on any processor and in any order, and
// vpc_run_jobs returns when all are done. With one processor the jobs run in
// index order on the caller's thread. Jobs must not start batches themselves.
int vpc_cpu_count();
using VpcJob = void (*)(int index, void* context);
void vpc_run_jobs(int count, VpcJob job, void* context);
// The processor a job runs on, 0 to vpc_cpu_count() - 1 (0 outside a batch):
// no two jobs running at once share one, so it can index per-processor state.
int vpc_cpu_index();
