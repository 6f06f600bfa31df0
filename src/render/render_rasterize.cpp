// render_rasterize.cpp: drawing a sorted frame: the software procedure tables by pixel format, the text rectangles,
// the post-rasterisation effects and the rasteriser's life per map.

#include "render/render_rasterize.h"

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "graphics/bitmap_text.h"
#include "render/hardware_rasterizers.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "render/render_sort.h"
#include "shell/screen.h"

namespace vesk {

// ---- the software procedures

// Least version: the model, object triangle and rectangle rasterisers are not built yet; their surfaces draw as
// nothing, which leaves the frame as the builders before them drew it.
void rasterize_model_triangle_16bit_555(bitmap_data *, render_model_triangle *)
{
}
void rasterize_triangle_16bit_555(bitmap_data *, render_triangle *)
{
}
void rasterize_rectangle_16bit_555(bitmap_data *, render_rectangle *)
{
}
void rasterize_filled_rectangle_16bit_555(bitmap_data *, render_filled_rectangle *)
{
}
void rasterize_model_triangle_16bit_565(bitmap_data *, render_model_triangle *)
{
}
void rasterize_triangle_16bit_565(bitmap_data *, render_triangle *)
{
}
void rasterize_rectangle_16bit_565(bitmap_data *, render_rectangle *)
{
}
void rasterize_filled_rectangle_16bit_565(bitmap_data *, render_filled_rectangle *)
{
}
void rasterize_model_triangle_32bit(bitmap_data *, render_model_triangle *)
{
}
void rasterize_triangle_32bit(bitmap_data *, render_triangle *)
{
}
void rasterize_rectangle_32bit(bitmap_data *, render_rectangle *)
{
}
void rasterize_filled_rectangle_32bit(bitmap_data *, render_filled_rectangle *)
{
}

// ---- the frame

const rasterization_procs procs_16bit_555 = {rasterize_model_triangle_16bit_555, rasterize_mesh_triangle_16bit_555,
    rasterize_triangle_16bit_555, rasterize_rectangle_16bit_555, rasterize_filled_rectangle_16bit_555};
const rasterization_procs procs_16bit_565 = {rasterize_model_triangle_16bit_565, rasterize_mesh_triangle_16bit_565,
    rasterize_triangle_16bit_565, rasterize_rectangle_16bit_565, rasterize_filled_rectangle_16bit_565};
const rasterization_procs procs_32bit = {rasterize_model_triangle_32bit, rasterize_mesh_triangle_32bit,
    rasterize_triangle_32bit, rasterize_rectangle_32bit, rasterize_filled_rectangle_32bit};

namespace {

struct rasterize_globals_data {
    post_effect post_effects[MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS];
    int16_t number_of_registered_post_effects;
};

rasterize_globals_data rasterize_globals;

int compare_post_effects(const void *effect1, const void *effect2)
{
    return static_cast<const post_effect *>(effect2)->priority - static_cast<const post_effect *>(effect1)->priority;
}

struct software_pass {
    uint16_t required;
    uint16_t prohibited;
};
// Media first, reflections over them, then the rest; a surface both media and reflection is drawn in both.
constexpr software_pass software_passes[] = {
    {_surface_media_flag, _surface_discarded_flag},
    {_surface_reflection_flag, _surface_discarded_flag},
    {0, _surface_discarded_flag | _surface_media_flag | _surface_reflection_flag},
};

} // namespace

const rasterization_procs *get_rasterization_procs(int16_t encoding)
{
    if (encoding == _16bit_565_encoding) return &procs_16bit_565;
    if (encoding == _32bit_encoding) return &procs_32bit;
    return &procs_16bit_555;
}

void rasterize_scene_software(view_data *view, render_surface_list *surfaces)
{
    rasterize_surfaces_software(view, surfaces, get_rasterization_procs(active_screen.encoding));
}

void rasterize_surfaces_software(view_data *view, render_surface_list *surfaces, const rasterization_procs *procs)
{
    bitmap_data *screen = view->screen;
    for (const software_pass &pass : software_passes) {
        for (render_surface *surface = surfaces->last_surface; surface; surface = surface->previous_surface) {
            if ((surface->flags & pass.required) != pass.required || (surface->flags & pass.prohibited)) continue;
            switch (surface->subtype) {
            case _surface_subtype_mesh_triangle:
                procs->rasterize_mesh_triangle(screen, reinterpret_cast<render_triangle *>(surface));
                break;
            case _surface_subtype_model_triangle:
                procs->rasterize_model_triangle(screen, reinterpret_cast<render_model_triangle *>(surface));
                break;
            case _surface_subtype_object_triangle:
                procs->rasterize_triangle(screen, reinterpret_cast<render_triangle *>(surface));
                break;
            case _surface_subtype_object_rectangle:
                procs->rasterize_rectangle(screen, reinterpret_cast<render_rectangle *>(surface));
                break;
            case _surface_subtype_filled_rectangle:
                procs->rasterize_filled_rectangle(screen, reinterpret_cast<render_filled_rectangle *>(surface));
                break;
            default: // text rectangles are drawn after the scene
                break;
            }
        }
    }
}

void rasterize_text_rectangles(void *context, render_surface **rectangles, uint32_t count)
{
    view_data *view = static_cast<view_data *>(context);
    for (uint32_t i = 0; i < count; ++i) {
        const render_text_rectangle *text = reinterpret_cast<const render_text_rectangle *>(rectangles[i]);
        rectangle2d bounds = {text->y0, text->x0, text->y1, text->x1};
        draw_string(view->screen, nullptr, &bounds, nullptr, text->font_index, text->style, &text->color,
            text->string, text->text_flags, text->header.transparency);
    }
}

void rasterize_scene(view_data *view, render_surface_list *surfaces)
{
    if (view->screen && is_hardware_encoding(view->screen->encoding)) {
        rasterize_scene_hardware(view, surfaces);
    } else if (view->screen) {
        rasterize_scene_software(view, surfaces);
    }
    if (get_surface_category(_surface_category_text_rectangles)->count > 0)
        rasterize_surface_category(view, _surface_category_text_rectangles, -1, false, 0, rasterize_text_rectangles);
    update_fps_only();
    if (view->flags & _render_view_omit_rasterization_effects_flag) return;
    // An effect may register no other, but the count is read afresh after each one all the same.
    for (int16_t i = 0; i < rasterize_globals.number_of_registered_post_effects; ++i)
        rasterize_globals.post_effects[i].function_pointer(view);
}

void register_postrasterization_effect(int32_t priority, postrasterization_effect_proc function)
{
    if (!vassert_true(rasterize_globals.number_of_registered_post_effects < MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS,
            "number_of_registered_post_effects<MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS"))
        return;
    rasterize_globals.post_effects[rasterize_globals.number_of_registered_post_effects++] = {priority, function};
    qsort_private(rasterize_globals.post_effects, size_t(rasterize_globals.number_of_registered_post_effects),
        sizeof(post_effect), compare_post_effects);
}

int16_t get_number_of_registered_post_effects()
{
    return rasterize_globals.number_of_registered_post_effects;
}

const post_effect *get_registered_post_effect(int16_t index)
{
    return index >= 0 && index < rasterize_globals.number_of_registered_post_effects
        ? &rasterize_globals.post_effects[index]
        : nullptr;
}

void reset_postrasterization_effects()
{
    rasterize_globals.number_of_registered_post_effects = 0;
}

void initialize_rasterizer()
{
}

bool initialize_rasterizer_for_new_map()
{
    bool initialized = true;
    if (active_screen.rasterizer_code == _rasterizer_software) {
        clear_backbuffer();
    } else {
        initialized = initialize_hardware_rasterizer_for_new_map();
        if (initialized) {
            get_framebuffer_bit_depth_and_encoding_hardware(&active_screen.bit_depth, &active_screen.encoding);
            clear_backbuffer();
        }
    }
    active_screen.rasterizer_initialized = initialized;
    return initialized;
}

void dispose_rasterizer_from_old_map()
{
    if (active_screen.rasterizer_code != _rasterizer_software) {
        dispose_hardware_rasterizer_from_old_map();
    } else {
        clear_backbuffer();
        display_backbuffer(nullptr);
    }
    active_screen.rasterizer_initialized = false;
}

// ---- the terrain triangles
//
// The terrain covers most of the screen, so the set-up does all the work once per triangle (one division, the
// reciprocal of twice the area) and the rows advance by additions only. One texel is sampled for every two pixels;
// the shading table turns a light level and a colour index straight into a finished pixel.

const int16_t secondary_address_offset_table[16] = {
    -1, -512, -511, -512,
    -513, 0, 0, 1,
    -1, 0, 0, 513,
    512, 511, 512, 1,
};

namespace {

enum : int16_t {
    _triangle_before_left_turning_point,
    _triangle_before_right_turning_point,
    _triangle_after_turning_point,
};

inline constexpr int32_t FILTER_WIDTH_BITS = 2;
inline constexpr int32_t FILTER_WIDTH = 4;
inline constexpr int32_t FILTER_WIDTH_MASK = 3;
inline constexpr int32_t FILTER_WIDTH_DOWNSHIFT = 19;
inline constexpr int32_t FILTER_HEIGHT_DOWNSHIFT = 17;
inline constexpr int32_t FILTER_HEIGHT_MASK = 12;
static_assert(FILTER_WIDTH == 1 << FILTER_WIDTH_BITS && FILTER_HEIGHT_MASK == FILTER_WIDTH_MASK << FILTER_WIDTH_BITS);

inline constexpr int32_t TEXEL_DOWNSHIFT = 21;
inline constexpr int32_t TEXEL_MASK = VOLATILE_MAP_WIDTH - 1;

// Fixed-point products that wrap, as the accumulators do.
inline int32_t wrapping_multiply(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

inline bool fits_16_bits(int32_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

inline int32_t texel_index(int32_t u, int32_t v)
{
    return ((v >> TEXEL_DOWNSHIFT) & TEXEL_MASK) * VOLATILE_MAP_WIDTH + ((u >> TEXEL_DOWNSHIFT) & TEXEL_MASK);
}

inline byte *screen_row(bitmap_data *screen, int32_t y)
{
    return screen->flags & _no_row_address_table_flag
        ? screen->row_addresses[0] + int64_t(y) * screen->bytes_per_row
        : screen->row_addresses[y];
}

// The pixel formats: 16-bit screens take 64 light levels from the shadow byte's top six bits, 32-bit ones all 256.
struct pixels_16bit {
    using pixel = uint16_t;
    static constexpr int32_t level_shift = 2;
    static void store(byte *p, pixel value) { store16(p, value); }
    static pixel shade(const byte *table, int32_t level, int32_t color)
    {
        return load16(table + 2 * (level * 256 + color));
    }
};
struct pixels_32bit {
    using pixel = uint32_t;
    static constexpr int32_t level_shift = 0;
    static void store(byte *p, pixel value) { store32(p, value); }
    static pixel shade(const byte *table, int32_t level, int32_t color)
    {
        return load32(table + 4 * (level * 256 + color));
    }
};

template <typename format> struct mesh_span_drawer {
    const byte *color_map;
    const byte *shadow_map;
    const byte *shading_table;
    const byte *blend_table;
    bool filtered;

    typename format::pixel plain(int32_t u, int32_t v) const
    {
        int32_t i = texel_index(u, v);
        return format::shade(shading_table, shadow_map[i] >> format::level_shift, color_map[i]);
    }
    typename format::pixel sample(int32_t u, int32_t v) const
    {
        if (!filtered) return plain(u, v);
        int32_t i = texel_index(u, v);
        int32_t a = color_map[i];
        int32_t o = secondary_address_offset_table[((u >> FILTER_WIDTH_DOWNSHIFT) & FILTER_WIDTH_MASK)
            + ((v >> FILTER_HEIGHT_DOWNSHIFT) & FILTER_HEIGHT_MASK)];
        int32_t b = color_map[i + o];
        int32_t c = blend_table[b * 256 + a];
        return format::shade(shading_table, shadow_map[i + o] >> format::level_shift, c);
    }

    // Pixels x0..x1 - 1 of a row, two at a time from one sample each.
    void draw(byte *row, int32_t x0, int32_t x1, int32_t u, int32_t v, int32_t du, int32_t dv) const
    {
        using pixel = typename format::pixel;
        constexpr int32_t size = int32_t(sizeof(pixel));
        byte *p = row + int64_t(x0) * size;
        int32_t count = x1 - x0;
        pixel value = 0;
        // Alone when it is the only one, or when it would leave the pairs off a 4-byte boundary.
        if (count == 1 || (size == 2 && (reinterpret_cast<uintptr_t>(p) & 3))) {
            value = plain(u, v);
            format::store(p, value);
            p += size;
            u += du;
            v += dv;
            --count;
        }
        int32_t du2 = wrapping_multiply(du, 2), dv2 = wrapping_multiply(dv, 2);
        for (; count >= 2; count -= 2) {
            value = sample(u, v);
            format::store(p, value);
            format::store(p + size, value);
            p += 2 * size;
            u += du2;
            v += dv2;
        }
        if (count == 1) format::store(p, value);
    }
};

template <typename format>
void rasterize_mesh_triangle_corners(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered)
{
    if (!volatile_color_map || !volatile_shadow_map || !volatile_color_map_shading_table
        || (filtered && !volatile_color_map_blend_table)) {
        return;
    }
    mesh_span_drawer<format> drawer = {volatile_color_map, volatile_shadow_map, volatile_color_map_shading_table,
        volatile_color_map_blend_table, filtered};

    // 1. The top vertex, and the corners after and before it.
    int32_t y0 = corners[0].y, y1 = corners[1].y, y2 = corners[2].y;
    int32_t top = (y0 < y1 && y0 < y2) ? 0 : y0 < y1 ? 2 : y1 < y2 ? 1 : 2;
    const mesh_triangle_corner &t = corners[top];
    const mesh_triangle_corner &r = corners[(top + 1) % 3];
    const mesh_triangle_corner &l = corners[(top + 2) % 3];

    // Deltas in 32 bits: a triangle outside the 16-bit range, or without area, draws nothing.
    int32_t dx_left = l.x - t.x, dy_left = l.y - t.y, dx_right = r.x - t.x, dy_right = r.y - t.y;
    int32_t dx_bottom = r.x - l.x, dy_bottom = r.y - l.y;
    if (!fits_16_bits(dx_left) || !fits_16_bits(dy_left) || !fits_16_bits(dx_right) || !fits_16_bits(dy_right)
        || !fits_16_bits(dx_bottom) || !fits_16_bits(dy_bottom)) {
        return;
    }

    // 2. The edge that turns first.
    int16_t state;
    int32_t first_rows, second_rows;
    if (l.y <= r.y) {
        state = _triangle_before_left_turning_point;
        first_rows = dy_left;
        second_rows = dy_bottom;
    } else {
        state = _triangle_before_right_turning_point;
        first_rows = dy_right;
        second_rows = -dy_bottom;
    }
    if (first_rows < 0 || second_rows < 0) return;
    const mesh_triangle_corner &turn = state == _triangle_before_left_turning_point ? l : r;
    const mesh_triangle_corner &other = state == _triangle_before_left_turning_point ? r : l;
    int32_t turn_x = int32_t(turn.x) << 16;
    int32_t turn_step = second_rows ? int32_t((int64_t(other.x - turn.x) << 16) / second_rows) : 0;

    // 3. Gradients from the reciprocal of twice the area.
    int32_t area = dy_left * dx_right - dx_left * dy_right;
    if (area == 0) return;
    int32_t reciprocal = (1 << 24) / area;
    int32_t du_left = int16_t(l.u - t.u), du_right = int16_t(r.u - t.u);
    int32_t dv_left = int16_t(l.v - t.v), dv_right = int16_t(r.v - t.v);
    int32_t du_dx = wrapping_multiply(reciprocal, dy_left * du_right - dy_right * du_left);
    int32_t du_dy = wrapping_multiply(reciprocal, du_left * dx_right - du_right * dx_left);
    int32_t dv_dx = wrapping_multiply(reciprocal, dy_left * dv_right - dy_right * dv_left);
    int32_t dv_dy = wrapping_multiply(reciprocal, dv_left * dx_right - dv_right * dx_left);
    int32_t left_step = dy_left ? int32_t((int64_t(dx_left) << 16) / dy_left) : 0;
    int32_t right_step = dy_right ? int32_t((int64_t(dx_right) << 16) / dy_right) : 0;

    // 4. Everything starts at the top vertex.
    int32_t left_x = int32_t(t.x) << 16, right_x = left_x;
    int32_t row_u = int32_t(uint32_t(t.u) << 24), row_v = int32_t(uint32_t(t.v) << 24);
    int32_t y = t.y;

    // 5. Rows above the screen are stepped over, into the second part when the first lies wholly above.
    int32_t second_part_skip = 0;
    if (y < 0) {
        int32_t rows = -y;
        left_x += wrapping_multiply(left_step, rows);
        right_x += wrapping_multiply(right_step, rows);
        row_u += wrapping_multiply(du_dy, rows);
        row_v += wrapping_multiply(dv_dy, rows);
        first_rows -= rows;
        y = 0;
        if (first_rows < 0) {
            second_part_skip = -first_rows;
            turn_x += wrapping_multiply(turn_step, second_part_skip);
            first_rows = 0;
        }
    }

    for (int32_t part = 0; part < 2; ++part) {
        int32_t rows = first_rows;
        if (part == 1) {
            // The turning edge takes its new start and step.
            if (state == _triangle_before_left_turning_point) {
                left_x = turn_x;
                left_step = turn_step;
            } else {
                right_x = turn_x;
                right_step = turn_step;
            }
            state = _triangle_after_turning_point;
            rows = second_rows - second_part_skip;
        }
        // 6. At most to the bottom of the screen.
        if (rows > screen->height - y) rows = screen->height - y;
        for (; rows > 0; --rows, ++y) {
            int32_t x0 = left_x >> 16, x1 = right_x >> 16;
            if (x0 < 0) x0 = 0;
            if (x1 > screen->width) x1 = screen->width;
            if (x0 < x1) {
                int32_t offset = int16_t(x0 - t.x);
                drawer.draw(screen_row(screen, y), x0, x1, row_u + wrapping_multiply(offset, du_dx),
                    row_v + wrapping_multiply(offset, dv_dx), du_dx, dv_dx);
            }
            left_x += left_step;
            right_x += right_step;
            row_u += du_dy;
            row_v += dv_dy;
        }
    }
}

} // namespace

void rasterize_mesh_triangle_corners_16bit(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered)
{
    rasterize_mesh_triangle_corners<pixels_16bit>(screen, corners, filtered);
}

void rasterize_mesh_triangle_corners_32bit(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered)
{
    rasterize_mesh_triangle_corners<pixels_32bit>(screen, corners, filtered);
}

namespace {

void corners_of(const render_triangle *surface, mesh_triangle_corner corners[3])
{
    for (int16_t k = 0; k < VERTICES_PER_TRIANGLE; ++k) {
        const render_corner &corner = surface->corners[k];
        corners[k] = {corner.vertex->screen.x, corner.vertex->screen.y, corner.interpolants[_texture_u],
            corner.interpolants[_texture_v]};
    }
}

} // namespace

// 555 and 565 differ only in the shading table's pixels.
void rasterize_mesh_triangle_16bit_555(bitmap_data *destination, render_triangle *surface)
{
    mesh_triangle_corner corners[VERTICES_PER_TRIANGLE];
    corners_of(surface, corners);
    rasterize_mesh_triangle_corners_16bit(destination, corners, surface->header.flags & _surface_filtered_flag);
}

void rasterize_mesh_triangle_16bit_565(bitmap_data *destination, render_triangle *surface)
{
    rasterize_mesh_triangle_16bit_555(destination, surface);
}

void rasterize_mesh_triangle_32bit(bitmap_data *destination, render_triangle *surface)
{
    mesh_triangle_corner corners[VERTICES_PER_TRIANGLE];
    corners_of(surface, corners);
    rasterize_mesh_triangle_corners_32bit(destination, corners, surface->header.flags & _surface_filtered_flag);
}

} // namespace vesk
