#pragma once
// The machine's module-level state, shared by its service files only.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/machine/vpc_internal.h"
#include "platform/machine/vpc_observer.h"

struct VpcMachine {
    VpcConfig config;
    std::string frames_dir, program_name;
    bool frames_on = false;

    // Host memory: one reservation holding conventional memory, the window
    // and the linear frame; the video memory itself is a memfd.
    uint8_t* base = nullptr;
    int video_fd = -1;
    uint8_t* display = nullptr; // read-only view for the display thread

    int mode = 3;
    bool graphics = false;
    int width = 0, height = 0;
    int bank = 0;
    int bank_switches = 0;

    std::mutex dac_lock;
    uint8_t dac[vga_dac_bytes] = {};
    int dac_write = 0, dac_write_part = 0;
    int dac_read = 0, dac_read_part = 0;
    bool dac_reading = false;
    uint32_t dac_generation = 0;

    std::vector<VpcMouseEvent> script;
    size_t script_next = 0;
    // Polls in a row while the script's presses wait, without the program
    // looking at the keyboard in between; its look count at the last poll.
    int key_idle_polls = 0;
    uint32_t key_reads_seen = 0;
    bool keys_lost = false; // some were never taken: the run ends with status 4
    int mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
    int x_min = 0, x_max = 639, y_min = 0, y_max = 199;

    bool log_calls = true;
    std::vector<VpcBiosCall> calls;
    VpcExitHook exit_hook = nullptr;
    const VpcBackend* backend = nullptr;
    const VpcObserver* observer = nullptr; // kept by vpc_machine_reset

    uint64_t epoch_ns = 0;
    bool clock_read = false; // a clock read since the last mouse poll
    int frames = 0;
    std::string screen_dir = ".";
};

extern VpcMachine vpc;

void vpc_default_palette();
void vpc_remap_window(int bank);
void vpc_zero_video_memory();
void vpc_int10(RealModeRegs* r);
void vpc_int33(RealModeRegs* r);
void vpc_int1a(RealModeRegs* r);
