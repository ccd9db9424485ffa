#pragma once
// The mouse driver's button rule for a live mouse: a press is reported at the
// next poll (even when already released), and a button held down is reported
// again only after a delay and then at a steady pace, like a key's typematic
// repeat. Times are milliseconds from any monotonic origin.
#include <cstdint>

// The programs zoom again for a button still down at their next poll, and a
// render takes milliseconds here, not the seconds of the PC they were made
// for: without the delay a 0.1 s click would zoom eight times. After it a
// held button zooms about four times a second.
constexpr int64_t vpc_repeat_delay_ms = 500;
constexpr int64_t vpc_repeat_interval_ms = 250;

struct VpcButton {
    bool down = false;
    bool pressed = false;      // pressed since the last poll
    int64_t pressed_at = 0;
    int64_t next_report = 0;   // while held: when it is reported down again
};
struct VpcButtons {
    VpcButton button[2];       // bit 0 left, bit 1 right
};

// bits: 1 left, 2 right (both at once allowed).
void vpc_buttons_press(VpcButtons* b, int bits, int64_t now);
void vpc_buttons_release(VpcButtons* b, int bits);
// The button bits the driver reports at a 0003h poll made at `now`.
uint16_t vpc_buttons_poll(VpcButtons* b, int64_t now);
