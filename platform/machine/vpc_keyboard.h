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
// Any thread may type; `scripted` for the mouse script's key lines.
void vpc_keyboard_type(uint16_t key, int presses = 1, bool scripted = false);
// Whether presses the script typed wait in the buffer.
bool vpc_keyboard_scripted_waiting();
// Those presses as script lines name them ("key plus 2, key place"), taken
// out of the buffer.
std::string vpc_keyboard_drop_scripted();
// How many times the program has looked at the buffer (INT 16h AH = 00h,
// 01h or F0h), for telling a program that reads keys from one that does not.
uint32_t vpc_keyboard_reads();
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
