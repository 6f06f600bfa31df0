// prologue_fuzz.cpp: a collection's sequence name read as the prologue's inset switch times, and the inset frame
// chosen from them at every elapsed time the input names.

#include <climits>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "interface/anylogue.h"

using namespace vesk;

// The name is the text up to the first zero byte (a sequence name is at most 64 bytes, but any length is read); the
// bytes after it are elapsed times, four at a time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size > (1 << 16)) return 0;
    const uint8_t *end = static_cast<const uint8_t *>(memchr(data, 0, size));
    size_t name_length = end ? size_t(end - data) : size;
    std::string name(reinterpret_cast<const char *>(data), name_length);
    inset_graphics_global_data insets = {};
    insets.count = parse_inset_switch_times(name.c_str(), insets.ticks, MAXIMUM_PREGAME_INSET_GRAPHICS);
    if (insets.count < 0 || insets.count >= MAXIMUM_PREGAME_INSET_GRAPHICS) abort();
    for (int16_t i = 1; i < insets.count; ++i) {
        if (insets.ticks[i] < insets.ticks[i - 1]) abort(); // running sums never fall
    }
    for (size_t at = name_length + 1; at + 4 <= size; at += 4) {
        int32_t elapsed = 0;
        memcpy(&elapsed, data + at, 4);
        int16_t frame = inset_frame_for_elapsed(&insets, elapsed);
        if (insets.count == 0 ? frame != NONE : (frame < 0 || frame >= insets.count)) abort();
    }
    inset_frame_for_elapsed(&insets, INT32_MAX);
    return 0;
}
