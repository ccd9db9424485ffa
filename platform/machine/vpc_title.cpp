// INT 2Fh AX = 168Eh: the program names its window, as a DOS box does.
#include "platform/machine/vpc_title.h"

#include <mutex>

#include "platform/machine/vpc_state.h"

namespace {

struct Title {
    std::mutex lock;
    // Fixed, so that setting a title in every turn allocates nothing.
    char text[vpc_title_limit + 1] = {};
    uint32_t generation = 0;
};

Title title;

struct Clipboard {
    std::mutex lock;
    std::string text;
    uint32_t generation = 0;
};

Clipboard clipboard;

} // namespace

void vpc_title_reset()
{
    std::lock_guard<std::mutex> hold(title.lock);
    title.text[0] = '\0';
    title.generation++;
}

void vpc_int2f(RealModeRegs* r)
{
    if ((r->eax & 0xFFFF) != 0x168E || (r->edx & 0xFFFF) != 0)
        return;
    uint32_t at = uint32_t(r->es) * 16 + (r->edi & 0xFFFF);
    std::lock_guard<std::mutex> hold(title.lock);
    size_t n = 0;
    // Only conventional memory holds a title; past its end the text stops.
    while (n < vpc_title_limit && at + n < vpc_conventional_size && vpc.base[at + n] != 0) {
        title.text[n] = char(vpc.base[at + n]);
        n++;
    }
    title.text[n] = '\0';
    title.generation++;
    r->eax = (r->eax & 0xFFFF0000u) | 1u;
}

std::string vpc_title()
{
    std::lock_guard<std::mutex> hold(title.lock);
    return title.text;
}

uint32_t vpc_title_generation()
{
    std::lock_guard<std::mutex> hold(title.lock);
    return title.generation;
}

void vpc_clipboard_set(const std::string& text)
{
    std::lock_guard<std::mutex> hold(clipboard.lock);
    clipboard.text = text;
    clipboard.generation++;
}

std::string vpc_clipboard_text()
{
    std::lock_guard<std::mutex> hold(clipboard.lock);
    return clipboard.text;
}

uint32_t vpc_clipboard_generation()
{
    std::lock_guard<std::mutex> hold(clipboard.lock);
    return clipboard.generation;
}
