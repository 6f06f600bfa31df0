// config_strings_fuzz.cpp: configuration strings from anywhere (preferences and dialogs): their tokens read and
// written, a configuration made from them and built back, and the address an open would connect to.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/config_strings.h"
#include "net/tcpip_module.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size < 1) return 0;
    // The first byte sizes the destinations, so that every read is made into a buffer exactly that long.
    const int32_t room = data[0];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.substr(0, strnlen(text.c_str(), text.size()));

    static const char *const labels[] = {"type", "version", "gameID", "gameName", "mode", "IPaddr", "IPport", "", "="};
    for (const char *label : labels) {
        for (int32_t kind = 0; kind <= 4; kind++) {
            std::vector<uint8_t> destination(static_cast<size_t>(room));
            int32_t length = room;
            if (get_token(text.c_str(), label, kind, destination.data(), &length)) {
                if (length > room) __builtin_trap();
            }
        }
    }

    // A token whose label and value come from the input, put into a string of the input's own.
    std::vector<char> string(MAXIMUM_CONFIG_LENGTH, 0);
    strlcpy(string.data(), text.c_str(), string.size());
    size_t split = text.find('\n');
    std::string label = text.substr(0, split);
    std::string value = split == std::string::npos ? "" : text.substr(split + 1);
    int32_t number = int32_t(size * 2654435761u);
    for (int32_t kind = 0; kind <= 4; kind++) {
        const void *token_data = kind == _token_text ? static_cast<const void *>(value.c_str())
            : kind == _token_integer                 ? static_cast<const void *>(&number)
                                                     : static_cast<const void *>(data);
        int32_t data_length = kind == _token_integer ? int32_t(sizeof(number)) : int32_t(std::min(size, size_t(200)));
        put_token(string.data(), int32_t(string.size()) - 1 - room % 64, label.c_str(), kind, token_data, data_length);
        if (strnlen(string.data(), string.size()) >= string.size()) __builtin_trap();
    }

    NMConfigRef config = nullptr;
    if (tcp_NMCreateConfig(text.c_str(), make_tag("vesk"), "fuzz", nullptr, 0, &config) == 0) {
        tcp_NMGetConfigLen(config);
        std::vector<char> out(size_t(std::max(room, 1)));
        int16_t length = int16_t(room);
        tcp_NMGetConfig(config, out.data(), &length);
        uint32_t host;
        uint16_t port;
        bool is_name;
        parse_machine_address(config->host_name, config->port, &host, &port, &is_name);
        tcp_NMDeleteConfig(config);
    }
    uint32_t host;
    uint16_t port;
    bool is_name;
    parse_machine_address(text.c_str(), 4955, &host, &port, &is_name);
    fuzz::reset_errors();
    return 0;
}
