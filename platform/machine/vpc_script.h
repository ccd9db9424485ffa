#pragma once
// The scripted mouse: one event a line, "left X Y", "right X Y", "both X Y"
// (a poll with those buttons down at pixel X, Y), "move X Y" (no button) or
// "key NAME" (a poll with no button, where it was, that types the key: see
// vpc_key_name), "wheel up|down X Y", and "stop" (not a poll: the render
// that the poll before started is stopped as it starts, as the session
// stopped it); "#" starts a comment and blank lines are skipped.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/machine/vpc_machine.h"

constexpr const char* vpc_script_stop = "stop";

// Parses any bytes. On failure returns false with *error set to
// "FILE:LINE: what is wrong"; *events then holds the lines before it.
bool vpc_parse_mouse_script(const char* text, size_t size, const char* file_name,
                            std::vector<VpcMouseEvent>* events, std::string* error);

// The same parser fed piece by piece as a file is read, so that a script
// need not be held whole; a line may be split anywhere between pieces.
struct VpcScriptStream {
    const char* file_name = nullptr;
    std::vector<VpcMouseEvent>* events = nullptr;
    std::string* error = nullptr;
    std::string line; // the unfinished line so far
    size_t number = 1;
    bool failed = false;
};
inline VpcScriptStream vpc_script_stream(const char* file_name, std::vector<VpcMouseEvent>* events,
                                         std::string* error)
{
    VpcScriptStream s;
    s.file_name = file_name;
    s.events = events;
    s.error = error;
    return s;
}
// Both return false at the first bad line, with *error set as above.
bool vpc_script_feed(VpcScriptStream* stream, const char* bytes, size_t size);
bool vpc_script_finish(VpcScriptStream* stream); // the last line may lack its newline
