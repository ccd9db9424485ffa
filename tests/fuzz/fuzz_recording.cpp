// The recording's command-line words on arbitrary bytes, read and written
// by the shell-word module that the recorder and viewof share. A line that
// splits must write back to a line that splits to the same words; any
// words, written and joined, must split back to themselves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/vpc_words.h"

namespace {

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (size_t k = 0; k < words.size(); k++) {
        if (k)
            line += ' ';
        line += vpc_shell_word(words[k]);
    }
    return line;
}

void expect_words(const std::string& line, const std::vector<std::string>& words)
{
    std::vector<std::string> again;
    std::string error;
    if (!vpc_shell_split(line, &again, &error) || again != words)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    std::string error;
    if (vpc_shell_split(text, &words, &error))
        expect_words(joined(words), words);
    else if (error.empty())
        std::abort();

    // The bytes as words cut at NUL: whatever they hold, quoting carries them.
    std::vector<std::string> any(1);
    for (char c : text) {
        if (c == '\0')
            any.emplace_back();
        else
            any.back().push_back(c);
    }
    expect_words(joined(any), any);
    return 0;
}
