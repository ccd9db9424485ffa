// The press and repeat rule of the live mouse driver.
#include "platform/vpc_buttons.h"

#include <algorithm>

void vpc_buttons_press(VpcButtons* b, int bits, int64_t now)
{
    for (int i = 0; i < 2; i++) {
        VpcButton& k = b->button[i];
        if (!(bits & (1 << i)) || k.down)
            continue;
        k.down = true;
        k.pressed = true;
        k.pressed_at = now;
    }
}

void vpc_buttons_release(VpcButtons* b, int bits)
{
    for (int i = 0; i < 2; i++)
        if (bits & (1 << i))
            b->button[i].down = false;
}

uint16_t vpc_buttons_poll(VpcButtons* b, int64_t now)
{
    uint16_t reported = 0;
    for (int i = 0; i < 2; i++) {
        VpcButton& k = b->button[i];
        if (k.pressed) {
            k.pressed = false;
            // A press reported late (the program was rendering) still waits
            // a whole interval before its first repeat.
            k.next_report = std::max(k.pressed_at + vpc_repeat_delay_ms, now + vpc_repeat_interval_ms);
        } else if (k.down && now >= k.next_report) {
            k.next_report = now + vpc_repeat_interval_ms;
        } else {
            continue;
        }
        reported |= uint16_t(1 << i);
    }
    return reported;
}
