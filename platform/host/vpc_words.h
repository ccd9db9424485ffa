#pragma once
// Shell words, both ways: the recorder writes a command line so that it
// pastes into a POSIX shell (sh, dash, bash, ksh) on one line and gives the
// program the same words again, and viewof reads it back by the same rules.
#include <string>
#include <vector>

// One word as a POSIX shell reads it back, on one line:
// - as it is when it holds only A-Za-z0-9_./:=+,%@- characters;
// - else in single quotes, with '\'' for a quote;
// - a word with a control character (below 0x20, or 0x7F), which a line
//   cannot carry or a terminal would act on, as "$(printf 'FORMAT')" with
//   each such byte as \NNN, and its trailing newlines, which a command
//   substitution drops, as ${IFS#??} (a shell starts with IFS set to space,
//   tab, newline whatever the environment holds).
std::string vpc_shell_word(const std::string& word);

// Splits a line into its words as a shell reads them: words apart at
// spaces, plain characters, single quotes, a backslash before a character,
// and the two double-quoted forms above exactly as they are written. False,
// with *error set, for anything a shell would read otherwise (a $ or a
// wildcard outside quotes, another form in double quotes), an unclosed quote
// or a NUL.
bool vpc_shell_split(const std::string& line, std::vector<std::string>* words, std::string* error);
