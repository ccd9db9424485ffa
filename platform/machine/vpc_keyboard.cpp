// The keyboard BIOS (INT 16h) over a buffer of typed keys.
#include "platform/machine/vpc_keyboard.h"

#include <cstring>
#include <mutex>

#include "platform/machine/vpc_state.h"

namespace {

// Both lookups scan this table from the top, and the name list prints it in this order, so the
// last row is the one that follows "or".
const struct {
    const char* name;
    uint16_t key;
} names[] = {{"backspace", bios_key_backspace}, {"shift+backspace", bios_key_shift_backspace},
             {"home", bios_key_home},           {"plus", bios_key_plus},
             {"minus", bios_key_minus},         {"place", bios_key_place},
             {"colours", bios_key_colours},     {"cycle", bios_key_cycle},
             {"auto", bios_key_auto},           {"density", bios_key_density},
             {"offset", bios_key_offset},       {"left-arrow", bios_key_left},
             {"right-arrow", bios_key_right},   {"up-arrow", bios_key_up},
             {"down-arrow", bios_key_down}};

// An entry is a run of presses of one key, so that a key typed again and
// again while the program renders is never lost.
struct Entry {
    uint16_t key = 0;
    // At least 1 for an entry in the buffer: a run that falls to 0 is removed at once.
    uint16_t presses = 0;
    bool scripted = false;
};

struct Keyboard {
    std::mutex lock;
    // A ring: the waiting entries are the `count` slots from `first` on, modulo the size, oldest
    // first.
    Entry buffer[vpc_key_buffer_size] = {};
    int first = 0, count = 0;
    bool shift = false;
    uint32_t reads = 0;
};

Keyboard keyboard;

void set_low16(uint32_t* reg, uint32_t value) { *reg = (*reg & 0xFFFF0000u) | (value & 0xFFFFu); }

} // namespace

void vpc_keyboard_reset()
{
    std::lock_guard<std::mutex> hold(keyboard.lock);
    keyboard.first = keyboard.count = 0;
    keyboard.shift = false;
    keyboard.reads = 0;
}

void vpc_keyboard_type(uint16_t key, int presses, bool scripted)
{
    // Called before the lock is taken: the mutex is not recursive, so a call back into the
    // keyboard from under it would deadlock.
    vpc_render_watch_key(key);
    std::lock_guard<std::mutex> hold(keyboard.lock);
    for (; presses > 0; presses--) {
        // The newest entry; with first = 13 and count = 4 it is slot (13 + 4 - 1) % 15 = 1.
        Entry* last = keyboard.count
                          ? &keyboard.buffer[(keyboard.first + keyboard.count - 1) % vpc_key_buffer_size]
                          : nullptr;
        // Only the newest run may grow, which keeps the keys in typing order. Scripted and live
        // presses stay in separate runs so that the scripted ones can be dropped alone.
        if (last && last->key == key && last->scripted == scripted && last->presses < 0xFFFF) {
            last->presses++;
            continue;
        }
        // Tested after the merge, so a full buffer still takes repeats of its newest key;
        // otherwise the remaining presses are lost.
        if (keyboard.count == vpc_key_buffer_size)
            return;
        keyboard.buffer[(keyboard.first + keyboard.count++) % vpc_key_buffer_size] = {key, 1, scripted};
    }
}

bool vpc_keyboard_scripted_waiting()
{
    std::lock_guard<std::mutex> hold(keyboard.lock);
    for (int k = 0; k < keyboard.count; k++)
        if (keyboard.buffer[(keyboard.first + k) % vpc_key_buffer_size].scripted)
            return true;
    return false;
}

std::string vpc_keyboard_drop_scripted()
{
    std::lock_guard<std::mutex> hold(keyboard.lock);
    std::string names;
    int kept = 0;
    for (int k = 0; k < keyboard.count; k++) {
        const Entry e = keyboard.buffer[(keyboard.first + k) % vpc_key_buffer_size];
        if (!e.scripted) {
            // Closes the gaps in place: `kept` never passes `k`, so no entry is overwritten before
            // it has been read.
            keyboard.buffer[(keyboard.first + kept++) % vpc_key_buffer_size] = e;
            continue;
        }
        const char* name = vpc_key_name(e.key);
        names += names.empty() ? "key " : ", key ";
        names += name ? name : "?";
        if (e.presses > 1) {
            names += ' ';
            names += std::to_string(e.presses);
        }
    }
    keyboard.count = kept;
    return names;
}

uint32_t vpc_keyboard_reads()
{
    std::lock_guard<std::mutex> hold(keyboard.lock);
    return keyboard.reads;
}

void vpc_keyboard_set_shift(bool down)
{
    std::lock_guard<std::mutex> hold(keyboard.lock);
    keyboard.shift = down;
}

void vpc_int16(RealModeRegs* r)
{
    uint32_t function = (r->eax >> 8) & 0xFF;
    std::unique_lock<std::mutex> hold(keyboard.lock);
    if (function == 0x02) {
        // Only AL changes. This query returns before the read count, so asking for Shift does not
        // count as looking for a key.
        r->eax = (r->eax & 0xFFFFFF00u) | (keyboard.shift ? vpc_shift_flag : 0u);
        return;
    }
    if (function != 0x00 && function != 0x01 && function != 0xF0)
        return;
    keyboard.reads++;
    Entry* entry = keyboard.count ? &keyboard.buffer[keyboard.first] : nullptr;
    uint16_t key = entry ? entry->key : 0;
    if (function == 0x01) {
        // AH = 01h only peeks: the zero flag set means no key, AX is then left alone, and the
        // entry stays in the buffer.
        r->flags = uint16_t(entry ? r->flags & ~vpc_flag_zero : r->flags | vpc_flag_zero);
        if (entry)
            set_low16(&r->eax, key);
        return;
    }
    // An empty buffer does not block the caller: AX becomes 0, and for F0h CX does too.
    set_low16(&r->eax, key);
    if (function == 0xF0)
        set_low16(&r->ecx, entry ? entry->presses : 0);
    if (!entry)
        return;
    // With a run of 5 waiting, 00h takes one press and leaves 4, while F0h reports 5 in CX and
    // takes them all.
    int taken = function == 0xF0 ? entry->presses : 1;
    entry->presses = uint16_t(entry->presses - taken);
    if (entry->presses == 0) {
        keyboard.first = (keyboard.first + 1) % vpc_key_buffer_size;
        keyboard.count--;
    }
    // The observer runs without the lock, so it gets the copies `key` and `taken`; another thread
    // may already be changing the slot behind `entry`.
    hold.unlock();
    // What the program took is what a replay must type again.
    if (vpc.observer && vpc.observer->key)
        vpc.observer->key(key, taken);
}

const char* vpc_key_name(uint16_t key)
{
    for (const auto& n : names)
        if (n.key == key)
            return n.name;
    return nullptr;
}

uint16_t vpc_key_named(const char* word, size_t length)
{
    // The lengths are compared first, so `word` needs no terminator and a mere prefix of a name
    // does not match.
    for (const auto& n : names)
        if (std::strlen(n.name) == length && std::memcmp(n.name, word, length) == 0)
            return n.key;
    return 0;
}

const std::string& vpc_key_name_list()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::string list = [] {
        std::string s;
        size_t count = sizeof names / sizeof names[0];
        for (size_t i = 0; i < count; i++)
            s += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + names[i].name;
        return s;
    }();
    return list;
}
