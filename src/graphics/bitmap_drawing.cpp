// bitmap_drawing.cpp: the drawing primitives' shared geometry: rectangle and point operations, pixel addresses, colours.

#include "graphics/bitmap_drawing.h"

#include <utility>

#include "foundation/errors.h"

namespace vesk {

const rgb_color white = {65535, 65535, 65535, 0};
const rgb_color red = {65535, 0, 0, 0};
const rgb_color green = {0, 65535, 0, 0};
const rgb_color blue = {0, 0, 65535, 0};
const rgb_color black = {0, 0, 0, 0};

namespace {

int16_t rectangle_width(const rectangle2d *r)
{
    return int16_t(r->right - r->left);
}

int16_t rectangle_height(const rectangle2d *r)
{
    return int16_t(r->bottom - r->top);
}

// Each half truncated on its own, as the placement has always been.
int16_t centered(int16_t bounds_origin, int16_t bounds_size, int16_t size)
{
    return int16_t(bounds_origin + bounds_size / 2 - size / 2);
}

} // namespace

rectangle2d *inset_rectangle2d(rectangle2d *rectangle, int16_t dx, int16_t dy)
{
    rectangle->left = int16_t(rectangle->left + dx);
    rectangle->right = int16_t(rectangle->right - dx);
    rectangle->top = int16_t(rectangle->top + dy);
    rectangle->bottom = int16_t(rectangle->bottom - dy);
    return rectangle;
}

rectangle2d *offset_rectangle2d(rectangle2d *rectangle, int16_t dx, int16_t dy)
{
    rectangle->left = int16_t(rectangle->left + dx);
    rectangle->right = int16_t(rectangle->right + dx);
    rectangle->top = int16_t(rectangle->top + dy);
    rectangle->bottom = int16_t(rectangle->bottom + dy);
    return rectangle;
}

bool intersect_rectangles2d(const rectangle2d *r1, const rectangle2d *r2, rectangle2d *intersection)
{
    rectangle2d result = {r1->top > r2->top ? r1->top : r2->top, r1->left > r2->left ? r1->left : r2->left,
        r1->bottom < r2->bottom ? r1->bottom : r2->bottom, r1->right < r2->right ? r1->right : r2->right};
    bool overlap = result.left < result.right && result.top < result.bottom;
    *intersection = overlap ? result : rectangle2d{0, 0, 0, 0};
    return overlap;
}

void union_rectangles2d(const rectangle2d *r1, const rectangle2d *r2, rectangle2d *union_rect)
{
    *union_rect = {r1->top < r2->top ? r1->top : r2->top, r1->left < r2->left ? r1->left : r2->left,
        r1->bottom > r2->bottom ? r1->bottom : r2->bottom, r1->right > r2->right ? r1->right : r2->right};
}

bool point2d_in_rectangle2d(const rectangle2d *rectangle, const point2d *point)
{
    return point->x >= rectangle->left && point->x < rectangle->right && point->y >= rectangle->top
        && point->y < rectangle->bottom;
}

bool interior_rectangle2d(const rectangle2d *outer, const rectangle2d *inner)
{
    return inner->left >= outer->left && inner->right <= outer->right && inner->top >= outer->top
        && inner->bottom <= outer->bottom;
}

bool equal_rectangle2d(const rectangle2d *r1, const rectangle2d *r2)
{
    return r1->top == r2->top && r1->left == r2->left && r1->bottom == r2->bottom && r1->right == r2->right;
}

bool equal_point2d(const point2d *p1, const point2d *p2)
{
    return p1->x == p2->x && p1->y == p2->y;
}

rectangle2d *scale_rectangle2d(const rectangle2d *bounds, const rectangle2d *source, rectangle2d *destination,
    short_fixed scale)
{
    int32_t bw = rectangle_width(bounds), bh = rectangle_height(bounds);
    int32_t sw = rectangle_width(source), sh = rectangle_height(source);
    vassert(sw > 0 && sh > 0, "source rectangle is empty");
    if (sw <= 0 || sh <= 0) {
        *destination = *source;
        return destination;
    }
    int16_t width, height;
    if (bh * sw > sh * bw) {
        width = int16_t(bw);
        height = int16_t(sh * bw / sw);
    } else {
        height = int16_t(bh);
        width = int16_t(bh * sw / sh);
    }
    width = int16_t((int32_t(width) * scale) >> 8);
    height = int16_t((int32_t(height) * scale) >> 8);
    destination->top = int16_t(bounds->top + int16_t(bh - height) / 2);
    destination->left = int16_t(bounds->left + int16_t(bw - width) / 2);
    destination->bottom = int16_t(destination->top + height);
    destination->right = int16_t(destination->left + width);
    return destination;
}

rectangle2d *adjust_rectangle2d(const rectangle2d *bounds, const rectangle2d *source, rectangle2d *destination,
    int16_t mode)
{
    int16_t bw = rectangle_width(bounds), bh = rectangle_height(bounds);
    int16_t sw = rectangle_width(source), sh = rectangle_height(source);
    rectangle2d result = *source;
    bool horizontal = mode == _adjust_rectangle_center || mode == _adjust_rectangle_hcenter;
    bool vertical = mode == _adjust_rectangle_center || mode == _adjust_rectangle_vcenter;
    if (horizontal) {
        result.left = centered(bounds->left, bw, sw);
        if (result.left < 0) result.left = 0;
        result.right = int16_t(result.left + sw);
    }
    if (vertical) {
        result.top = centered(bounds->top, bh, sh);
        if (result.top < 0) result.top = 0;
        result.bottom = int16_t(result.top + sh);
    }
    if (mode == _adjust_rectangle_alert) {
        result.left = int16_t(bounds->left + int16_t(bw - sw) / 2);
        result.top = int16_t(bounds->top + int16_t(bh - sh) / 3);
        result.right = int16_t(result.left + sw);
        result.bottom = int16_t(result.top + sh);
    } else if (!horizontal && !vertical) {
        vpause("adjust_rectangle2d() can't handle mode #%d", mode);
    }
    *destination = result;
    return destination;
}

byte *bitmap_address(const bitmap_data *bitmap, int16_t x, int16_t y)
{
    vassert(x >= 0 && y >= 0 && x < bitmap->width && y < bitmap->height, "(#%d,#%d) not in bitmap %p", x, y,
        (const void *)bitmap);
    byte *row;
    if (bitmap->flags & _no_row_address_table_flag) {
        vassert(!(bitmap->flags & _1bit_transparency_encoded_flag) && bitmap->bytes_per_row >= bitmap->width,
            "!(bitmap->flags&_1bit_transparency_encoded_flag) && bitmap->bytes_per_row>=bitmap->width");
        row = bitmap->row_addresses[0] + int32_t(y) * bitmap->bytes_per_row;
    } else {
        row = bitmap->row_addresses[y];
    }
    if (x == 0) return row;
    vassert(!(bitmap->flags & _1bit_transparency_encoded_flag), "!(bitmap->flags&_1bit_transparency_encoded_flag)");
    return row + (int32_t(x) << bitmap->pixel_upshift);
}

// Least version: the copy and tiling primitives beside it are not built yet; this one is whole, for the stained map.
void mirror_bitmap_horizontally(bitmap_data *bitmap)
{
    if (bitmap->bytes_per_row == NONE || (bitmap->logical_bit_depth != 8 && bitmap->logical_bit_depth != 16)) {
        vpause("couldn't mirror bitmap @%p", static_cast<void *>(bitmap));
        return;
    }
    int32_t depth = bitmap->logical_bit_depth / 8;
    if (bitmap->width < 2) return;
    for (int16_t row = 0; row < bitmap->height; ++row) {
        byte *left = bitmap_address(bitmap, 0, row);
        byte *right = left + (bitmap->width - 1) * depth;
        for (; left < right; left += depth, right -= depth) {
            for (int32_t b = 0; b < depth; ++b) std::swap(left[b], right[b]);
        }
    }
}

} // namespace vesk
