// The SDL window: this (main) thread owns SDL, shows video memory through the
// DAC while the program runs on a thread of its own, and feeds the mouse.
#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/vpc_host.h"
#include "platform/vpc_internal.h"
#include "platform/vpc_window.h"
#include "platform/vpc_xlib.h"

namespace {

struct WindowState {
    std::mutex lock;
    std::condition_variable changed_cv;
    std::condition_variable request_cv;

    // Requests from the program thread, answered by the main thread.
    bool open_request = false, close_request = false, request_done = false, open_ok = false;
    VpcMode mode{};

    // The live mouse, in screen pixels.
    int x = 0, y = 0, buttons = 0, latched = 0;
    bool changed = false;

    // Main thread only.
    bool sdl_ok = false;
    std::string sdl_error;
    SDL_Window* window = nullptr;
    int scale_setting = 0, scale = 1;
    VpcMode shown{};
    std::vector<uint8_t> shadow;
    uint32_t shown_generation = 0;
    bool force_present = false;
    Uint32 last_activity = 0, last_check = 0;   // SDL ticks
    std::string program;
    int argc = 0;
    char** argv = nullptr;
    Uint32 wake_event = 0;
};

WindowState w;

void wake_main_thread()
{
    if (!w.wake_event)
        return;   // no SDL: the main thread looks every few ms anyway
    SDL_Event e{};
    e.type = w.wake_event;
    SDL_PushEvent(&e);
}

// Program thread: ask the main thread and wait for its answer.
bool request(bool open, const VpcMode* mode)
{
    std::unique_lock<std::mutex> hold(w.lock);
    if (open) {
        w.open_request = true;
        w.mode = *mode;
    } else {
        w.close_request = true;
    }
    w.request_done = false;
    hold.unlock();
    wake_main_thread();
    hold.lock();
    w.request_cv.wait(hold, [] { return w.request_done; });
    return w.open_ok;
}

bool backend_open(const VpcMode& mode) { return request(true, &mode); }
void backend_close() { request(false, nullptr); }

// A poll that finds nothing new waits a little, so that a program waiting
// for a click does not keep a core busy.
void backend_mouse(uint16_t* buttons, int* x, int* y)
{
    std::unique_lock<std::mutex> hold(w.lock);
    if (!w.changed)
        w.changed_cv.wait_for(hold, std::chrono::milliseconds(10), [] { return w.changed; });
    w.changed = false;
    *buttons = uint16_t(w.buttons | w.latched);
    w.latched = 0;    // a press is reported once even if released already
    *x = w.x;
    *y = w.y;
}

const VpcBackend window_backend = {backend_open, backend_close, backend_mouse};

int fitting_scale(const VpcMode& mode)
{
    if (w.scale_setting)
        return w.scale_setting;
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0)
        return 1;
    int s = std::min(r.w / mode.width, r.h / mode.height);
    return s < 1 ? 1 : s;
}

bool open_window(const VpcMode& mode)
{
    if (!w.sdl_ok) {
        std::fprintf(stderr, "vpc: cannot open a window: %s\n", w.sdl_error.c_str());
        return false;
    }
    if (w.window) {
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
    }
    w.scale = fitting_scale(mode);
    char title[256];
    std::snprintf(title, sizeof title, "%s - VESA mode %Xh, %d x %d", w.program.c_str(),
                  mode.number, mode.width, mode.height);
    w.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                mode.width * w.scale, mode.height * w.scale, SDL_WINDOW_SHOWN);
    if (!w.window) {
        std::fprintf(stderr, "vpc: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    w.shown = mode;
    w.shadow.assign(size_t(mode.width) * size_t(mode.height), 0);
    w.force_present = true;
    return true;
}

void serve_requests()
{
    std::unique_lock<std::mutex> hold(w.lock);
    if (!w.open_request && !w.close_request)
        return;
    if (w.open_request) {
        VpcMode mode = w.mode;
        hold.unlock();
        bool ok = open_window(mode);
        hold.lock();
        w.open_ok = ok;
        if (ok) {
            w.x = mode.width / 2;
            w.y = mode.height / 2;
        }
    } else if (w.window) {
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
    }
    w.open_request = w.close_request = false;
    w.request_done = true;
    w.request_cv.notify_all();
}

// Shows the frame through the DAC, only when either has changed. A quiet
// screen (no change, no mouse for half a second) is compared at 10 Hz only.
void present()
{
    if (!w.window)
        return;
    Uint32 now = SDL_GetTicks();
    if (!w.force_present && now - w.last_activity > 500 && now - w.last_check < 100)
        return;
    w.last_check = now;
    size_t pixels = w.shadow.size();
    const uint8_t* memory = vpc_display_memory();
    uint32_t generation = vpc_dac_generation();
    if (!w.force_present && generation == w.shown_generation &&
        std::memcmp(memory, w.shadow.data(), pixels) == 0)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (!surface)
        return;
    w.force_present = false;
    w.last_activity = now;
    w.shown_generation = generation;
    std::memcpy(w.shadow.data(), memory, pixels);
    uint8_t dac[768];
    vpc_dac_snapshot(dac);
    Uint32 colour[256];
    for (int i = 0; i < 256; i++) {
        auto widen = [](uint8_t v) { return Uint8((v << 2) | (v >> 4)); };
        colour[i] = SDL_MapRGB(surface->format, widen(dac[i * 3]), widen(dac[i * 3 + 1]),
                               widen(dac[i * 3 + 2]));
    }
    if (SDL_LockSurface(surface) != 0)
        return;
    int width = w.shown.width, height = w.shown.height, s = w.scale;
    int bpp = surface->format->BytesPerPixel;
    for (int y = 0; y < height * s && y < surface->h; y++) {
        const uint8_t* src = w.shadow.data() + size_t(y / s) * size_t(width);
        uint8_t* row = static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (int x = 0; x < width * s && x < surface->w; x++)
            std::memcpy(row + size_t(x) * size_t(bpp), &colour[src[x / s]], size_t(bpp));
    }
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(w.window);
}

void mouse_at(int x, int y)
{
    int px = x / w.scale, py = y / w.scale;
    w.x = px < 0 ? 0 : px >= w.shown.width ? w.shown.width - 1 : px;
    w.y = py < 0 ? 0 : py >= w.shown.height ? w.shown.height - 1 : py;
}

int button_bit(Uint8 button)
{
    return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_RIGHT ? 2 : 0;
}

void handle(const SDL_Event& e)
{
    if (e.type == SDL_QUIT)
        vpc_host_end(0, nullptr);
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
        vpc_host_end(0, nullptr);
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12 && w.window && !e.key.repeat) {
        std::string path;
        if (vpc_save_screen(w.shown.width, w.shown.height, &path))
            std::fprintf(stderr, "vpc: screen %s\n", path.c_str());
        else
            std::fprintf(stderr, "vpc: cannot save the screen: %s\n", path.c_str());
    }
    if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                      e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        w.force_present = true;
    if (!w.window)
        return;
    std::lock_guard<std::mutex> hold(w.lock);
    if (e.type == SDL_MOUSEMOTION) {
        mouse_at(e.motion.x, e.motion.y);
    } else if (e.type == SDL_MOUSEBUTTONDOWN) {
        mouse_at(e.button.x, e.button.y);
        w.buttons |= button_bit(e.button.button);
        w.latched |= button_bit(e.button.button);
    } else if (e.type == SDL_MOUSEBUTTONUP) {
        mouse_at(e.button.x, e.button.y);
        w.buttons &= ~button_bit(e.button.button);
    } else {
        return;
    }
    w.changed = true;
    w.last_activity = SDL_GetTicks();
    w.changed_cv.notify_all();
}

void* program_thread(void*)
{
    dos_exit(program_main(w.argc, w.argv));
}

bool has_display_setting(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

bool start_sdl()
{
    if (!has_display_setting("DISPLAY") && !has_display_setting("WAYLAND_DISPLAY")) {
        w.sdl_error = "DISPLAY is not set";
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
        w.sdl_error = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) {
        w.sdl_error = std::string("SDL found no display, only its \"") + (driver ? driver : "?") +
                      "\" video driver";
        SDL_Quit();
        return false;
    }
    if (!std::strcmp(driver, "x11"))
        vpc_xlib_watch();
    w.sdl_ok = true;
    return true;
}

} // namespace

bool vpc_window_available(std::string* why)
{
    if (!start_sdl()) {
        *why = "no display (" + w.sdl_error + ")";
        return false;
    }
    return true;
}

void vpc_window_run(int argc, char** argv, int scale, const std::string& program)
{
    if (!w.sdl_ok)
        start_sdl();   // a failure shows at the mode set, which then fails
    w.argc = argc;
    w.argv = argv;
    w.scale_setting = scale;
    w.program = program;
    w.wake_event = w.sdl_ok ? SDL_RegisterEvents(1) : 0;
    if (w.wake_event == Uint32(-1))
        w.wake_event = 0;
    vpc_set_backend(&window_backend);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t(64) << 20);   // deep recursion stays safe
    pthread_t thread;
    if (pthread_create(&thread, &attr, program_thread, nullptr) != 0) {
        vpc_host_end(4, "vpc: cannot start the program thread");
    }
    for (;;) {
        SDL_Event e;
        if (w.sdl_ok && SDL_WaitEventTimeout(&e, 16)) {
            do
                handle(e);
            while (SDL_PollEvent(&e));
        } else if (!w.sdl_ok) {
            SDL_Delay(16);
        }
        serve_requests();
        present();
    }
}
