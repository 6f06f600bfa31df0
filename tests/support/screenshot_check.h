// screenshot_check.h: a loose check of a screenshot any dialog test can use: the picture is not blank, and each
// expected text is shown where its item lies, in its colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/upcalls.h"
#include "support/bmp_reader.h"

namespace vesk::test {

struct rgb8 {
    uint8_t red, green, blue;
    bool operator==(const rgb8 &) const = default;
};

struct screenshot_pixels {
    int width = 0, height = 0;
    std::vector<rgb8> pixels; // top row first
    const rgb8 &at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The picture of a 16-, 24- or 32-bit BMP; empty when it is none of those.
screenshot_pixels screenshot_from_bmp(const parsed_bmp &bmp);

// A text expected on the screen: the pixels its glyphs ink fully, relative to bounds' top-left, in its colour.
struct expected_text {
    std::string text;
    rectangle2d bounds; // screen coordinates
    rgb8 color;
    std::vector<point2d> ink;
};

// Empty when the picture passes: at least 16 colours, none covering more than 60 % of it, and for each text most of
// its ink pixels within a small distance of its colour (a 16-bit screen rounds colours). Otherwise why it fails.
std::string loose_screenshot_failure(const screenshot_pixels &picture, const std::vector<expected_text> &texts);

} // namespace vesk::test
