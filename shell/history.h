#pragma once
// The Views a person has been to, for Back, Forward and Home: each entry is
// the window exactly as it was shown, deep or on doubles, so going back is a
// lookup, not an inverse zoom. The room is fixed, so that the render cycle allocates nothing; past
// it the oldest entries go, but Home stays.
#include "view/deep_view.h"

constexpr int history_capacity = 4096;

// Forgets everything: `home` is the one entry, and the current one.
void history_start(const ViewState& home);
// `next` becomes the current entry, after the current one; the entries
// that Forward would have reached are dropped.
void history_go(const ViewState& next);
// The entry before (after) the current one becomes current and is stored
// in *to; false, with *to untouched, when there is none.
bool history_back(ViewState* to);
bool history_forward(ViewState* to);
const ViewState& history_home();
