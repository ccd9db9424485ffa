// The watch over a render that a person may stop: a flag that the live
// input raises from the window's thread and the renderers read on theirs.
#include <atomic>
#include <chrono>

#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_machine.h"
#include "platform/machine/vpc_state.h"

namespace {

std::atomic<bool> watching{false}, asked{false};
std::atomic<int64_t> watch_start_ms{0};

int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void vpc_render_watch(bool on)
{
    asked.store(false, std::memory_order_relaxed);
    watch_start_ms.store(now_ms(), std::memory_order_relaxed);
    // A replay stops the render that the session stopped, as it starts; a
    // stop after a run of presses is the last press's.
    if (on && vpc.script_next < vpc.script.size() && vpc.script[vpc.script_next].stop &&
        !vpc_keyboard_scripted_waiting()) {
        vpc.script_next++;
        asked.store(true, std::memory_order_relaxed);
    }
    watching.store(on, std::memory_order_release);
}

bool vpc_render_stop() { return asked.load(std::memory_order_relaxed); }

void vpc_render_stopped()
{
    // The screen holds a picture half drawn: no frame is made of it.
    vpc.clock_read = false;
    if (vpc.observer && vpc.observer->stopped)
        vpc.observer->stopped();
}

void vpc_render_watch_key(uint16_t key)
{
    if (key == bios_key_backspace && watching.load(std::memory_order_acquire))
        asked.store(true, std::memory_order_relaxed);
}

void vpc_render_watch_press()
{
    if (watching.load(std::memory_order_acquire) &&
        now_ms() - watch_start_ms.load(std::memory_order_relaxed) > vpc_stop_after_ms)
        asked.store(true, std::memory_order_relaxed);
}
