#pragma once
// What the machine tells the process around it, and the only way it does:
// the machine calls these hooks and knows nothing of who answers. The host
// (platform/host) fills the record when it takes the machine for a session
// (vpc_session_reset, at boot and in the tests that record); a machine that
// nobody observes runs alone, as the machine's own tests run it.
//
// Every hook runs on the program's thread (the main thread headless, the
// window's program thread otherwise), in the program's order. A null
// record, or a null hook in it, means the default written beside each
// hook; each default is what the hook's caller did before anyone watched,
// so an empty record changes neither how a run ends nor what it draws.
#include <cstdint>

#include "platform/vpc.h"

// Beside the buttons of a poll, the machine's own bit: Shift was down when
// the reported button went down. The live mouse sets it, the poll hook sees it.
constexpr uint16_t vpc_poll_shift = 0x0004;

struct VpcObserver {
    // Each INT 33h 0003h poll, after the script or the live mouse moved the
    // pointer: the buttons as the program reads them (a wheel's notch in
    // the high byte), with vpc_poll_shift, at the clamped position.
    // Default: nothing is kept.
    void (*poll)(uint16_t buttons, int x, int y);
    // Each key the program took from INT 16h, `presses` of it at once.
    // Default: nothing is kept.
    void (*key)(uint16_t key, int presses);
    // A frame captured when frames are asked for (VpcConfig::frames_dir):
    // `path` names the file, the pixels are width x height bytes of video
    // memory and `dac` its 6-bit palette, both valid only for the call.
    // The frame is counted (vpc_frames_captured) either way. Default: with
    // no writer the machine ends the run at once with a line and status 4
    // rather than silently write nothing that was asked for.
    void (*frame)(const char* path, const uint8_t* pixels, int width, int height,
                  const uint8_t dac[vga_dac_bytes]);
    // At the program's end, before anything else: returns once every frame
    // handed over is written. Default: there is none to wait for.
    void (*frames_done)();
    // At the end, after the tests' exit hook: stops every other end, waits
    // for the file being written and closes what the run kept open. False
    // when that failed; a status 0 then becomes 4. The machine itself then
    // leaves the process. Default: nothing to hold, true.
    bool (*hold_end)();
    // The program left a render unfinished (vpc_render_stopped). Default:
    // nothing is kept.
    void (*stopped)();
};

// The record is kept by pointer and outlives vpc_machine_reset, since the
// host that fills it outlives every fresh machine; nullptr for none.
void vpc_set_observer(const VpcObserver* observer);
const VpcObserver* vpc_observer();
