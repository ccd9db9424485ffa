// The mouse-script parser on arbitrary bytes. An accepted script must print
// back to a script that parses to the same events; a refused one must name
// the file and a line that exists. Read in two pieces, cut where the first
// byte says, it must give the same answer as whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_script.h"

namespace {

const char* button_word(uint16_t buttons)
{
    switch (buttons) {
    case 0: return "move";
    case 1: return "left";
    case 2: return "right";
    case 3: return "both";
    }
    std::abort(); // no other button state can come out of a script
}

bool same(const std::vector<VpcMouseEvent>& a, const std::vector<VpcMouseEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].buttons != b[i].buttons || a[i].x != b[i].x || a[i].y != b[i].y || a[i].key != b[i].key)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<VpcMouseEvent> events;
    std::string error;
    bool accepted = vpc_parse_mouse_script(text, size, "s", &events, &error);

    size_t cut = size ? data[0] % (size + 1) : 0;
    std::vector<VpcMouseEvent> pieces;
    std::string piece_error;
    VpcScriptStream stream = vpc_script_stream("s", &pieces, &piece_error);
    bool piece_accepted = vpc_script_feed(&stream, text, cut) &&
                          vpc_script_feed(&stream, text + cut, size - cut) &&
                          vpc_script_finish(&stream);
    if (piece_accepted != accepted || piece_error != error || !same(pieces, events))
        std::abort();

    if (!accepted) {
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
    for (const VpcMouseEvent& e : events) {
        if (e.key) {
            const char* name = vpc_key_name(e.key);
            if (!name)
                std::abort(); // a script types only the keys it can name
            again += std::string("key ") + name + "\n";
            continue;
        }
        again += std::string(button_word(e.buttons)) + " " + std::to_string(e.x) + " " +
                 std::to_string(e.y) + "\n";
    }
    std::vector<VpcMouseEvent> reparsed;
    if (!vpc_parse_mouse_script(again.data(), again.size(), "again", &reparsed, &error) ||
        !same(reparsed, events))
        std::abort();
    return 0;
}
