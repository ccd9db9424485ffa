#pragma once
// A limit that can follow depth. Off at start, so that every picture is
// today's; the key turns it on and off, and the title says "auto" beside
// the limit. The rule, after each render: of the pixels that touch an
// escaping pixel (a 4-neighbour whose count is not 0), count those that
// reached the limit (count 0); a picture without an escaping pixel counts
// whole, all black. It reads the counts' plane (display/shade.h), never the
// entries, which an escape's count may share with the inside. When more than autolimit_share of them did,
// the limit cut filaments short: it is doubled, never above autolimit_cap,
// and the same window is rendered again at once, up to autolimit_tries
// times a turn, for as long as each doubling still turns at least
// autolimit_gain of those black pixels into escapes. Around a piece of the
// set they stay black: then doubling stops, and starts again only when the
// share grows past autolimit_stuck_growth times the share it stopped at
// (or falls below autolimit_share first).
#include <cstdint>

constexpr double autolimit_share = 0.02;
constexpr int autolimit_cap = 1 << 20;
constexpr int autolimit_tries = 4;
constexpr double autolimit_gain = 0.1;
constexpr double autolimit_stuck_growth = 1.5;

// Each doubling is noted in the session's record as this and the limit, a
// comment line that a replay skips (it doubles again itself) and viewof reads.
constexpr const char* autolimit_note = "# limit ";

// The key: true when `key` is it (and it asks for a render).
bool autolimit_key(uint16_t key);
bool autolimit_on();
// The render cycle asks after each render: true when the limit was doubled
// and the window is to be rendered again now.
bool autolimit_render_again();

// The rule's measure of the picture on the screen; nothing (all zeros)
// without a plane of escapes.
struct AutolimitEdge {
    long touching = 0; // pixels with an escaping 4-neighbour (all, when none has)
    long black = 0;    // of those, count 0
};
AutolimitEdge autolimit_measure();
