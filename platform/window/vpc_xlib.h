#pragma once
// Xlib's own ends, taken over: a broken connection or a failed request (the
// window destroyed by another client) ends the run in order, with its status.
void vpc_xlib_watch();
