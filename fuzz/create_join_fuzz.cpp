// create_join_fuzz.cpp: what the player types into the create-or-join dialog: the address checked as a join takes
// it, and arbitrary configuration strings given labels and values, rebuilt within their buffer.

#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "net/config_strings.h"
#include "net/create_join_dialog.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, strnlen(text.c_str(), text.size()));

    // The whole input as a typed address; an accepted one never holds a token separator.
    if (valid_join_address(text.c_str())) {
        if (text.size() > 255 || text.find('\t') != std::string::npos) __builtin_trap();
    }

    // string \n label \n value: the value replaces the label's tokens, or the string stays as it was.
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
    char string[CREATE_JOIN_CONFIG_LENGTH];
    strlcpy(string, text.substr(0, first).c_str(), sizeof(string));
    const std::string label = first == std::string::npos ? "IPaddr" : text.substr(first + 1, second - first - 1);
    const std::string value = second == std::string::npos ? text : text.substr(second + 1);
    const std::string before = string;
    if (replace_keyword(string, label.c_str(), value.c_str())) {
        if (strnlen(string, sizeof(string)) >= sizeof(string)) __builtin_trap();
        if (std::string(string).find("\t\t") != std::string::npos) __builtin_trap();
    } else if (before != string) {
        __builtin_trap();
    }
    fuzz::reset_errors();
    return 0;
}
