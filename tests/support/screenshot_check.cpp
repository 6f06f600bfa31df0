// screenshot_check.cpp: a loose check of a screenshot: not blank, and each expected text shown in its colour.

#include "support/screenshot_check.h"

#include <cstdlib>
#include <map>

namespace vesk::test {

// Shifts the channel down to bit 0 and scales it so that a full field gives 255: with mask 0x7C00,
// a field of 16 becomes 16 * 255 / 31 = 131.
static uint8_t widen(uint32_t value, uint32_t mask)
{
    // An empty mask has no set bit, so the loop below would never find one to stop at.
    if (!mask) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    uint32_t top = mask >> shift;
    return uint8_t(((value & mask) >> shift) * 255 / top);
}

screenshot_pixels screenshot_from_bmp(const parsed_bmp &bmp)
{
    screenshot_pixels picture;
    if (!bmp.valid || (bmp.bit_count != 16 && bmp.bit_count != 24 && bmp.bit_count != 32)) return picture;
    // The 5-5-5 layout of a 16-bit BMP that carries no masks; compression 3 (bit fields) brings
    // its own.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bmp.bit_count == 16 && bmp.compression == 3) {
        for (int i = 0; i < 3; ++i) masks[i] = bmp.masks[i];
    }
    picture.width = bmp.width;
    picture.height = int(bmp.rows.size());
    // Rows are stored bottom up unless the height is negative.
    for (int y = 0; y < picture.height; ++y) {
        // In a 480-row bottom-up file, picture row 0 is stored row 479.
        const std::vector<uint8_t> &row = bmp.rows[size_t(bmp.height < 0 ? y : picture.height - 1 - y)];
        for (int x = 0; x < picture.width; ++x) {
            if (bmp.bit_count == 16) {
                uint32_t value = uint32_t(row[size_t(2 * x)]) | uint32_t(row[size_t(2 * x + 1)]) << 8;
                picture.pixels.push_back({widen(value, masks[0]), widen(value, masks[1]), widen(value, masks[2])});
            } else {
                size_t at = size_t(x) * (bmp.bit_count / 8);
                // Pixels are stored blue, green, red; a 32-bit pixel's fourth byte is skipped.
                picture.pixels.push_back({row[at + 2], row[at + 1], row[at]});
            }
        }
    }
    return picture;
}

static bool near(const rgb8 &a, const rgb8 &b)
{
    // A 5-bit channel moves in steps of about 8, so this allows roughly three steps either way.
    const int tolerance = 24;
    return abs(a.red - b.red) <= tolerance && abs(a.green - b.green) <= tolerance && abs(a.blue - b.blue) <= tolerance;
}

std::string loose_screenshot_failure(const screenshot_pixels &picture, const std::vector<expected_text> &texts)
{
    if (picture.pixels.empty()) return "no picture";
    std::map<uint32_t, size_t> counts;
    for (const rgb8 &pixel : picture.pixels)
        ++counts[uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 | pixel.blue];
    size_t largest = 0;
    for (const auto &[color, count] : counts) largest = std::max(largest, count);
    if (counts.size() < 16) return "blank: only " + std::to_string(counts.size()) + " colours";
    // Whole-number form of 60 %: of 307200 pixels, 184320 in one colour still pass and one more
    // fails.
    if (largest * 10 > picture.pixels.size() * 6) {
        return "blank: one colour covers " + std::to_string(largest * 100 / picture.pixels.size()) + " %";
    }
    for (const expected_text &text : texts) {
        size_t inside = 0, matching = 0;
        for (const point2d &ink : text.ink) {
            int x = text.bounds.left + ink.x, y = text.bounds.top + ink.y;
            // Ink off the picture is left out of both counts, so a clipped text is judged by its
            // visible part.
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
            ++inside;
            if (near(picture.at(x, y), text.color)) ++matching;
        }
        // Also catches a text with no ink at all, which would otherwise have nothing to compare.
        if (inside < 8) return "\"" + text.text + "\": its glyphs ink " + std::to_string(inside) + " pixels on screen";
        // Exactly half is a failure: 8 pixels inside need 5 matching.
        if (matching * 2 <= inside) {
            return "\"" + text.text + "\": " + std::to_string(matching) + " of " + std::to_string(inside)
                + " ink pixels carry its colour";
        }
    }
    return "";
}

} // namespace vesk::test
