#pragma once
// The scripted mouse: one event a line, "left X Y", "right X Y", "both X Y"
// (a poll with those buttons down at pixel X, Y) or "move X Y" (no button);
// "#" starts a comment and blank lines are skipped.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/vpc_machine.h"

// Parses any bytes. On failure returns false with *error set to
// "FILE:LINE: what is wrong"; *events then holds the lines before it.
bool vpc_parse_mouse_script(const char* text, size_t size, const char* file_name,
                            std::vector<VpcMouseEvent>* events, std::string* error);
