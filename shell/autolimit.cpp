// The limit that follows depth: its key, its measure and its rule.
#include "shell/autolimit.h"

#include <algorithm>
#include <string>

#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "view/deep_view.h"

namespace {

bool on = false;
struct Rule {
    int tries = 0;          // renders again in this turn so far
    long black_before = 0;  // the measure's black before the last doubling
    double stuck_share = 0; // the share at which doubling last did not pay
};
Rule rule, turn_start;
int& tries = rule.tries;
long& black_before = rule.black_before;
double& stuck_share = rule.stuck_share;
int start_limit = 0;
int turn_limit = 0;

// The limit each depth's last picture settled on, 0 for none, from depth
// -lowest_depth to the deepest zoom's: a window's pixel step is at least
// 2^deep_min_step_exponent, so its width (640 steps or more) lies fewer
// binary orders than that below either program's default width (at most
// 4). Depths past either end share the end's entry.
constexpr int lowest_depth = 64;
constexpr int depths = lowest_depth + int(-deep_min_step_exponent) + 1;
int settled[depths];
// The slots written since the table was last cleared, so that neither the
// clearing nor the search below walks the whole table.
int low_written = depths, high_written = -1;
int last_depth = 0;

int slot(int depth)
{
    const long k = long(depth) + lowest_depth;
    return k < 0 ? 0 : k >= depths ? depths - 1 : int(k);
}

void note_limit()
{
    // A replay works the limit out again; a reader of the record cannot.
    vpc_record_note((std::string(autolimit_note + 2) + std::to_string(max_iter)).c_str());
}

} // namespace

bool autolimit_key(uint16_t key)
{
    if (key != bios_key_auto)
        return false;
    on = !on;
    tries = 0;
    stuck_share = 0;
    if (low_written <= high_written)
        std::fill(settled + low_written, settled + high_written + 1, 0);
    low_written = depths;
    high_written = -1;
    return true;
}

bool autolimit_on() { return on; }

void autolimit_start(int limit) { start_limit = limit; }

void autolimit_follow(int depth)
{
    const bool out = depth < last_depth;
    last_depth = depth;
    if (!on || !out)
        return;
    int k = std::min(slot(depth), high_written);
    while (k >= low_written && settled[k] == 0)
        k--;
    const int remembered = k >= low_written ? settled[k] : 0;
    const int limit = remembered > start_limit ? remembered : start_limit;
    if (limit >= max_iter)
        return;
    max_iter = limit;
    stuck_share = 0;
    note_limit();
}

void autolimit_turn_begin()
{
    turn_start = rule;
    turn_limit = max_iter;
}

void autolimit_turn_stopped()
{
    rule = turn_start;
    if (max_iter == turn_limit)
        return;
    max_iter = turn_limit;
    note_limit();
}

void autolimit_settled(int depth)
{
    last_depth = depth;
    if (!on)
        return;
    const int k = slot(depth);
    settled[k] = max_iter;
    low_written = std::min(low_written, k);
    high_written = std::max(high_written, k);
}

AutolimitEdge autolimit_measure()
{
    AutolimitEdge e;
    const int w = screen.width, h = screen.height;
    // The counts' plane, not the entries: an escape may take entry 0.
    const uint8_t* escaped = shade.escaped;
    if (!escaped)
        return e;
    auto out = [&](int x, int y) { return escaped[screen.row_offset[y] + x] != 0; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool touches = (x > 0 && out(x - 1, y)) || (x + 1 < w && out(x + 1, y)) ||
                                 (y > 0 && out(x, y - 1)) || (y + 1 < h && out(x, y + 1));
            if (!touches)
                continue;
            e.touching++;
            e.black += !out(x, y);
        }
    // A picture without an escape is black throughout: all of it counts.
    if (e.touching == 0)
        e.touching = e.black = long(w) * h;
    return e;
}

bool autolimit_render_again()
{
    if (!on)
        return false;
    const AutolimitEdge e = autolimit_measure();
    const double share = e.touching > 0 ? double(e.black) / double(e.touching) : 0;
    if (tries > 0 && double(black_before - e.black) < autolimit_gain * double(black_before)) {
        // Doubling did not pay: this black is the set's. Not again until
        // the share grows well past it, or falls back below the rule's.
        stuck_share = share;
        tries = 0;
        return false;
    }
    if (share <= autolimit_share)
        stuck_share = 0;
    const bool short_cut = share > autolimit_share && share > autolimit_stuck_growth * stuck_share;
    if (!short_cut || tries == autolimit_tries || max_iter > autolimit_cap / 2) {
        tries = 0;
        return false;
    }
    tries++;
    black_before = e.black;
    max_iter *= 2;
    note_limit();
    return true;
}
