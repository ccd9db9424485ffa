// The colours key and colour cycling, through the DAC's ports.
#include "shell/colours.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/palette.h"
#include "platform/vpc.h"
#include "shell/bios.h"
#include "shell/program.h"

namespace {

// The shipped maps' file names, from the build, apart by '|'; they are read
// from the machine's maps folder (the installed one, or the build's).
constexpr const char* shipped_maps = COLOUR_MAPS;
constexpr int most_maps = 64;

struct Colours {
    bool started = false;         // start and base hold palettes
    uint8_t start[vga_dac_bytes]; // the palette before the first colour key
    uint8_t base[vga_dac_bytes];  // the palette shown, before the cycle's rotation
    int map = -1;                 // the map the key last stepped to, -1 for the start's palette
    int shown = -1;               // the map whose colours are shown, -1 for the start's
    bool cycling = false;
    uint32_t last_tick = 0;
    int offset = 0; // entries the cycle has moved on, 0 .. 254
    char names[most_maps][512];
    int count = -1;
};

Colours colours;

void list_maps()
{
    if (colours.count >= 0)
        return;
    colours.count = 0;
    for (const char* p = shipped_maps; *p && colours.count < most_maps;) {
        const char* end = std::strchr(p, '|');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        char* name = colours.names[colours.count];
        int length =
            std::snprintf(name, sizeof colours.names[0], "%s/%.*s", vpc_maps_folder(), int(n), p);
        if (n > 0 && length > 0 && size_t(length) < sizeof colours.names[0])
            colours.count++;
        p += n + (end ? 1 : 0);
    }
}

void read_dac(uint8_t rgb[vga_dac_bytes])
{
    port_out8(vga_dac_read_index, 0);
    for (int k = 0; k < vga_dac_bytes; k++)
        rgb[k] = port_in8(vga_dac_data);
}

// The base palette with entries 1 to 255 moved on by the cycle's offset.
void show()
{
    for (int k = 0; k < 256; k++) {
        const int from = k == 0 ? 0 : 1 + (k - 1 + colours.offset) % colours_cycled_entries;
        const uint8_t* e = colours.base + from * 3;
        palette_set_entry(k, e[0], e[1], e[2]);
    }
}

void start()
{
    if (colours.started)
        return;
    read_dac(colours.start);
    std::memcpy(colours.base, colours.start, sizeof colours.base);
    colours.started = true;
}

// The colours key's step on the maps, nothing loaded: the next map, or after
// the last the start's palette again. A map gone since the build is passed
// over (-c's loader would end the run) and the colours stay; true when the
// colours are the next map's or the start's.
bool step_map()
{
    list_maps();
    colours.map = colours.map + 1 < colours.count ? colours.map + 1 : -1;
    if (colours.map >= 0) {
        std::FILE* f = std::fopen(colours.names[colours.map], "r");
        if (!f)
            return false;
        std::fclose(f);
    }
    colours.shown = colours.map;
    return true;
}

// The step, each palette shown as it is loaded; a cycle going on moves on
// from there.
void next_map()
{
    colours.offset = 0;
    if (!step_map()) {
        std::fprintf(stderr, "colours: %s cannot be read; the colours stay\n",
                     colours.names[colours.map]);
    } else if (colours.map < 0) {
        std::memcpy(colours.base, colours.start, sizeof colours.base);
        std::fprintf(stderr, "colours: the start's palette\n");
    } else {
        const char* path = colours.names[colours.map];
        colormap_load(path);
        read_dac(colours.base);
        std::fprintf(stderr, "colours: %s (%d of %d)\n", after_last_slash(path), colours.map + 1,
                     colours.count);
    }
    show();
}

} // namespace

bool colours_key(uint16_t key)
{
    if (key == bios_key_colours) {
        start();
        next_map();
        return true;
    }
    if (key != bios_key_cycle)
        return false;
    start();
    colours.cycling = !colours.cycling;
    colours.last_tick = timer_ticks();
    std::fprintf(stderr, "colours: cycling %s\n", colours.cycling ? "on" : "off");
    return true;
}

void colours_tick()
{
    if (colours.cycling)
        colours_tick_at(timer_ticks());
}

void colours_tick_at(uint32_t ticks)
{
    if (!colours.cycling || ticks == colours.last_tick)
        return;
    const uint32_t steps = (ticks - colours.last_tick) % colours_cycled_entries;
    colours.last_tick = ticks;
    colours.offset = int((uint32_t(colours.offset) + steps) % colours_cycled_entries);
    show();
}

int colours_map_count()
{
    list_maps();
    return colours.count;
}

const char* colours_map(int k)
{
    list_maps();
    return k >= 0 && k < colours.count ? colours.names[k] : nullptr;
}

void colours_follow_key() { step_map(); }

const char* colours_map_shown()
{
    return colours.shown >= 0 ? colours.names[colours.shown] : nullptr;
}

const char* colours_file_for(const char* name)
{
    if (std::strchr(name, '/'))
        return name;
    if (std::FILE* f = std::fopen(name, "r")) {
        std::fclose(f);
        return name;
    }
    if (errno != ENOENT)
        return name;
    static char shipped[512];
    static const char* const endings[] = {"", ".map"};
    for (const char* ending : endings) {
        int n = std::snprintf(shipped, sizeof shipped, "%s/%s%s", vpc_maps_folder(), name, ending);
        if (n <= 0 || size_t(n) >= sizeof shipped)
            return name;
        if (std::FILE* f = std::fopen(shipped, "r")) {
            std::fclose(f);
            return shipped;
        }
    }
    return name;
}
