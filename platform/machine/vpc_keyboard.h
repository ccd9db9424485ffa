#pragma once
// The keyboard behind INT 16h: its buffer, which the window and the mouse
// script type into, and the names the script and the recorder give its keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vpc.h"

// The BIOS's buffer holds 15 keys; a key typed into a full one is lost. Here
// an entry holds a run of presses of one key (up to 65535), so a key typed
// again and again into a full buffer still counts.
constexpr int vpc_key_buffer_size = 15;

void vpc_keyboard_reset();
// Any thread may type.
void vpc_keyboard_type(uint16_t key, int presses = 1);
// The Shift that INT 16h AH = 02h reports: the mouse poll sets it.
void vpc_keyboard_set_shift(bool down);
void vpc_int16(RealModeRegs* r);

// "backspace", "shift+backspace", "home", "plus", "minus", "place",
// "colours", "cycle", "auto"; nullptr for a key
// that has no name.
const char* vpc_key_name(uint16_t key);
// 0 for a word that names no key.
uint16_t vpc_key_named(const char* word, size_t length);
// The names in a sentence: "backspace, shift+backspace, ... or minus".
const std::string& vpc_key_name_list();
