#pragma once
// Shared by the machine's own files and the boot code: the machine's state,
// the VBE block and the hooks through which a display backend joins in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/vpc_machine.h"

// VBE ModeInfoBlock, byte for byte as the card writes it to ES:DI.
#pragma pack(push, 1)
struct VbeModeInfoBlock {
    uint16_t ModeAttributes;
    uint8_t WinAAttributes, WinBAttributes;
    uint16_t WinGranularity, WinSize, WinASegment, WinBSegment;
    uint32_t WinFuncPtr;
    uint16_t BytesPerScanLine;
    uint16_t XResolution, YResolution;
    uint8_t XCharSize, YCharSize, NumberOfPlanes, BitsPerPixel, NumberOfBanks;
    uint8_t MemoryModel, BankSize, NumberOfImagePages, Reserved0;
    uint8_t RedMaskSize, RedFieldPosition, GreenMaskSize, GreenFieldPosition;
    uint8_t BlueMaskSize, BlueFieldPosition, RsvdMaskSize, RsvdFieldPosition;
    uint8_t DirectColorModeInfo;
    uint32_t PhysBasePtr;
    uint32_t Reserved1;
    uint16_t Reserved2;
    uint16_t LinBytesPerScanLine;
    uint8_t BnkNumberOfImagePages, LinNumberOfImagePages;
    uint8_t LinRedMaskSize, LinRedFieldPosition, LinGreenMaskSize, LinGreenFieldPosition;
    uint8_t LinBlueMaskSize, LinBlueFieldPosition, LinRsvdMaskSize, LinRsvdFieldPosition;
    uint32_t MaxPixelClock;
    uint8_t Reserved3[190];
};
#pragma pack(pop)
static_assert(sizeof(VbeModeInfoBlock) == 256, "VBE ModeInfoBlock is 256 bytes");

// The card and the machine's address map. Linear addresses are offsets into
// one host reservation, so they repeat from run to run.
constexpr uint32_t vpc_video_size = 2u << 20;
constexpr uint32_t vpc_lfb_physical = 0xE0000000u;
constexpr uint32_t vpc_window_physical = 0xA0000u;
constexpr uint32_t vpc_window_size = 0x10000u;
constexpr uint32_t vpc_conventional_size = 0x100000u; // linear 0 .. 1 MB
constexpr uint32_t vpc_transfer_linear = 0x90000u;
constexpr uint32_t vpc_transfer_size = 0x1000u;
constexpr uint32_t vpc_window_linear = 0x00200000u;
constexpr uint32_t vpc_lfb_linear = 0x00400000u;
constexpr uint32_t vpc_reserved_size = vpc_lfb_linear + vpc_video_size;

struct VpcMode {
    int number, width, height;
};
// nullptr for a mode the card does not have.
const VpcMode* vpc_find_mode(int number);
const VpcMode& vpc_largest_mode();

// A display backend (the window). Every hook runs on the program's thread.
struct VpcBackend {
    // A graphics mode was set; false when it cannot be shown (say why on stderr).
    bool (*open)(const VpcMode& mode);
    void (*close)(); // back to text mode
    // The live mouse in screen pixels, once the script is used up.
    void (*mouse)(uint16_t* buttons, int* x, int* y);
};
void vpc_set_backend(const VpcBackend* backend);

// Boot-only settings beside the VpcConfig.
void vpc_set_call_log(bool on);           // off in real runs: the log grows
void vpc_set_screen_dir(const char* dir); // where vpc_save_screen writes

// For the display thread: a read-only view of video memory and the DAC.
const uint8_t* vpc_display_memory();
uint32_t vpc_dac_generation(); // changes with every DAC write
void vpc_dac_snapshot(uint8_t rgb[vga_dac_bytes]);
