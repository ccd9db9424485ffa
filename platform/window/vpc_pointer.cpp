// SDL keeps its own copy of the pointer's place, which goes stale when the
// window moves or changes size under a pointer at rest (F11 with the mouse
// still): it then stamps button events, and motion events of its own, with
// the pointer's place in the old window. The X server knows better. Apart
// from the rest of the window code, since X11's headers define many names.
#include "platform/window/vpc_pointer.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

bool vpc_x_button_place(const SDL_Event& e, int* x, int* y)
{
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x_event = e.syswm.msg->msg.x11.event;
    if (x_event.type != ButtonPress && x_event.type != ButtonRelease)
        return false;
    *x = x_event.xbutton.x;
    *y = x_event.xbutton.y;
    return true;
}

bool vpc_desktop_pointer(SDL_Window* window, int* x, int* y)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Window root, child;
    int root_x, root_y, window_x, window_y;
    unsigned int mask;
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &root_x, &root_y,
                       &window_x, &window_y, &mask))
        return false;
    *x = window_x;
    *y = window_y;
    return true;
}
