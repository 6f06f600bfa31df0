// overhead_map.cpp: the overhead map.

#include "interface/overhead_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/bitmaps.h"

#include "render/render_rasterize.h"
#include "units/monster_commands.h"

namespace vesk {

// Least version: the overhead map is not built yet, so there is nothing to set up.
void initialize_overhead_map()
{
    register_postrasterization_effect(3, rasterize_overhead_map);
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

static void reset_shown_sketch();

// Every game starts with an empty sketch.
void initialize_overhead_map_for_new_game()
{
    reset_shown_sketch();
}

void dispose_overhead_map_from_old_game()
{
}

// Least version: no overhead map is drawn yet, so no action lands on it.
bool action_for_overhead_map(action_data *)
{
    return false;
}

// Least version: the overhead map is not drawn yet, so it is never fully shown.
bool get_overhead_map_state()
{
    return false;
}

// Least version: no overhead map is drawn yet, so it has no colouring to cycle.
void toggle_overhead_map_drawing_state()
{
}

} // namespace vesk

namespace vesk {

void get_overhead_map_view_projection_corners(world_point2d origin, angle yaw, world_point2d corners[4])
{
    // Whole table steps, so the corners match the drawn camera.
    int32_t c = table_cosine(yaw), s = table_sine(yaw);
    int32_t c1 = table_cosine(yaw + 16384), s1 = table_sine(yaw + 16384);
    auto corner = [&](int32_t ahead, int32_t side) {
        return world_point2d{origin.x + ((ahead * c + side * c1) >> 14), origin.y + ((ahead * s + side * s1) >> 14)};
    };
    corners[0] = corner(15360, -7680);
    corners[1] = corner(15360, 7680);
    corners[2] = corner(3072, 3584);
    corners[3] = corner(3072, -3584);
}

// Least version: the overhead map is not built yet, so a frame shows none.
void rasterize_overhead_map(view_data *)
{
}

} // namespace vesk

namespace vesk {

namespace {

struct sketch_globals_data {
    sketch_point2d points[MAXIMUM_SHOWN_SKETCH_POINTS];
    int16_t point_count;
};

sketch_globals_data sketch_globals;

} // namespace

static void reset_shown_sketch()
{
    sketch_globals.point_count = 0;
}

// Least version: the overhead map is not drawn yet, so the shown sketch is only its points.
void submit_sketch_points_to_overhead_map(int16_t, int16_t point_count, const sketch_point2d *points)
{
    int16_t count = point_count < 0 ? int16_t(0) : std::min(point_count, MAXIMUM_SHOWN_SKETCH_POINTS);
    if (!points) count = 0;
    int16_t keep = std::min<int16_t>(sketch_globals.point_count, int16_t(MAXIMUM_SHOWN_SKETCH_POINTS - count));
    memmove(sketch_globals.points, sketch_globals.points + (sketch_globals.point_count - keep),
        sizeof(sketch_point2d) * size_t(keep));
    if (count > 0) memcpy(sketch_globals.points + keep, points, sizeof(sketch_point2d) * size_t(count));
    sketch_globals.point_count = int16_t(keep + count);
}

// Least version: the overhead map is not drawn yet, so there is no colouring to apply once the points are gone.
void erase_sketch_points(boolean forward)
{
    sketch_globals.point_count = 0;
    if (forward) {
        command_sketch_data erase = {int16_t(1 << _command_sketch_erase_bit)};
        queue_sketch_command(&erase, 0, nullptr);
    }
}

int16_t get_shown_sketch_points(sketch_point2d *points, int16_t maximum)
{
    int16_t count = std::min(sketch_globals.point_count, maximum);
    if (count > 0) memcpy(points, sketch_globals.points, sizeof(sketch_point2d) * size_t(count));
    return sketch_globals.point_count;
}

// Least version: the map does not take presses on the ground yet, so no press is ever on it.
boolean get_overhead_map_click_location(world_point2d * /*location*/)
{
    return false;
}

} // namespace vesk

namespace vesk {

point2d overhead_map_window_size(int16_t screen_width, int16_t screen_height)
{
    auto width = [](int16_t w) -> int16_t { return w <= 800 ? 128 : w <= 1280 ? 256 : w <= 1680 ? 384 : 512; };
    auto height = [](int16_t h) -> int16_t { return h <= 640 ? 128 : h <= 1080 ? 256 : h <= 1400 ? 384 : 512; };
    return {width(screen_width), height(screen_height)};
}

float overhead_map_fitted_scale(int32_t screen_width, int32_t screen_height, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return 1.0f;
    float across = float(screen_width) / 1024.0f * 154.0f / float(width);
    float down = float(screen_height) / 768.0f * 154.0f / float(height);
    return std::min(across, down);
}

float clamp_overhead_map_scale(float scale, int32_t room_width, int32_t room_height, int32_t width, int32_t height)
{
    if (!(scale >= 0.5f)) return 0.5f;
    if (width <= 0 || height <= 0) return scale;
    float fit = std::min(float(room_width) / float(width), float(room_height) / float(height));
    return std::max(0.5f, std::min(scale, fit));
}

uint32_t pack_overhead_map_color(const rgb_color &color, int16_t encoding)
{
    uint32_t r = color.red >> 8, g = color.green >> 8, b = color.blue >> 8;
    switch (encoding) {
    case _16bit_555_encoding: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case _16bit_565_encoding: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case _32bit_encoding: return (r << 16) | (g << 8) | b;
    default: halt(); return 0;
    }
}

rgb_color shaded_color_to_rgb_color(uint32_t entry, int16_t encoding)
{
    switch (encoding) {
    case _16bit_565_encoding:
        return {uint16_t(entry & 0xF800), uint16_t(((entry >> 6) & 0x1F) << 11), uint16_t((entry & 0x1F) << 11), 0};
    case _16bit_555_encoding:
        return {uint16_t(((entry >> 10) & 0x1F) << 11), uint16_t(((entry >> 5) & 0x1F) << 11),
            uint16_t((entry & 0x1F) << 11), 0};
    case _32bit_encoding:
        return {uint16_t((entry >> 8) & 0xFF00), uint16_t(entry & 0xFF00), uint16_t((entry << 8) & 0xFFFF), 0};
    default: halt(); return {0, 0, 0, 0};
    }
}

rgb_color overhead_map_slot_color(int16_t slot)
{
    static const rgb_color common_overhead_map_colors[NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS] = {{65535, 65535, 0, 0},
        {0, 0, 65535, 0}, {65535, 65535, 0, 0}, {65535, 0, 0, 0}};
    static const rgb_color friend_foe_overhead_map_colors[2] = {{0, 65535, 0, 0}, {65535, 0, 0, 0}};
    if (slot >= 0 && slot < NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS) return common_overhead_map_colors[slot];
    // A slot past the two of friend and foe takes the neutral unit colour.
    int16_t t = int16_t(slot - NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS);
    return t >= 0 && t < 2 ? friend_foe_overhead_map_colors[t] : common_overhead_map_colors[_neutral_unit_color_index];
}

void choose_overhead_map_color_slots(byte *pixels, int32_t pixel_count, rgb_color palette[256], int16_t slot_count,
    byte slot_indexes[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS])
{
    slot_count = std::clamp<int16_t>(slot_count, 0, MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS);
    for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS; i++) slot_indexes[i] = 255;
    int32_t histogram[256] = {};
    for (int32_t i = 0; i < pixel_count; i++) histogram[pixels[i]]++;
    bool taken[256] = {};
    // Entry 0 is the transparent one: never a slot and never a remap target.
    taken[0] = true;
    byte remap[256];
    for (int16_t slot = 0; slot < slot_count; slot++) {
        int16_t least = -1;
        for (int16_t i = 1; i < 256; i++)
            if (!taken[i] && (least < 0 || histogram[i] < histogram[least])) least = i;
        if (least < 0) break;
        taken[least] = true;
        slot_indexes[slot] = byte(least);
        rgb_color remembered = palette[least];
        palette[least] = {0, 0, 0, 0};
        if (histogram[least] == 0) continue;
        int16_t closest = -1;
        int64_t closest_distance = 0;
        for (int16_t i = 1; i < 256; i++) {
            if (taken[i]) continue;
            int64_t dr = (int32_t(palette[i].red) - remembered.red) >> 4;
            int64_t dg = (int32_t(palette[i].green) - remembered.green) >> 4;
            int64_t db = (int32_t(palette[i].blue) - remembered.blue) >> 4;
            int64_t distance = 2 * dr * dr + 5 * dg * dg + db * db;
            if (closest < 0 || distance < closest_distance) closest = i, closest_distance = distance;
        }
        if (closest < 0) continue;
        for (int16_t i = 0; i < 256; i++) remap[i] = byte(i);
        remap[least] = byte(closest);
        // The counts stay those of the picture as loaded, so the slots follow from it alone.
        for (int32_t i = 0; i < pixel_count; i++) pixels[i] = remap[pixels[i]];
    }
}

void fill_overhead_map_shading_table(const rgb_color palette[256], int16_t slot_count,
    const byte slot_indexes[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS], const rgb_color *slot_colors, int16_t encoding,
    uint32_t table[256])
{
    for (int16_t i = 0; i < 256; i++) table[i] = pack_overhead_map_color(palette[i], encoding);
    table[0] = 0;
    slot_count = std::clamp<int16_t>(slot_count, 0, MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS);
    for (int16_t slot = 0; slot < slot_count; slot++)
        table[slot_indexes[slot]] = pack_overhead_map_color(slot_colors[slot], encoding);
}

const char *check_overhead_map_picture(const bitmap_data *picture, char *text, size_t text_size)
{
    const char *error = nullptr;
    if (!picture) {
        error = "bitmap not found in overhead map collection";
    } else if ((picture->flags & _1bit_transparency_encoded_flag) || (picture->flags & _no_row_address_table_flag)
        || picture->encoding != _8bit_encoding || picture->width <= 0 || picture->height <= 0
        || picture->bytes_per_row < picture->width) {
        error = "incorrect bitmap format for overhead map";
    } else if (picture->width > MAXIMUM_OVERHEAD_MAP_WIDTH || picture->height > MAXIMUM_OVERHEAD_MAP_HEIGHT) {
        snprintf(text, text_size, "overhead map dimensions exceed %dx%d", int(MAXIMUM_OVERHEAD_MAP_WIDTH),
            int(MAXIMUM_OVERHEAD_MAP_HEIGHT));
        return text;
    }
    if (!error) return nullptr;
    snprintf(text, text_size, "%s", error);
    return text;
}

point2d overhead_map_working_size(int16_t picture_width, int16_t picture_height, bool limited_terrain_visibility,
    bool doesnt_scroll, point2d window)
{
    if (!limited_terrain_visibility || doesnt_scroll) return {picture_width, picture_height};
    return {std::min(window.x, picture_width), std::min(window.y, picture_height)};
}

point2d overhead_map_sketch_granularity(int16_t picture_width, int16_t picture_height, bool covering_rule)
{
    if (!covering_rule) return {1, 1};
    auto cover = [](int16_t size) { return int16_t(std::max(1, (size + 255) / 256)); };
    return {cover(picture_width), cover(picture_height)};
}

void build_limited_overhead_map_window(const overhead_map_image &picture, overhead_map_image &window,
    int32_t mesh_width, int32_t mesh_height, point2d visibility_center, overhead_map_cell_test explored, void *context,
    point2d *offset, point2d *visual_offset)
{
    int32_t wi = picture.width, hi = picture.height, w = window.width, h = window.height;
    *offset = {0, 0};
    *visual_offset = {0, 0};
    if (wi <= 0 || hi <= 0 || w <= 0 || h <= 0 || mesh_width <= 0 || mesh_height <= 0) return;
    int32_t cx = (mesh_width - visibility_center.x) * wi / mesh_width;
    int32_t cy = visibility_center.y * hi / mesh_height;
    int32_t left = std::min(std::max(cx - w / 2, 0), std::max(wi - w, 0));
    int32_t top = std::max(std::min(cy - h / 2, hi - h), 0);
    *offset = {int16_t(left), int16_t(top)};
    int32_t step_x = (mesh_width << 16) / wi, step_y = (mesh_height << 16) / hi;
    int32_t min_x = w, max_x = -1, min_y = h, max_y = -1;
    int32_t fy = top * step_y;
    for (int32_t r = 0; r < h; r++, fy += step_y) {
        byte *row = window.pixels + r * window.bytes_per_row;
        const byte *source = r + top < hi ? picture.pixels + (r + top) * picture.bytes_per_row : nullptr;
        int32_t fx = (mesh_width << 16) - 1 - left * step_x;
        for (int32_t c = 0; c < w; c++, fx -= step_x) {
            bool seen = source && c + left < wi && explored(fx >> 16, fy >> 16, context);
            row[c] = seen ? source[c + left] : 0;
            if (seen) {
                min_x = std::min(min_x, c), max_x = std::max(max_x, c);
                min_y = std::min(min_y, r), max_y = std::max(max_y, r);
            }
        }
    }
    if (max_x >= 0)
        *visual_offset = {int16_t((w - (max_x - min_x)) / 2 - min_x), int16_t((h - (max_y - min_y)) / 2 - min_y)};
    static const int16_t cuts[4] = {4, 2, 1, 1};
    for (int32_t i = 0; i < 4 && i < h; i++) {
        int32_t cut = std::min<int32_t>(cuts[i], w);
        for (int32_t r : {i, h - 1 - i}) {
            byte *row = window.pixels + r * window.bytes_per_row;
            memset(row, 0, size_t(cut));
            memset(row + w - cut, 0, size_t(cut));
        }
    }
}

void draw_overhead_map_flag_icon(overhead_map_image &image, int32_t x, int32_t y, int16_t flag_type, byte color,
    bool inverted)
{
    static const byte banner_icon_bits[FLAG_ICON_WIDTH] = {0x3F, 0x3F, 0x33, 0x33, 0x3F, 0x3F};
    static const byte token_icon_bits[FLAG_ICON_WIDTH] = {0x33, 0x33, 0x0C, 0x0C, 0x33, 0x33};
    const byte *bits = flag_type == 0 ? banner_icon_bits : token_icon_bits;
    int32_t left = x - 3, top = y - 3;
    if (left < 0 || top < 0 || left + FLAG_ICON_WIDTH > image.width || top + FLAG_ICON_WIDTH > image.height) return;
    for (int32_t r = 0; r < FLAG_ICON_WIDTH; r++) {
        byte *row = image.pixels + (top + r) * image.bytes_per_row + left;
        for (int32_t c = 0; c < FLAG_ICON_WIDTH; c++)
            if (bool(bits[r] & (1 << c)) != inverted) row[c] = color;
    }
}

void draw_overhead_map_line(overhead_map_image &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, byte color)
{
    int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
    for (;;) {
        if (x0 >= 0 && y0 >= 0 && x0 < image.width && y0 < image.height)
            image.pixels[y0 * image.bytes_per_row + x0] = color;
        if (x0 == x1 && y0 == y1) break;
        int32_t e2 = 2 * error;
        if (e2 >= dy) error += dy, x0 += sx;
        if (e2 <= dx) error += dx, y0 += sy;
    }
}

void draw_overhead_map_blip(overhead_map_image &image, int32_t x, int32_t y, byte color)
{
    if (x < 0 || y < 0 || x + 1 >= image.width || y + 1 >= image.height) return;
    byte *row = image.pixels + y * image.bytes_per_row + x;
    row[0] = row[1] = color;
    row[image.bytes_per_row] = row[image.bytes_per_row + 1] = color;
}

void draw_overhead_map_sketch(overhead_map_image &image, const sketch_point2d *points, int16_t count,
    point2d granularity, float scale, point2d offset, byte color)
{
    auto place = [&](const sketch_point2d &p, int32_t *x, int32_t *y) {
        *x = int32_t(float(int32_t(p.x) * granularity.x - offset.x) * scale);
        *y = int32_t(float(int32_t(p.y) * granularity.y - offset.y) * scale);
    };
    for (int16_t i = 1; i < count; i++) {
        const sketch_point2d &a = points[i - 1], &b = points[i];
        if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0)) continue;
        int32_t x0, y0, x1, y1;
        place(a, &x0, &y0);
        place(b, &x1, &y1);
        draw_overhead_map_line(image, x0, y0, x1, y1, color);
    }
}

int16_t overhead_map_flag_slot(bool numbered, int16_t owner_team, bool local_team_captured_number, int16_t local_team,
    bool team_colors)
{
    int16_t team = numbered ? (local_team_captured_number ? local_team : int16_t(NONE)) : owner_team;
    if (team == NONE) return _neutral_flag_color_index;
    if (team_colors)
        return std::clamp<int16_t>(int16_t(NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + team), 0,
            MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS - 1);
    return team == local_team ? _friendly_unit_color_index : _enemy_unit_color_index;
}

bool is_valid_overhead_map_point(point2d pointer, point2d bounds_origin, float scale, bool limited_terrain_visibility,
    const overhead_map_image &image, point2d *point)
{
    if (!(scale > 0.0f)) return false;
    int32_t x = int32_t(float(pointer.x - bounds_origin.x) / scale);
    int32_t y = int32_t(float(pointer.y - bounds_origin.y) / scale);
    *point = {int16_t(std::clamp(x, -32768, 32767)), int16_t(std::clamp(y, -32768, 32767))};
    if (!limited_terrain_visibility) return true;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    return image.pixels[y * image.bytes_per_row + x] != 0;
}

bool overhead_map_drag_scale(int32_t dy, int32_t origin_y, float *scale)
{
    if (dy < 0 || origin_y < 0) return false;
    *scale = (float(dy) + 0.5f) / (float(origin_y) + 0.5f);
    return true;
}

void overhead_map_arrow_head(world_point2d a, world_point2d b, world_point2d tails[2])
{
    // The tangent of the head's half angle; the head is 2560 world units long whatever the ray's length.
    const double t = 0.5773077;
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0) {
        tails[0] = tails[1] = b;
        return;
    }
    double e = 2560.0 / length;
    tails[0] = {world_distance(b.x - e * (dx - t * dy)), world_distance(b.y - e * (dy + t * dx))};
    tails[1] = {world_distance(b.x - e * (dx + t * dy)), world_distance(b.y - e * (dy - t * dx))};
}

bool world_to_overhead_point(world_point2d world, int32_t mesh_width, int32_t mesh_height, int32_t image_width,
    int32_t image_height, point2d offset, float scale, int32_t bounds_width, int32_t bounds_height, point2d *result)
{
    float u = ((1.0f - float(world.x) / float(512 * mesh_width)) * float(image_width) - float(offset.x)) * scale;
    float v = (float(world.y) / float(512 * mesh_height) * float(image_height) - float(offset.y)) * scale;
    int32_t x = int32_t(u), y = int32_t(v);
    *result = {int16_t(std::clamp(x, -32768, 32767)), int16_t(std::clamp(y, -32768, 32767))};
    return x >= 0 && x < bounds_width && y >= 0 && y < bounds_height;
}

world_point2d overhead_map_click_to_world(point2d pointer, point2d bounds_origin, point2d offset, float scale,
    int32_t display_width, int32_t display_height, int32_t mesh_width, int32_t mesh_height)
{
    if (display_width <= 0 || display_height <= 0) return {0, 0};
    int64_t across = 512 * int64_t(mesh_width), down = 512 * int64_t(mesh_height);
    int64_t x = across
        + (int64_t(bounds_origin.x) - pointer.x - int64_t(scale * float(offset.x))) * across / display_width - 1;
    int64_t y = (int64_t(pointer.y) - bounds_origin.y + int64_t(scale * float(offset.y))) * down / display_height;
    return {world_distance(x), world_distance(y)};
}

void overhead_map_fade_transparencies(int16_t state, int32_t ticks, uint16_t *overlay, uint16_t *map)
{
    switch (state) {
    case _overhead_map_invisible: *overlay = 65535, *map = 65535; break;
    case _overhead_map_becoming_visible:
        *overlay = uint16_t(~uint32_t(ticks * 4369));
        *map = uint16_t(~uint32_t(ticks * 49151 / 15));
        break;
    case _overhead_map_visible: *overlay = 0, *map = OVERHEAD_MAP_TRANSPARENCY; break;
    case _overhead_map_becoming_transparent:
        *overlay = uint16_t(ticks * 4369);
        *map = uint16_t(ticks * 49151 / 15 + OVERHEAD_MAP_TRANSPARENCY);
        break;
    default: halt(); break;
    }
}

bool set_overhead_map_fade_visibility(overhead_map_fade &fade, bool visible)
{
    bool started = false;
    switch (fade.state) {
    case _overhead_map_invisible:
        if (visible) fade.state = _overhead_map_becoming_visible, fade.ticks = 0, started = true;
        break;
    case _overhead_map_becoming_visible:
        if (!visible) fade.state = _overhead_map_becoming_transparent, fade.ticks = 14 - fade.ticks;
        break;
    case _overhead_map_visible:
        if (!visible) fade.state = _overhead_map_becoming_transparent, fade.ticks = 0;
        break;
    case _overhead_map_becoming_transparent:
        if (visible) fade.state = _overhead_map_becoming_visible, fade.ticks = 14 - fade.ticks;
        break;
    default: halt(); return false;
    }
    fade.ticks = std::clamp<int32_t>(fade.ticks, 0, OVERHEAD_MAP_FADE_TICKS);
    overhead_map_fade_transparencies(fade.state, fade.ticks, &fade.overlay_transparency, &fade.map_transparency);
    return started;
}

void advance_overhead_map_fade(overhead_map_fade &fade, int32_t ticks)
{
    fade.ticks += std::max<int32_t>(ticks, 0);
    if (fade.ticks >= OVERHEAD_MAP_FADE_TICKS) {
        if (fade.state == _overhead_map_becoming_visible) fade.state = _overhead_map_visible;
        else if (fade.state == _overhead_map_becoming_transparent) fade.state = _overhead_map_invisible;
    }
    overhead_map_fade_transparencies(fade.state, std::min<int32_t>(fade.ticks, OVERHEAD_MAP_FADE_TICKS),
        &fade.overlay_transparency, &fade.map_transparency);
}

int16_t overhead_map_unit_slot(const overhead_map_unit_facts &unit)
{
    if (unit.ambient_life_class) return NONE;
    int16_t slot;
    if (unit.ambient) {
        slot = unit.targetable_when_ambient ? _enemy_unit_color_index : _neutral_flag_color_index;
        if (unit.invisible_on_overhead_map && !unit.hunted) slot = NONE;
    } else if (unit.friendly_or_allied) {
        slot = unit.owned_and_obeying ? _friendly_unit_color_index : _neutral_unit_color_index;
    } else {
        slot = unit.enemies_shown && !unit.hidden_from_enemies ? _enemy_unit_color_index : NONE;
    }
    if (slot == NONE) return NONE;
    if (unit.team_colors) slot = int16_t(NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + unit.team);
    if (unit.visibility_tested && !unit.cell_visible) return NONE;
    // A unit without a team lands in the slot before the first team's.
    if (unit.network_without_local_team) slot = int16_t(NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + unit.team);
    if (unit.hunted) slot = _neutral_flag_color_index;
    return std::clamp<int16_t>(slot, 0, MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS - 1);
}

void sort_overhead_map_blips(overhead_map_blip *blips, int16_t count)
{
    auto rank = [](int16_t slot) {
        switch (slot) {
        case _neutral_unit_color_index: return 1;
        case _neutral_flag_color_index: return 2;
        case _enemy_unit_color_index: return 3;
        case _friendly_unit_color_index: return 4;
        default: return 0;
        }
    };
    std::stable_sort(blips, blips + std::max<int16_t>(count, 0),
        [&](const overhead_map_blip &a, const overhead_map_blip &b) {
            return rank(a.color_index) < rank(b.color_index);
        });
}

void send_overhead_map_sketch_queue(overhead_map_sketch_queue &queue, bool end_of_stroke, int16_t flags,
    overhead_map_sketch_sender send)
{
    int16_t n = std::clamp<int16_t>(queue.count, 0, MAXIMUM_QUEUED_SKETCH_POINTS);
    if (n == 0) {
        if (flags) send(flags, 0, nullptr);
        return;
    }
    sketch_point2d points[MAXIMUM_POINTS_PER_SKETCH_COMMAND];
    memcpy(points, queue.points, sizeof(sketch_point2d) * size_t(n));
    points[n] = {0, 0};
    if (end_of_stroke) submit_sketch_points_to_overhead_map(NONE, 1, &points[n]);
    send(flags, int16_t(n + 1), points);
    if (end_of_stroke) {
        queue.count = 0;
    } else {
        queue.points[0] = points[n - 1];
        queue.count = 1;
    }
}

bool queue_overhead_map_sketch_point(overhead_map_sketch_queue &queue, sketch_point2d point, int32_t now,
    overhead_map_sketch_sender send)
{
    bool accept = true;
    if (queue.count > 0) {
        const sketch_point2d &last = queue.points[queue.count - 1];
        int32_t dx = int32_t(point.x) - last.x, dy = int32_t(point.y) - last.y;
        uint32_t d = isqrt(uint32_t(dx * dx + dy * dy));
        if (d <= uint32_t(MINIMUM_SKETCH_SPATIAL_OFFSET)) accept = false;
        else if (d <= uint32_t(MAXIMUM_SKETCH_SPATIAL_OFFSET) && now - queue.last_point_time < 1) accept = false;
    }
    if (queue.count >= MAXIMUM_QUEUED_SKETCH_POINTS) {
        send_overhead_map_sketch_queue(queue, false, 0, send);
        return false;
    }
    if (!accept) return false;
    queue.points[queue.count++] = point;
    queue.last_point_time = now;
    submit_sketch_points_to_overhead_map(NONE, 1, &point);
    if (queue.count >= MAXIMUM_QUEUED_SKETCH_POINTS) send_overhead_map_sketch_queue(queue, false, 0, send);
    return true;
}

} // namespace vesk
