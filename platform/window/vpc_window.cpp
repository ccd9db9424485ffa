// The SDL window: this (main) thread owns SDL, shows video memory through the
// DAC while the program runs on a thread of its own, and feeds the mouse.
#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/host/vpc_host.h"
#include "platform/host/vpc_png.h"
#include "platform/host/vpc_session.h"
#include "platform/machine/vpc_buttons.h"
#include "platform/machine/vpc_internal.h"
#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_title.h"
#include "platform/window/vpc_place.h"
#include "platform/window/vpc_pointer.h"
#include "platform/window/vpc_window.h"
#include "platform/window/vpc_xlib.h"

namespace {

// A program that has not polled the mouse for this long is rendering, and
// its own pointer is not drawn: the desktop's cursor stands in meanwhile.
constexpr Uint32 busy_after_ms = 50;

// What the program thread and the main thread share, under `lock`.
struct SharedState {
    std::mutex lock;
    std::condition_variable changed_cv;
    std::condition_variable request_cv;

    // Requests from the program thread, answered by the main thread.
    bool open_request = false, close_request = false, request_done = false, open_ok = false;
    VpcMode mode{};

    // The live mouse, in screen pixels.
    int x = 0, y = 0;
    VpcButtons buttons;
    bool changed = false;

    // Set before the program thread starts, only read after.
    int argc = 0;
    char** argv = nullptr;
    Uint32 wake_event = 0;
};

// The main (SDL) thread's own: the program thread never touches it.
struct MainState {
    bool sdl_ok = false;
    std::string sdl_error;
    SDL_Window* window = nullptr;
    int scale_setting = 0;
    VpcMode shown{};
    Placement place;
    std::vector<int> column;       // source column of each picture column
    uint32_t title_generation = 0; // of the program's title last shown
    uint32_t clipboard_generation = 0;
    uint32_t polls_seen = 0;
    Uint32 last_poll = 0; // when polls_seen last changed
    bool cursor_shown = true;
    bool pointer_check = false; // a move or a resize since the last look
    bool x_button = false;      // the X server's place of the next button event
    int x_button_x = 0, x_button_y = 0;
    std::vector<uint8_t> shadow;
    uint32_t shown_generation = 0;
    bool force_present = false;
    Uint32 last_activity = 0, last_check = 0; // SDL ticks
    std::string program;
};

SharedState shared;
MainState main_state;

// Requests: the program thread asks for a mode's window and waits; the main
// thread opens or closes it between batches of events.

void wake_main_thread()
{
    if (!shared.wake_event)
        return; // no SDL: the main thread looks every few ms anyway
    SDL_Event e{};
    e.type = shared.wake_event;
    SDL_PushEvent(&e);
}

// Program thread: ask the main thread and wait for its answer.
bool request(bool open, const VpcMode* mode)
{
    std::unique_lock<std::mutex> hold(shared.lock);
    if (open) {
        shared.open_request = true;
        shared.mode = *mode;
    } else {
        shared.close_request = true;
    }
    shared.request_done = false;
    hold.unlock();
    wake_main_thread();
    hold.lock();
    shared.request_cv.wait(hold, [] { return shared.request_done; });
    return shared.open_ok;
}

bool backend_open(const VpcMode& mode) { return request(true, &mode); }
void backend_close() { request(false, nullptr); }

// A poll that finds nothing new waits a little, so that a program waiting
// for a click does not keep a core busy.
void backend_mouse(uint16_t* buttons, int* x, int* y)
{
    std::unique_lock<std::mutex> hold(shared.lock);
    if (!shared.changed)
        shared.changed_cv.wait_for(hold, std::chrono::milliseconds(10), [] { return shared.changed; });
    shared.changed = false;
    *x = shared.x;
    *y = shared.y;
    *buttons = vpc_buttons_poll(&shared.buttons, SDL_GetTicks(), x, y);
}

const VpcBackend window_backend = {backend_open, backend_close, backend_mouse};

Placement opening_size(const VpcMode& mode)
{
    SDL_Rect r;
    if (main_state.scale_setting || SDL_GetDisplayUsableBounds(0, &r) != 0) {
        int s = std::max(main_state.scale_setting, 1);
        return Placement{0, 0, mode.width * s, mode.height * s};
    }
    return vpc_place_picture(r.w, r.h, mode.width, mode.height);
}

void relayout()
{
    int room_w = 0, room_h = 0;
    SDL_GetWindowSize(main_state.window, &room_w, &room_h);
    main_state.place = vpc_place_picture(std::max(room_w, 1), std::max(room_h, 1),
                                         main_state.shown.width, main_state.shown.height);
    main_state.column.resize(size_t(main_state.place.width));
    for (int x = 0; x < main_state.place.width; x++)
        main_state.column[size_t(x)] =
            vpc_place_source(x, main_state.place.width, main_state.shown.width);
    main_state.force_present = true;
}

// The program's own title once it has set one, else the machine's.
std::string window_title(const VpcMode& mode)
{
    main_state.title_generation = vpc_title_generation();
    std::string given = vpc_title();
    if (!given.empty())
        return given;
    char title[256];
    std::snprintf(title, sizeof title, "%s - VESA mode %Xh, %d x %d", main_state.program.c_str(),
                  mode.number, mode.width, mode.height);
    return title;
}

bool open_window(const VpcMode& mode)
{
    if (!main_state.sdl_ok) {
        std::fprintf(stderr, "vpc: cannot open a window: %s\n", main_state.sdl_error.c_str());
        return false;
    }
    if (main_state.window) {
        SDL_DestroyWindow(main_state.window);
        main_state.window = nullptr;
    }
    Placement size = opening_size(mode);
    main_state.window =
        SDL_CreateWindow(window_title(mode).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         size.width, size.height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!main_state.window) {
        std::fprintf(stderr, "vpc: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    main_state.shown = mode;
    main_state.shadow.assign(size_t(mode.width) * size_t(mode.height), 0);
    relayout();
    return true;
}

void serve_requests()
{
    std::unique_lock<std::mutex> hold(shared.lock);
    if (!shared.open_request && !shared.close_request)
        return;
    if (shared.open_request) {
        VpcMode mode = shared.mode;
        hold.unlock();
        bool ok = open_window(mode);
        hold.lock();
        shared.open_ok = ok;
        if (ok) {
            shared.x = mode.width / 2;
            shared.y = mode.height / 2;
        }
    } else if (main_state.window) {
        SDL_DestroyWindow(main_state.window);
        main_state.window = nullptr;
    }
    shared.open_request = shared.close_request = false;
    shared.request_done = true;
    shared.request_cv.notify_all();
}

// Presenting: video memory through the DAC into the window, the title and
// the desktop's cursor; main thread only.

// Scales the shadow frame into the placed rectangle; rows that come from the
// same frame row are copied from the one above.
void draw_picture(SDL_Surface* surface, const Uint32 colour[256])
{
    const Placement& p = main_state.place;
    int bpp = surface->format->BytesPerPixel;
    int x_end = std::min(p.width, surface->w - p.x), y_end = std::min(p.height, surface->h - p.y);
    if (p.x < 0 || p.y < 0 || x_end <= 0)
        return;
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
    auto row_at = [&](int y) {
        return pixels + size_t(p.y + y) * size_t(surface->pitch) + size_t(p.x) * size_t(bpp);
    };
    int previous = -1;
    for (int y = 0; y < y_end; y++) {
        int sy = vpc_place_source(y, p.height, main_state.shown.height);
        uint8_t* row = row_at(y);
        if (sy == previous) {
            std::memcpy(row, row_at(y - 1), size_t(x_end) * size_t(bpp));
            continue;
        }
        previous = sy;
        const uint8_t* src = main_state.shadow.data() + size_t(sy) * size_t(main_state.shown.width);
        for (int x = 0; x < x_end; x++)
            std::memcpy(row + size_t(x) * size_t(bpp), &colour[src[main_state.column[size_t(x)]]],
                        size_t(bpp));
    }
}

// Shows the frame through the DAC, only when either has changed. A quiet
// screen (no change, no mouse for half a second) is compared at 10 Hz only.
void present()
{
    if (!main_state.window)
        return;
    Uint32 now = SDL_GetTicks();
    if (!main_state.force_present && now - main_state.last_activity > 500 &&
        now - main_state.last_check < 100)
        return;
    main_state.last_check = now;
    size_t pixels = main_state.shadow.size();
    const uint8_t* memory = vpc_display_memory();
    uint32_t generation = vpc_dac_generation();
    if (!main_state.force_present && generation == main_state.shown_generation &&
        std::memcmp(memory, main_state.shadow.data(), pixels) == 0)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(main_state.window);
    if (!surface)
        return;
    bool whole = main_state.force_present;
    main_state.force_present = false;
    main_state.last_activity = now;
    main_state.shown_generation = generation;
    std::memcpy(main_state.shadow.data(), memory, pixels);
    uint8_t dac[vga_dac_bytes];
    vpc_dac_snapshot(dac);
    Uint32 colour[256];
    for (int i = 0; i < 256; i++)
        colour[i] = SDL_MapRGB(surface->format, vpc_dac_widen(dac[i * 3]),
                               vpc_dac_widen(dac[i * 3 + 1]), vpc_dac_widen(dac[i * 3 + 2]));
    if (whole)
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (SDL_LockSurface(surface) != 0)
        return;
    draw_picture(surface, colour);
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(main_state.window);
}

// The program's title and the desktop's cursor while the program renders.
void update_front_panel()
{
    if (!main_state.window)
        return;
    if (vpc_title_generation() != main_state.title_generation)
        SDL_SetWindowTitle(main_state.window, window_title(main_state.shown).c_str());
    if (vpc_clipboard_generation() != main_state.clipboard_generation) {
        main_state.clipboard_generation = vpc_clipboard_generation();
        if (SDL_SetClipboardText(vpc_clipboard_text().c_str()) != 0)
            std::fprintf(stderr, "vpc: cannot put the place on the clipboard: %s\n", SDL_GetError());
    }
    Uint32 now = SDL_GetTicks();
    uint32_t polls = vpc_session_polls();
    if (polls != main_state.polls_seen) {
        main_state.polls_seen = polls;
        main_state.last_poll = now;
    }
    bool busy = now - main_state.last_poll > busy_after_ms;
    if (busy != main_state.cursor_shown) {
        main_state.cursor_shown = busy;
        SDL_ShowCursor(busy ? SDL_ENABLE : SDL_DISABLE);
    }
}

// Input: SDL's events to the mouse driver and the keyboard.

// Window pixels back to the screen's; outside the picture they stick to its edge.
void mouse_at(int x, int y)
{
    vpc_place_click(main_state.place, main_state.shown.width, main_state.shown.height, x, y,
                    &shared.x, &shared.y);
}

// After a move or a resize under a pointer at rest: where the pointer is
// now, once a batch of events.
void check_pointer()
{
    if (!main_state.pointer_check || !main_state.window)
        return;
    main_state.pointer_check = false;
    int x, y, width, height;
    SDL_GetWindowSize(main_state.window, &width, &height);
    if (!vpc_desktop_pointer(main_state.window, &x, &y) || x < 0 || y < 0 || x >= width || y >= height)
        return;
    std::lock_guard<std::mutex> hold(shared.lock);
    int old_x = shared.x, old_y = shared.y;
    mouse_at(x, y);
    if (shared.x == old_x && shared.y == old_y)
        return;
    shared.changed = true;
    shared.changed_cv.notify_all();
}

void toggle_full_screen()
{
    bool full = SDL_GetWindowFlags(main_state.window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(main_state.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    relayout();
}

bool full_screen_key(const SDL_KeyboardEvent& k)
{
    return k.keysym.sym == SDLK_F11 ||
           ((k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER) && (k.keysym.mod & KMOD_ALT));
}

int button_bit(Uint8 button)
{
    return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_RIGHT ? 2 : 0;
}

// The keys the programs read, as the keyboard BIOS gives them; 0 for others.
// "=" is the unshifted "+" of most layouts, so it types + too.
uint16_t bios_key_of(const SDL_KeyboardEvent& k)
{
    switch (k.keysym.sym) {
    case SDLK_BACKSPACE:
        return (k.keysym.mod & KMOD_SHIFT) ? bios_key_shift_backspace : bios_key_backspace;
    case SDLK_HOME: return bios_key_home;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: return bios_key_plus;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return bios_key_minus;
    case SDLK_p: return bios_key_place;
    case SDLK_c: return bios_key_colours;
    case SDLK_r: return bios_key_cycle;
    case SDLK_a: return bios_key_auto;
    case SDLK_d: return bios_key_density;
    case SDLK_o: return bios_key_offset;
    case SDLK_LEFT: return bios_key_left;
    case SDLK_RIGHT: return bios_key_right;
    case SDLK_UP: return bios_key_up;
    case SDLK_DOWN: return bios_key_down;
    default: return 0;
    }
}

// The mouse's back and forward buttons stand for Backspace and Shift+Backspace:
// a DOS mouse driver has no such buttons, so they type the keys.
uint16_t bios_key_of(const SDL_MouseButtonEvent& b)
{
    return b.button == SDL_BUTTON_X1   ? bios_key_backspace
           : b.button == SDL_BUTTON_X2 ? bios_key_shift_backspace
                                       : 0;
}

// Typed into the keyboard's buffer; a program waiting for a click looks at once.
void type_key(uint16_t key)
{
    if (!key)
        return;
    vpc_keyboard_type(key);
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.changed = true;
    shared.changed_cv.notify_all();
}

void handle(const SDL_Event& e)
{
    if (e.type == SDL_QUIT)
        vpc_host_end(0, nullptr);
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
        vpc_host_end(0, nullptr);
    // The program's thread saves the screen at its next poll, when no render
    // draws into it; a waiting poll is woken for it.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12 && main_state.window && !e.key.repeat) {
        if (!vpc_session_want_screen())
            std::fprintf(stderr,
                         "vpc: F12 during a render: the screen is saved when the render is finished\n");
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.changed = true;
        shared.changed_cv.notify_all();
    }
    if (e.type == SDL_KEYDOWN && main_state.window && !e.key.repeat && full_screen_key(e.key))
        toggle_full_screen();
    // One press, one key: a held key does not repeat into the buffer, so a
    // slow render cannot fill it.
    if (e.type == SDL_KEYDOWN && main_state.window && !e.key.repeat)
        type_key(bios_key_of(e.key));
    if (e.type == SDL_MOUSEBUTTONDOWN && main_state.window)
        type_key(bios_key_of(e.button));
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
        main_state.force_present = true;
    if (!main_state.window)
        return;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        relayout();
    if (e.type == SDL_WINDOWEVENT)
        main_state.pointer_check = true;
    if (e.type == SDL_MOUSEWHEEL && e.wheel.y != 0) {
        int x = 0, y = 0;
        if (!vpc_desktop_pointer(main_state.window, &x, &y))
            SDL_GetMouseState(&x, &y);
        int up = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        std::lock_guard<std::mutex> hold(shared.lock);
        mouse_at(x, y);
        for (int k = 0; k < std::abs(up); k++)
            vpc_buttons_wheel(&shared.buttons, up > 0 ? -1 : 1, shared.x, shared.y);
        vpc_render_watch_press();
        shared.changed = true;
        shared.changed_cv.notify_all();
        return;
    }
    if (vpc_x_button_place(e, &main_state.x_button_x, &main_state.x_button_y)) {
        main_state.x_button = true;
        return;
    }
    bool button = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
    int bx = button ? e.button.x : e.motion.x, by = button ? e.button.y : e.motion.y;
    // A button counts where it went down, though the events may be read
    // much later (the program thread was rendering); a move where it is now.
    if (button && main_state.x_button) {
        bx = main_state.x_button_x;
        by = main_state.x_button_y;
    } else if (button || e.type == SDL_MOUSEMOTION) {
        vpc_desktop_pointer(main_state.window, &bx, &by);
    }
    if (button)
        main_state.x_button = false;
    std::lock_guard<std::mutex> hold(shared.lock);
    if (e.type == SDL_MOUSEMOTION) {
        mouse_at(bx, by);
    } else if (e.type == SDL_MOUSEBUTTONDOWN) {
        mouse_at(bx, by);
        vpc_buttons_press(&shared.buttons, button_bit(e.button.button), e.button.timestamp,
                          shared.x, shared.y, SDL_GetModState() & KMOD_SHIFT);
        if (button_bit(e.button.button))
            vpc_render_watch_press();
    } else if (e.type == SDL_MOUSEBUTTONUP) {
        mouse_at(bx, by);
        vpc_buttons_release(&shared.buttons, button_bit(e.button.button));
    } else {
        return;
    }
    shared.changed = true;
    main_state.last_activity = SDL_GetTicks();
    shared.changed_cv.notify_all();
}

// Start-up: SDL, the program's thread and the main thread's loop.

void* program_thread(void*) { dos_exit(program_main(shared.argc, shared.argv)); }

bool has_display_setting(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

bool start_sdl()
{
    if (!has_display_setting("DISPLAY") && !has_display_setting("WAYLAND_DISPLAY")) {
        main_state.sdl_error = "DISPLAY is not set";
        return false;
    }
    // Without this hint SDL 2.26 draws the window through software OpenGL,
    // at about ten times the CPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL drops a click that lands within 10 ms of the window gaining focus;
    // the mouse driver must never lose one.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        main_state.sdl_error = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) {
        main_state.sdl_error = std::string("SDL found no display, only its \"") +
                               (driver ? driver : "?") + "\" video driver";
        SDL_Quit();
        return false;
    }
    if (!std::strcmp(driver, "x11")) {
        vpc_xlib_watch();
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    main_state.sdl_ok = true;
    return true;
}

} // namespace

bool vpc_window_available(std::string* why)
{
    if (!start_sdl()) {
        *why = "no display (" + main_state.sdl_error + ")";
        return false;
    }
    return true;
}

void vpc_window_run(int argc, char** argv, int scale, const std::string& program)
{
    if (!main_state.sdl_ok)
        start_sdl(); // a failure shows at the mode set, which then fails
    shared.argc = argc;
    shared.argv = argv;
    main_state.scale_setting = scale;
    main_state.program = program;
    shared.wake_event = main_state.sdl_ok ? SDL_RegisterEvents(1) : 0;
    if (shared.wake_event == Uint32(-1))
        shared.wake_event = 0;
    vpc_set_backend(&window_backend);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Eight times a headless main thread's usual 8 MiB, which the tile
    // recursion is known to fit: only address space, and a margin for it.
    pthread_attr_setstacksize(&attr, size_t(64) << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attr, program_thread, nullptr) != 0) {
        vpc_host_end(4, "vpc: cannot start the program thread");
    }
    for (;;) {
        SDL_Event e;
        if (main_state.sdl_ok && SDL_WaitEventTimeout(&e, 16)) {
            do
                handle(e);
            while (SDL_PollEvent(&e));
        } else if (!main_state.sdl_ok) {
            SDL_Delay(16);
        }
        check_pointer();
        serve_requests();
        update_front_panel();
        present();
    }
}
