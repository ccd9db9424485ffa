#pragma once
// The window as it was when a test began, put back when the test ends, also
// when an ASSERT ends it early: one test's deep view never reaches the next.
#include "view/deep_view.h"

struct ViewKept {
    ViewState saved = view_state;
    ~ViewKept() { view_state = saved; }
};
