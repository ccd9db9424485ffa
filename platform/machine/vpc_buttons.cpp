// The press and repeat rule of the live mouse driver.
#include "platform/machine/vpc_buttons.h"

#include <algorithm>
#include <limits>

#include "platform/machine/vpc_observer.h"

namespace {

// Turns button and wheel events into the single word that a poll returns, with all state in the
// caller's VpcButtons. Presses, releases and notches are only noted as they come; vpc_buttons_poll
// uses them up, sets when a held button is due again, and hands out a notch only when it reports
// no button.
bool press_waiting(const VpcButtons* b) { return b->button[0].pressed || b->button[1].pressed; }

} // namespace

void vpc_buttons_press(VpcButtons* b, int bits, int64_t now, int x, int y, bool shift)
{
    // Taken once before the loop, so that two buttons pressed in one call do not make the second
    // count as dropped.
    bool dropped = press_waiting(b);
    for (int i = 0; i < 2; i++) {
        VpcButton& k = b->button[i];
        if (!(bits & (1 << i)) || k.down)
            continue;
        k.down = true;
        if (dropped) {
            // Held on, it still never repeats: it was never reported.
            k.next_report = std::numeric_limits<int64_t>::max();
            continue;
        }
        k.pressed = true;
        k.shift = shift;
        k.pressed_at = now;
        k.x = x;
        k.y = y;
    }
}

void vpc_buttons_release(VpcButtons* b, int bits)
{
    for (int i = 0; i < 2; i++)
        if (bits & (1 << i))
            b->button[i].down = false;
}

void vpc_buttons_wheel(VpcButtons* b, int way, int x, int y)
{
    if (b->notches == vpc_wheel_queue || way == 0)
        return;
    b->notch[b->notches++] = {int8_t(way < 0 ? -1 : 1), x, y};
}

uint16_t vpc_buttons_poll(VpcButtons* b, int64_t now, int* x, int* y)
{
    uint16_t reported = 0;
    for (int i = 1; i >= 0; i--) {
        VpcButton& k = b->button[i];
        // Pressed at 0 and first polled at 400, a button repeats at max(500, 650) = 650.
        if (k.pressed) {
            k.pressed = false;
            *x = k.x;
            *y = k.y;
            // A press reported late (the program was rendering) still waits
            // a whole interval before its first repeat.
            k.next_report = std::max(k.pressed_at + vpc_repeat_delay_ms, now + vpc_repeat_interval_ms);
        } else if (k.down && now >= k.next_report) {
            // Counted from now, so a late poll gives one repeat and not a backlog.
            k.next_report = now + vpc_repeat_interval_ms;
        } else {
            continue;
        }
        reported |= uint16_t(1 << i);
    }
    if ((reported & 1) && b->button[0].shift)
        reported |= vpc_poll_shift;
    if (reported || b->notches == 0)
        return reported;
    const VpcNotch n = b->notch[0];
    std::copy(b->notch + 1, b->notch + b->notches, b->notch);
    b->notches--;
    *x = n.x;
    *y = n.y;
    return uint16_t(uint8_t(n.way) << 8);
}
