// Xlib ends the process with exit(1) and its own text when the display goes;
// that runs destructors under the program thread and looks like a usage error.
#include "platform/window/vpc_xlib.h"

#include <X11/Xlib.h>

#include <cstdio>

#include "platform/host/vpc_host.h"

namespace {

int connection_lost(Display* display)
{
    char line[512];
    std::snprintf(line, sizeof line, "vpc: lost the display %s: the connection broke",
                  DisplayString(display));
    vpc_host_end(vpc_status_lost_display, line);
}

int request_failed(Display* display, XErrorEvent* event)
{
    char what[256] = "";
    XGetErrorText(display, event->error_code, what, sizeof what);
    char line[512];
    std::snprintf(line, sizeof line, "vpc: lost the window on %s: %s (request %d)",
                  DisplayString(display), what, int(event->request_code));
    vpc_host_end(vpc_status_lost_display, line);
}

} // namespace

void vpc_xlib_watch()
{
    XSetIOErrorHandler(connection_lost);
    XSetErrorHandler(request_failed);
}
