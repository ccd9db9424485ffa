#include "shell/zoom.h"

#include "platform/vpc.h"

// Placeholder until the pointer and zoom land: wait for a button, change nothing.
void zoom_interact()
{
    for (;;) {
        RealModeRegs r{};
        r.eax = 0x0003;
        dpmi_real_mode_int(0x33, &r);
        if (r.ebx & 3)
            return;
    }
}

void zoom_in(int, int) {}
void zoom_out(int, int) {}
