#pragma once
// The machine behind the services of vpc.h, as the boot code and the tests see
// it: configure a fresh machine, feed its mouse, observe what the program did.
// Viewer modules never include this header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vpc.h"

struct VpcConfig {
    bool lfb_offered = true;          // ModeAttributes bit 7 and the 4F02h bit 14
    bool fail_mode_info = false;      // 4F01h answers AH != 0 for every mode
    bool refuse_mapping = false;      // DPMI 0800h fails for every range
    bool fail_mode_set = false;       // 4F02h answers AX != 004Fh
    bool skip_waits = true;           // bios_wait returns at once (VPC_WAITS=real: false)
    const char* frames_dir = nullptr; // write captured frames there; nullptr: none
    const char* program_name = "vpc"; // frames are named PROGRAM-NNN.png
};

// Processors for vpc_run_jobs, 1 to 256 (the boot's VPC_CPUS); 0 restores
// the default, the processors the host lets this process use.
void vpc_set_cpu_count(int count);
// Each worker's stack. A worker walks the same tile recursion as the serial
// render, which headless runs on the process's main thread (8 MiB by the
// usual `ulimit -s`); the window's program thread gets more (vpc_window.cpp).
constexpr int vpc_worker_stack_mib = 8;
// Starts the workers of every processor now rather than at the first batch.
// When some cannot start, says so in one line and lowers the count to those
// that run (one: the serial render); false then.
bool vpc_cpu_start();

// Start from a fresh machine: text mode, default DAC, video memory zeroed,
// empty mouse queue, empty call log, no exit hook. Maps nothing yet. The
// session is the host's (vpc_session_reset), not the machine's, and so is
// the observer (vpc_observer.h), which a reset keeps.
void vpc_machine_reset(const VpcConfig& config);

// Scripted mouse: each 0003h poll takes the next event. When the queue is
// exhausted, the next frame capture (or poll) ends the program with dos_exit(0).
struct VpcMouseEvent {
    uint16_t buttons; // bit 0 left, bit 1 right
    uint16_t x, y;
    // Not 0: this poll types the key (INT 16h's code) `presses` times and
    // reports no button at the position of the poll before.
    uint16_t key = 0;
    uint16_t presses = 1;
    int8_t wheel = 0;   // a notch: -1 up, +1 down (mouse_wheel_of)
    bool shift = false; // Shift held with the button
    // Not a poll: the render that the poll before started is stopped as it
    // starts (vpc_render_watch); a poll passes over it.
    bool stop = false;
};
void vpc_mouse_push(VpcMouseEvent event);

// Tests may take the exit path over (for example with a longjmp out of the
// hook) so that a failing operation can be observed in-process. Without a hook,
// dos_exit ends the process.
using VpcExitHook = void (*)(int status);
void vpc_set_exit_hook(VpcExitHook hook);

// The live input's side of a render's watch (vpc_render_watch): a key typed
// and a button pressed or wheel turned, from the window's thread.
void vpc_render_watch_key(uint16_t key);
void vpc_render_watch_press();

// Observation.
struct VpcBiosCall {
    uint8_t interrupt;
    // Aligned, so that tests may bind references to the packed registers.
    alignas(4) RealModeRegs in;
    alignas(4) RealModeRegs out;
};
const std::vector<VpcBiosCall>& vpc_bios_calls();
void vpc_clear_bios_calls();
int vpc_bank_switches(); // 4F05h calls since reset
int vpc_current_bank();  // window A's position, in 64 KB units
int vpc_current_mode();  // 3 for text, else the VBE mode number
bool vpc_graphics_on();
const uint8_t* vpc_video_memory(); // the whole video memory
size_t vpc_video_memory_size();
void vpc_dac_entry(int index, uint8_t rgb[3]); // 6-bit entries
int vpc_frames_captured();
