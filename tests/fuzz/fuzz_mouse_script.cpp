// The mouse-script parser on arbitrary bytes. An accepted script must print
// back to a script that parses to the same events; a refused one must name
// the file and a line that exists.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vpc_script.h"

namespace {

const char* button_word(uint16_t buttons)
{
    switch (buttons) {
    case 0: return "move";
    case 1: return "left";
    case 2: return "right";
    case 3: return "both";
    }
    std::abort();   // no other button state can come out of a script
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<VpcMouseEvent> events;
    std::string error;
    if (!vpc_parse_mouse_script(text, size, "s", &events, &error)) {
        size_t lines = 1;
        for (size_t i = 0; i < size; i++)
            lines += data[i] == '\n';
        if (error.rfind("s:", 0) != 0)
            std::abort();
        size_t line = std::strtoul(error.c_str() + 2, nullptr, 10);
        if (line < 1 || line > lines || events.size() >= line)
            std::abort();
        return 0;
    }
    std::string again;
    for (const VpcMouseEvent& e : events)
        again += std::string(button_word(e.buttons)) + " " + std::to_string(e.x) + " " +
                 std::to_string(e.y) + "\n";
    std::vector<VpcMouseEvent> reparsed;
    if (!vpc_parse_mouse_script(again.data(), again.size(), "again", &reparsed, &error) ||
        reparsed.size() != events.size())
        std::abort();
    for (size_t i = 0; i < events.size(); i++)
        if (reparsed[i].buttons != events[i].buttons || reparsed[i].x != events[i].x ||
            reparsed[i].y != events[i].y)
            std::abort();
    return 0;
}
