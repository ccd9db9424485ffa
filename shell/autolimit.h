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
//
// The limit comes down as the picture goes out: each depth remembers the
// limit its last picture settled on, and a picture shallower than the one
// before (a click or notch out, Back, Home) opens at the limit remembered
// for its depth, or for the nearest shallower depth remembered, never below
// the start's limit and never above the limit now.
#include <cstdint>

constexpr double autolimit_share = 0.02;
constexpr int autolimit_cap = 1 << 20;
constexpr int autolimit_tries = 4;
constexpr double autolimit_gain = 0.1;
constexpr double autolimit_stuck_growth = 1.5;

// Each doubling and each coming down is noted in the session's record as
// this and the limit, a comment line that a replay skips (it works the
// limit out again itself) and viewof reads.
constexpr const char* autolimit_note = "# limit ";

// The key: true when `key` is it (and it asks for a render).
bool autolimit_key(uint16_t key);
bool autolimit_on();
// The start's limit, below which the limit never comes down.
void autolimit_start(int limit);
// The render cycle asks before a turn's first render, with the depth of the
// window to be drawn (where_depth()): the limit may come down for it.
void autolimit_follow(int depth);
// And after the turn's last render: the limit its picture settled on.
void autolimit_settled(int depth);
// A turn stopped before its picture was finished leaves the limit and the
// rule as they were when it began (and notes the limit when a doubling of
// the turn is undone), as a replay, which stops it as it begins, finds them.
void autolimit_turn_begin();
void autolimit_turn_stopped();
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
