#pragma once
// The mouse driver's button rule for a live mouse: a press is reported at the
// next poll (even when already released), at the place where it went down,
// and a button held down is reported again only after a delay and then at a
// steady pace, like a key's typematic repeat, where the pointer is then. A
// press made while another waits to be reported (the program is rendering)
// is dropped: one render, one click. Times are milliseconds from any
// monotonic origin.
#include <cstdint>

// The programs zoom again for a button still down at their next poll, and a
// render takes milliseconds here, not the seconds of the PC they were made
// for: without the delay a 0.1 s click would zoom eight times. After it a
// held button zooms about four times a second.
constexpr int64_t vpc_repeat_delay_ms = 500;
constexpr int64_t vpc_repeat_interval_ms = 250;

struct VpcButton {
    bool down = false;
    bool pressed = false; // pressed since the last poll
    bool shift = false;   // Shift was down at the press
    int64_t pressed_at = 0;
    int x = 0, y = 0;        // where it was pressed
    int64_t next_report = 0; // while held: when it is reported down again
};
// Notches of the wheel wait their turn, one a poll, each where it was
// turned; past this many a notch is dropped.
constexpr int vpc_wheel_queue = 16;
struct VpcNotch {
    int8_t way; // -1 up, +1 down
    int x, y;
};
struct VpcButtons {
    VpcButton button[2]; // bit 0 left, bit 1 right
    VpcNotch notch[vpc_wheel_queue];
    int notches = 0;
};

// bits: 1 left, 2 right (both at once allowed); (x, y) the pointer then;
// `shift` whether Shift was down.
void vpc_buttons_press(VpcButtons* b, int bits, int64_t now, int x, int y, bool shift = false);
// One notch of the wheel (-1 up, +1 down) with the pointer at (x, y).
void vpc_buttons_wheel(VpcButtons* b, int way, int x, int y);
void vpc_buttons_release(VpcButtons* b, int bits);
// The button bits the driver reports at a 0003h poll made at `now`. (*x, *y)
// holds the pointer now; a reported press puts its own place there (the
// left's when both are). A left button pressed with Shift adds
// vpc_poll_shift (4); a poll without a button reports the oldest waiting
// notch in the high byte (mouse_wheel_of) at its place.
uint16_t vpc_buttons_poll(VpcButtons* b, int64_t now, int* x, int* y);
