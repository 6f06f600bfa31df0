// bitmaps_fuzz.cpp: image data from tags: a zentile stream decoded, or a stored bitmap unpacked and expanded.

#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "graphics/bitmaps.h"
#include "graphics/zentile.h"

using namespace vesk;

// The first byte picks the form (even: zentile, odd: stored bitmap) and, for a bitmap, how it is expanded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size < 1 || size > (1 << 20)) return 0;
    uint8_t choice = data[0];
    if (choice % 2 == 0) {
        byte *pixels = nullptr;
        int32_t width = 0, height = 0;
        if (zentile_decode(&pixels, &width, &height, data + 1, int32_t(size - 1))) free(pixels);
        return 0;
    }
    std::vector<byte> stored(data + 1, data + size);
    bitmap_data *bitmap = unpack_stored_bitmap(stored.data(), int32_t(stored.size()));
    if (!bitmap) return 0;
    int64_t pixel_bytes = int64_t(stored.size()) - (reinterpret_cast<byte *>(bitmap->row_addresses[0]) - stored.data());
    int16_t mode = (choice & 2) ? _decompress_bitmap_88 : _decompress_bitmap_8;
    int32_t bytes_per_row = int32_t(bitmap->width) * (mode == _decompress_bitmap_88 ? 2 : 1);
    if (bitmap->width > 0 && bitmap->height > 0 && bytes_per_row <= INT16_MAX
        && int64_t(bytes_per_row) * bitmap->height <= (1 << 22)) {
        std::vector<byte> expanded(size_t(bytes_per_row) * size_t(bitmap->height));
        decompress_bitmap(nullptr, bitmap, pixel_bytes, expanded.data(), bitmap->width, bitmap->height,
            int16_t(bytes_per_row), mode, (choice & 4) != 0);
    }
    free(bitmap);
    return 0;
}
