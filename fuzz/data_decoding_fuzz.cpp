// data_decoding_fuzz.cpp: the encoding stream's decoder over a buffer from anywhere, each read chosen by the input.

#include <cstring>
#include <vector>

#include "foundation/data_encoding.h"
#include "foundation/plugins.h"
#include "fuzz_support.h"

using namespace vesk;

static const byte_swap_definition plugin_data_definition = {"encoded_plugin_data", 4, encoded_plugin_data_codes, 0};

// The first byte is the script: two bits per read, taken in turn until the stream refuses one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size < 1) return 0;
    uint8_t script = data[0];
    std::vector<byte> buffer(data + 1, data + size);
    data_encoding_state state;
    data_decode_new(&state, buffer.data(), int32_t(buffer.size() > 32767 ? 32767 : buffer.size()));
    for (int step = 0; step < 64; ++step) {
        bool read = false;
        switch ((script >> ((step % 4) * 2)) & 3) {
        case 0: read = data_decode_structures(&state, 1, 2, &encoded_array_header_definition) != nullptr; break;
        case 1: {
            int16_t count = 0;
            read = data_decode_array(&state, &count, 16, 4, &plugin_data_definition) != nullptr;
            break;
        }
        case 2: {
            const char *text = data_decode_string(&state, 31);
            read = text != nullptr && strlen(text) <= 31;
            break;
        }
        case 3: read = data_decode_structures(&state, 3, 4, &plugin_data_definition) != nullptr; break;
        }
        if (!read) break;
    }
    fuzz::reset_errors();
    return 0;
}
