// color_picker.cpp: the colour picker's wheel and value ramp, drawn and hit-tested. The wheel's radius rounds the
// pixel's distance while a click truncates it, so a click one pixel inside the drawn rim may still pick nothing.

#include "dialogs/color_picker.h"

#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

// Converts pixel positions into hue, saturation and value, for drawing and for clicks. The wheel
// is centred radius pixels in from the bounds' corner, with the radius half the smaller side, and
// both wheel drawings take their colours from wheel_color so that they agree. The click tests
// repeat the mapping for one point of the same bounds: angle gives hue, distance over radius gives
// saturation, and distance along the longer side gives value.
static int16_t wheel_size(const rectangle2d *bounds)
{
    int16_t width = int16_t(bounds->right - bounds->left), height = int16_t(bounds->bottom - bounds->top);
    return width < height ? width : height;
}

static int16_t wheel_radius(const rectangle2d *bounds)
{
    // An odd side loses its half pixel: 101 gives a radius of 50.
    return int16_t(wheel_size(bounds) >> 1);
}

// The colour of wheel pixel (x, y) counted from the bounds' corner; false outside the disc.
static bool wheel_color(int32_t x, int32_t y, int32_t radius, uint16_t value, rgb_color *rgb)
{
    int32_t dx = x - radius, dy = y - radius;
    int32_t r = int32_t(isqrt(uint32_t(dx * dx + dy * dy)));
    // This also guards the next line: a radius of 0 leaves here before the division, and r at most
    // radius - 1 keeps saturation within 16 bits, 49 of 50 giving 64225.
    if (r >= radius) return false;
    hsv_color hsv = {uint16_t(arctangent(dx, dy)), uint16_t((r * 65536) / radius), value, 0};
    hsv_color_to_rgb_color(&hsv, rgb);
    return true;
}

void rasterize_color_picker_wheel_one_point_lines(bitmap_data *destination, const rectangle2d *bounds, uint16_t value)
{
    int16_t radius = wheel_radius(bounds), size = wheel_size(bounds);
    for (int16_t y = 0; y < size; ++y) {
        for (int16_t x = 0; x < size; ++x) {
            rgb_color rgb;
            if (!wheel_color(x, y, radius, value, &rgb)) continue;
            point2d point = {int16_t(bounds->left + x), int16_t(bounds->top + y)};
            draw_line(destination, &rgb, 0, nullptr, nullptr, &point, &point);
        }
    }
}

void rasterize_color_picker_wheel(bitmap_data *destination, const rectangle2d *bounds, uint16_t value)
{
    // Only 16- and 32-bit destinations are written directly; anything else takes the one-point lines.
    int16_t encoding = destination->encoding;
    bool direct = encoding == _16bit_555_encoding || encoding == _16bit_565_encoding || encoding == _32bit_encoding;
    if (!direct) {
        rasterize_color_picker_wheel_one_point_lines(destination, bounds, value);
        return;
    }
    int16_t radius = wheel_radius(bounds), size = wheel_size(bounds);
    for (int16_t y = 0; y < size; ++y) {
        int32_t row = bounds->top + y;
        // The pixels go straight to memory with no clipping, so rows and columns off the bitmap
        // must be skipped here.
        if (row < 0 || row >= destination->height) continue;
        for (int16_t x = 0; x < size; ++x) {
            int32_t column = bounds->left + x;
            if (column < 0 || column >= destination->width) continue;
            rgb_color rgb;
            if (!wheel_color(x, y, radius, value, &rgb)) continue;
            uint32_t pixel = rgb_color_to_pixel(destination, &rgb, 0);
            // Rows are stepped in bytes, then the column is indexed in whole pixels of 4 or 2
            // bytes.
            byte *address = destination->row_addresses[0] + row * destination->bytes_per_row;
            if (encoding == _32bit_encoding) reinterpret_cast<uint32_t *>(address)[column] = pixel;
            else reinterpret_cast<uint16_t *>(address)[column] = uint16_t(pixel);
        }
    }
}

void rasterize_color_picker_slider(bitmap_data *destination, const rectangle2d *bounds, uint16_t hue,
    uint16_t saturation, uint16_t minimum_value, uint16_t maximum_value)
{
    int32_t width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
    // Equal sides count as upright; the click test decides the same way, and the two must agree
    // for a click to pick the colour shown.
    bool across = width > height;
    int32_t length = across ? width : height;
    for (int32_t i = 0; i < length; ++i) {
        hsv_color hsv = {hue, saturation,
            uint16_t(minimum_value + i * (int32_t(maximum_value) - minimum_value) / length), 0};
        rgb_color rgb;
        hsv_color_to_rgb_color(&hsv, &rgb);
        point2d p0, p1;
        if (across) {
            p0 = {int16_t(bounds->left + i), bounds->top};
            p1 = {int16_t(bounds->left + i), int16_t(bounds->bottom - 1)};
        } else {
            p0 = {bounds->left, int16_t(bounds->top + i)};
            p1 = {int16_t(bounds->right - 1), int16_t(bounds->top + i)};
        }
        draw_line(destination, &rgb, 0, nullptr, nullptr, &p0, &p1);
    }
}

boolean click_in_color_picker_wheel(const rectangle2d *bounds, point2d click, uint16_t *hue, uint16_t *saturation)
{
    int32_t radius = wheel_radius(bounds);
    int32_t dx = click.x - (bounds->left + radius), dy = click.y - (bounds->top + radius);
    // Truncated, unlike the drawing's rounded distance.
    auto squared = uint32_t(dx * dx + dy * dy);
    auto d = int32_t(isqrt(squared));
    // isqrt may round up: dx 49 and dy 9 give 2482 and a root of 50, but 2500 is more than 2482,
    // so d becomes 49 and passes a radius of 50.
    if (uint32_t(d) * uint32_t(d) > squared) --d;
    if (d >= radius) return false;
    *hue = uint16_t(arctangent(dx, dy));
    *saturation = uint16_t((d * 65536) / radius);
    return true;
}

boolean click_in_color_picker_slider(const rectangle2d *bounds, point2d click, uint16_t *value, uint16_t minimum_value,
    uint16_t maximum_value)
{
    int32_t width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
    bool across = width > height;
    int64_t length = across ? width : height;
    // Not held to the bounds: a click outside them gives a value beyond the range, cut to 16 bits,
    // so callers have to test the rectangle first.
    int64_t along = across ? click.x - bounds->left : click.y - bounds->top;
    int64_t range = int64_t(maximum_value) - minimum_value;
    *value = length ? uint16_t(minimum_value + range * along / length) : minimum_value;
    return true;
}

} // namespace vesk
