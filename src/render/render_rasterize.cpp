// render_rasterize.cpp: drawing a sorted frame: the software procedure tables by pixel format, the text rectangles,
// the post-rasterisation effects and the rasteriser's life per map.

#include "render/render_rasterize.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "render/render_sort.h"

namespace vesk {

// ---- the frame

const rasterization_procs procs_16bit_555 = {rasterize_model_triangle_16bit_555, rasterize_mesh_triangle_16bit_555,
    rasterize_triangle_16bit_555, rasterize_rectangle_16bit_555, rasterize_filled_rectangle_16bit_555};
// The entries are positional. The mesh and object triangle procedures take the same parameter
// types, so swapping those two would still compile and send terrain to the wrong rasteriser.
const rasterization_procs procs_16bit_565 = {rasterize_model_triangle_16bit_565, rasterize_mesh_triangle_16bit_565,
    rasterize_triangle_16bit_565, rasterize_rectangle_16bit_565, rasterize_filled_rectangle_16bit_565};
const rasterization_procs procs_32bit = {rasterize_model_triangle_32bit, rasterize_mesh_triangle_32bit,
    rasterize_triangle_32bit, rasterize_rectangle_32bit, rasterize_filled_rectangle_32bit};

namespace {

// Only the first number_of_registered_post_effects entries of the array count, and registration
// keeps them sorted by falling priority, so running them by rising index runs the highest priority
// first.
struct rasterize_globals_data {
    post_effect post_effects[MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS];
    int16_t number_of_registered_post_effects;
};

rasterize_globals_data rasterize_globals;

// Reversed subtraction gives a falling order: for priorities 10 and 3 it answers 3 - 10 = -7,
// which puts the 10 first. Equal priorities compare as 0, so their order is left to the sort. The
// difference of two priorities has to fit an int.
int compare_post_effects(const void *effect1, const void *effect2)
{
    return static_cast<const post_effect *>(effect2)->priority - static_cast<const post_effect *>(effect1)->priority;
}

// A surface joins a pass when it has all the required bits and none of the prohibited ones. A
// required value of 0 therefore asks for nothing.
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

// An encoding other than 565 or 32-bit falls through to the 555 table, so the result is never
// null.
const rasterization_procs *get_rasterization_procs(int16_t encoding)
{
    if (encoding == _16bit_565_encoding) return &procs_16bit_565;
    if (encoding == _32bit_encoding) return &procs_32bit;
    return &procs_16bit_555;
}

// The table is chosen by the encoding of active_screen while the pixels go to view->screen, so the
// two have to share one pixel format.
void rasterize_scene_software(view_data *view, render_surface_list *surfaces)
{
    rasterize_surfaces_software(view, surfaces, get_rasterization_procs(active_screen.encoding));
}

// Walks the whole list once per pass and sends each surface that qualifies to the procedure for
// its subtype. The casts rely on the common surface header standing at the start of each concrete
// surface type, and on subtype telling which type it is.
void rasterize_surfaces_software(view_data *view, render_surface_list *surfaces, const rasterization_procs *procs)
{
    bitmap_data *screen = view->screen;
    for (const software_pass &pass : software_passes) {
        // The walk starts at the tail and follows the previous links, so within a pass the
        // surfaces nearer the head are drawn later and cover the ones before them.
        for (render_surface *surface = surfaces->last_surface; surface; surface = surface->previous_surface) {
            // A surface flagged both media and reflection passes this test in the first two passes
            // and is refused by the third. An unflagged one is refused by the first two and drawn
            // in the third.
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

// Has the callback shape that rasterize_surface_category expects. The context is the view that
// rasterize_scene handed over, and each pointer must be a text rectangle, since it is cast without
// a look at its subtype.
void rasterize_text_rectangles(void *context, render_surface **rectangles, uint32_t count)
{
    view_data *view = static_cast<view_data *>(context);
    for (uint32_t i = 0; i < count; ++i) {
        const render_text_rectangle *text = reinterpret_cast<const render_text_rectangle *>(rectangles[i]);
        // The bounds are filled in the order y, x, y, x, not x first.
        rectangle2d bounds = {text->y0, text->x0, text->y1, text->x1};
        draw_string(view->screen, nullptr, &bounds, nullptr, text->font_index, text->style, &text->color, text->string,
            text->text_flags, text->header.transparency);
    }
}

// Draws one frame in a fixed order: surfaces, text, the frame rate, then the registered effects.
// The encoding of the view's own screen picks hardware or software, and a view without a screen
// skips only the surface step.
void rasterize_scene(view_data *view, render_surface_list *surfaces)
{
    if (view->screen && is_hardware_encoding(view->screen->encoding)) {
        rasterize_scene_hardware(view, surfaces);
    } else if (view->screen) {
        rasterize_scene_software(view, surfaces);
    }
    // Text has its own category and comes after the surfaces so that it lies on top of them. An
    // empty category is skipped without a call.
    if (get_surface_category(_surface_category_text_rectangles)->count > 0)
        rasterize_surface_category(view, _surface_category_text_rectangles, -1, false, 0, rasterize_text_rectangles);
    // Comes before the flag test, so a view that omits the effects still gets this update.
    update_fps_only();
    if (view->flags & _render_view_omit_rasterization_effects_flag) return;
    // An effect may register no other, but the count is read afresh after each one all the same.
    for (int16_t i = 0; i < rasterize_globals.number_of_registered_post_effects; ++i)
        rasterize_globals.post_effects[i].function_pointer(view);
}

// Adds an effect and sorts the whole array again, so callers may register in whatever order they
// like. When the array is full the assertion reports it and the effect is dropped, leaving the
// earlier ones untouched.
void register_postrasterization_effect(int32_t priority, postrasterization_effect_proc function)
{
    if (!vassert_true(rasterize_globals.number_of_registered_post_effects < MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS,
            "number_of_registered_post_effects<MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS"))
        return;
    // The count goes up before the sort below, which has to take in the new last entry.
    rasterize_globals.post_effects[rasterize_globals.number_of_registered_post_effects++] = {priority, function};
    qsort_private(rasterize_globals.post_effects, size_t(rasterize_globals.number_of_registered_post_effects),
        sizeof(post_effect), compare_post_effects);
}

int16_t get_number_of_registered_post_effects()
{
    return rasterize_globals.number_of_registered_post_effects;
}

// The index is a place in priority order, not in order of registration. The pointer leads into the
// shared array, so a later registration can move a different effect under it. An index out of
// range gives null.
const post_effect *get_registered_post_effect(int16_t index)
{
    return index >= 0 && index < rasterize_globals.number_of_registered_post_effects
        ? &rasterize_globals.post_effects[index]
        : nullptr;
}

// Resetting the count is enough: the old entries stay in memory, but neither the frame loop nor
// the accessor reads past the count.
void reset_postrasterization_effects()
{
    rasterize_globals.number_of_registered_post_effects = 0;
}

// Nothing is set up here; the work is done for each map in initialize_rasterizer_for_new_map.
void initialize_rasterizer()
{
}

// Readies the rasteriser for a map and records the outcome in active_screen as well as returning
// it. The software path cannot fail; the hardware path clears the back buffer only after its own
// set-up has worked.
bool initialize_rasterizer_for_new_map()
{
    bool initialized = true;
    if (active_screen.rasterizer_code == _rasterizer_software) {
        clear_backbuffer();
    } else {
        initialized = initialize_hardware_rasterizer_for_new_map();
        if (initialized) {
            // The bit depth and encoding in use are known only once the hardware is up. They are
            // stored before the clear, so active_screen already describes the new buffer by then.
            get_framebuffer_bit_depth_and_encoding_hardware(&active_screen.bit_depth, &active_screen.encoding);
            clear_backbuffer();
        }
    }
    active_screen.rasterizer_initialized = initialized;
    return initialized;
}

// The counterpart of initialize_rasterizer_for_new_map. The software path clears the back buffer
// and shows it, so the last frame of the old map does not stay on the screen.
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

// One row per sub-texel row, one column per sub-texel column.
// clang-format off
const int16_t secondary_address_offset_table[16] = {
    -1, -512, -511, -512,
    -513, 0, 0, 1,
    -1, 0, 0, 513,
    512, 511, 512, 1,
};
// clang-format on

namespace {

// The pair loop's plain form: the reference its faster forms are tested against.
bool mesh_span_plain_form = false;
// The faster form's texel offsets taken in batches where the processor can.
bool mesh_span_batches = true;

// Tells which side edge ends first and must be replaced halfway down the triangle. The last value
// marks that the replacement has been made.
enum : int16_t {
    _triangle_before_left_turning_point,
    _triangle_before_right_turning_point,
    _triangle_after_turning_point,
};

// The filter splits a texel into a 4 by 4 grid of sub-texel positions, two bits each way, which
// index the 16 entries of secondary_address_offset_table.
inline constexpr int32_t FILTER_WIDTH_BITS = 2;
inline constexpr int32_t FILTER_WIDTH = 4;
inline constexpr int32_t FILTER_WIDTH_MASK = 3;
// Two less than TEXEL_DOWNSHIFT, so it brings down the two highest fraction bits of u, just below
// the texel number.
inline constexpr int32_t FILTER_WIDTH_DOWNSHIFT = 19;
// Two less again, so the same two fraction bits of v land in bits 2 and 3, already multiplied by
// 4. With v's bits at 3 and u's at 1 the index is 12 + 1 = 13.
inline constexpr int32_t FILTER_HEIGHT_DOWNSHIFT = 17;
inline constexpr int32_t FILTER_HEIGHT_MASK = 12;
static_assert(FILTER_WIDTH == 1 << FILTER_WIDTH_BITS && FILTER_HEIGHT_MASK == FILTER_WIDTH_MASK << FILTER_WIDTH_BITS);

// Texture coordinates are walked with 21 fraction bits. Corner coordinates enter shifted up by 24,
// so one corner unit spans 2^24 / 2^21 = 8 texels and the 512-texel map repeats every 64 units.
inline constexpr int32_t TEXEL_DOWNSHIFT = 21;
inline constexpr int32_t TEXEL_MASK = VOLATILE_MAP_WIDTH - 1;

// Fixed-point products that wrap, as the accumulators do.
inline int32_t wrapping_multiply(int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, so the product is taken unsigned, modulo 2^32. For
    // example 0x40000000 times 4 gives 0.
    return int32_t(uint32_t(a) * uint32_t(b));
}

// The walk's edges and texture rows at its current row: the variables of the terrain and textured triangle set-ups,
// which step them in place.
struct triangle_edges {
    // These are references to the caller's local variables, so a change made through them is seen
    // by the caller at once. All are int32_t and are bound by position: a swapped initialiser
    // would compile and mix up the edges.
    int32_t &left_x, &right_x, &row_u, &row_v, &turn_x, &first_rows;
};

// Steps a walk that starts above the screen (y < 0) down to row 0, into the second part when the first lies wholly
// above; answers how many rows of the second part were stepped over.
int32_t step_over_rows_above_screen(int32_t *y, triangle_edges edges, int32_t left_step, int32_t right_step,
    int32_t du_dy, int32_t dv_dy, int32_t turn_step)
{
    // A walk that starts on row 0 or lower has nothing to skip.
    if (*y >= 0) return 0;
    int32_t rows = -*y;
    *y = 0;
    // Both edges move by the full number of rows. The edge that turns may overshoot its end here,
    // which does no harm because the second part replaces its x with turn_x.
    edges.left_x += wrapping_multiply(left_step, rows);
    edges.right_x += wrapping_multiply(right_step, rows);
    edges.row_u += wrapping_multiply(du_dy, rows);
    edges.row_v += wrapping_multiply(dv_dy, rows);
    edges.first_rows -= rows;
    // Rows are left in the first part, or it ends exactly at row 0, so the second part is still
    // whole. For y = -5 and 8 first rows, 3 remain and the answer is 0.
    if (edges.first_rows >= 0) return 0;
    // For y = -5 and 3 first rows the count falls to -2, so two rows of the second part lie above
    // the screen: turn_x moves two steps, first_rows becomes 0 and the answer is 2.
    int32_t skipped = -edges.first_rows;
    edges.turn_x += wrapping_multiply(turn_step, skipped);
    edges.first_rows = 0;
    return skipped;
}

inline bool fits_16_bits(int32_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

inline int32_t texel_index(int32_t u, int32_t v)
{
    // Row times width plus column. The masks wrap both coordinates, so a coordinate that runs off
    // one side of the map comes back in on the other, negative values included.
    return ((v >> TEXEL_DOWNSHIFT) & TEXEL_MASK) * VOLATILE_MAP_WIDTH + ((u >> TEXEL_DOWNSHIFT) & TEXEL_MASK);
}

inline byte *screen_row(bitmap_data *screen, int32_t y)
{
    // Without a row table only row_addresses[0] is valid, and other rows are reached by stride.
    // The product is formed in 64 bits so that a large bitmap does not overflow it.
    return screen->flags & _no_row_address_table_flag ? screen->row_addresses[0] + int64_t(y) * screen->bytes_per_row
                                                      : screen->row_addresses[y];
}

// The pixel formats: 16-bit screens take 64 light levels from the shadow byte's top six bits, 32-bit ones all 256.
struct pixels_16bit {
    using pixel = uint16_t;
    // Turns a shadow byte of 0..255 into a level of 0..63: 255 >> 2 is 63.
    static constexpr int32_t level_shift = 2;
    static void store(byte *p, pixel value) { store16(p, value); }
    // Multiplying by 0x10001 repeats the pixel in both halves of the word: 0x1234 becomes
    // 0x12341234, written with a single store.
    static void store_pair(byte *p, pixel value) { store32(p, uint32_t(value) * 0x10001u); }
    static void store_pair_at_once(byte *p, pixel value) { store_pair(p, value); }
    static pixel shade(const byte *table, int32_t level, int32_t color)
    {
        // The table holds a run of 256 two-byte pixels for each light level, so level 3 with
        // colour 5 is read at byte 2 * (3 * 256 + 5) = 1546.
        return load16(table + 2 * (level * 256 + color));
    }
};
struct pixels_32bit {
    using pixel = uint32_t;
    static constexpr int32_t level_shift = 0;
    static void store(byte *p, pixel value) { store32(p, value); }
    // Two separate stores, the simple counterpart of store_pair_at_once; the bytes written are the
    // same.
    static void store_pair(byte *p, pixel value)
    {
        store32(p, value);
        store32(p + 4, value);
    }
    static void store_pair_at_once(byte *p, pixel value)
    {
        // The multiplication puts the pixel in both halves of a 64-bit word, and memcpy stores it
        // without asking for 8-byte alignment.
        uint64_t pair = uint64_t(value) * 0x100000001ull;
        memcpy(p, &pair, sizeof(pair));
    }
    static pixel shade(const byte *table, int32_t level, int32_t color)
    {
        return load32(table + 4 * (level * 256 + color));
    }
};

// The pair loop's texel arithmetic is half its instructions and depends on no table, so it is done eight pairs at
// a time ahead of the loads: a batch of pairs' texel offsets and, filtered, their neighbours' offsets.
inline constexpr int32_t TEXEL_BATCH = 64;
// The 32-byte alignment is needed by the aligned vector stores that fill these arrays. The size is
// a multiple of eight, so rounding a count up to whole eights stays inside. neighbours is filled
// only in the filtered form.
struct texel_batch {
    alignas(32) int32_t texels[TEXEL_BATCH];
    alignas(32) int32_t neighbours[TEXEL_BATCH];
};

#if defined(__x86_64__)
// The offsets of `pairs` pairs in whole eights (the batch holds the excess), from u, v stepping du2, dv2 a pair.
template <bool filtered> __attribute__((target("avx2"))) void texel_batch_avx2(texel_batch *batch, int32_t pairs,
    uint32_t u, uint32_t v, uint32_t du2, uint32_t dv2)
{
    // The shifts by 9 and the vector masks below hold only for a map 512 wide and a filter row in
    // bits 2 and 3, so a change of those constants must stop the build here.
    static_assert(TEXEL_MASK == 511 && VOLATILE_MAP_WIDTH == 512 && FILTER_HEIGHT_MASK == 12);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lane k starts at u + k * du2, the coordinate of the k-th pair, so one vector covers eight
    // pairs in a row.
    __m256i vu = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)),
        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(du2))));
    __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v)),
        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(dv2))));
    // Each round handles eight pairs, so the lanes advance by eight pair steps. The product is
    // unsigned and wraps like the scalar accumulators.
    const __m256i u_step = _mm256_set1_epi32(int32_t(du2 * 8)), v_step = _mm256_set1_epi32(int32_t(dv2 * 8));
    const int16_t *table = secondary_address_offset_table;
    // The permute instruction picks among eight values by the low three bits of each lane, so the
    // table of 16 is split into two vectors.
    const __m256i offsets_low = _mm256_setr_epi32(table[0], table[1], table[2], table[3], table[4], table[5], table[6],
        table[7]);
    const __m256i offsets_high = _mm256_setr_epi32(table[8], table[9], table[10], table[11], table[12], table[13],
        table[14], table[15]);
    // Runs in whole eights: for 11 pairs it fills 16 entries, and the caller reads only the first
    // 11.
    for (int32_t n = 0; n < pairs; n += 8) {
        // Shifting v down by 21 - 9 = 12 leaves the row number in bits 9 to 17, which is the row
        // already multiplied by 512. The column fits below it, so an OR does the work of the
        // addition.
        __m256i texel = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(vv, TEXEL_DOWNSHIFT - 9),
                                            _mm256_set1_epi32(TEXEL_MASK << 9)),
            _mm256_and_si256(_mm256_srli_epi32(vu, TEXEL_DOWNSHIFT), _mm256_set1_epi32(TEXEL_MASK)));
        _mm256_store_si256(reinterpret_cast<__m256i *>(batch->texels + n), texel);
        if constexpr (filtered) {
            // The same index from 0 to 15 that the scalar form uses. For index 13 both permutes
            // look up place 5, giving entries 5 and 13, and the blend keeps entry 13.
            __m256i sub_texel = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(vu, FILTER_WIDTH_DOWNSHIFT),
                                                    _mm256_set1_epi32(FILTER_WIDTH_MASK)),
                _mm256_and_si256(_mm256_srli_epi32(vv, FILTER_HEIGHT_DOWNSHIFT),
                    _mm256_set1_epi32(FILTER_HEIGHT_MASK)));
            // Sub-texel positions 8-15 take the upper half of the table: the lane's bit 3 moved to its sign.
            __m256i offset = _mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(offsets_low, sub_texel)),
                    _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(offsets_high, sub_texel)),
                    _mm256_castsi256_ps(_mm256_slli_epi32(sub_texel, 28))));
            _mm256_store_si256(reinterpret_cast<__m256i *>(batch->neighbours + n), _mm256_add_epi32(texel, offset));
        }
        vu = _mm256_add_epi32(vu, u_step);
        vv = _mm256_add_epi32(vv, v_step);
    }
}

// Read once at start-up: the pair loop asks for every span.
const bool avx2_available = [] {
    // This runs during static initialisation, when the processor data may not have been filled in
    // yet, so it is asked for explicitly before the query.
    __builtin_cpu_init();
    return bool(__builtin_cpu_supports("avx2"));
}();
#else
constexpr bool avx2_available = false;
#endif

// The mode is a template argument, so that the pair loop carries no test of it.
template <typename format, bool filtered> struct mesh_span_drawer {
    // One colour index per texel.
    const byte *color_map;
    // One light level byte per texel, addressed by the same texel offset as color_map.
    const byte *shadow_map;
    // Finished pixels in the format of this drawer, 256 to a light level.
    const byte *shading_table;
    // Maps a pair of colour indexes to one blended index. It is read only in the filtered form and
    // may be null in the other.
    const byte *blend_table;

    typename format::pixel plain(int32_t u, int32_t v) const
    {
        int32_t i = texel_index(u, v);
        return format::shade(shading_table, shadow_map[i] >> format::level_shift, color_map[i]);
    }
    typename format::pixel sample(int32_t u, int32_t v) const
    {
        // Filtering does not average pixels. The texel's place within its 4 by 4 grid picks a
        // neighbour, and the blend table answers a single colour index for the two.
        if (!filtered) return plain(u, v);
        int32_t i = texel_index(u, v);
        int32_t a = color_map[i];
        int32_t o = secondary_address_offset_table[((u >> FILTER_WIDTH_DOWNSHIFT) & FILTER_WIDTH_MASK)
            + ((v >> FILTER_HEIGHT_DOWNSHIFT) & FILTER_HEIGHT_MASK)];
        int32_t b = color_map[i + o];
        // The neighbour's index is the high byte and the texel's own the low byte. With neighbour
        // 2 and own 7 the entry is 2 * 256 + 7 = 519. The two other filtered samplers keep the
        // same order.
        int32_t c = blend_table[b * 256 + a];
        // The light level comes from the neighbour, not from the texel itself.
        return format::shade(shading_table, shadow_map[i + o] >> format::level_shift, c);
    }

    // Pixels x0..x1 - 1 of a row, two at a time from one sample each.
    void draw(byte *row, int32_t x0, int32_t x1, int32_t u, int32_t v, int32_t du, int32_t dv) const
    {
        using pixel = typename format::pixel;
        constexpr int32_t size = int32_t(sizeof(pixel));
        // The first address is widened to 64 bits before it is scaled by the pixel size.
        byte *p = row + int64_t(x0) * size;
        int32_t count = x1 - x0;
        pixel value = 0;
        // Alone when it is the only one, or when it would leave the pairs off a 4-byte boundary.
        if (count == 1 || (size == 2 && (reinterpret_cast<uintptr_t>(p) & 3))) {
            // This single pixel is taken unfiltered in both modes. For 16-bit pixels in a row that
            // starts on a 4-byte boundary, x0 = 3 lies at byte 6, so one pixel goes first and the
            // pairs begin at byte 8.
            value = plain(u, v);
            format::store(p, value);
            p += size;
            u += du;
            v += dv;
            --count;
        }
        // One sample serves two pixels, so the coordinates advance by two pixel steps a pair.
        int32_t du2 = wrapping_multiply(du, 2), dv2 = wrapping_multiply(dv, 2);
        if (mesh_span_plain_form) {
            for (; count >= 2; count -= 2) {
                value = sample(u, v);
                format::store_pair(p, value);
                p += 2 * size;
                u += du2;
                v += dv2;
            }
        } else {
            // Unsigned copies of the coordinates make the additions below wrap by definition,
            // matching wrapping_multiply.
            uint32_t su = uint32_t(u), sv = uint32_t(v);
#if defined(__x86_64__)
            // Needs both the processor's support and the switch; otherwise the loop after it does
            // all the pairs.
            if (avx2_available && mesh_span_batches) {
                texel_batch batch;
                while (count >= 2) {
                    // A span of 150 pixels has 75 pairs, done as a batch of 64 and one of 11.
                    int32_t pairs = std::min(count / 2, TEXEL_BATCH);
                    texel_batch_avx2<filtered>(&batch, pairs, su, sv, uint32_t(du2), uint32_t(dv2));
                    for (int32_t n = 0; n < pairs; ++n, p += 2 * size) {
                        value = pixel(batch_sample(batch, n));
                        format::store_pair_at_once(p, value);
                    }
                    count -= 2 * pairs;
                    // Moves the start on by the pairs actually drawn, not by the rounded-up number
                    // that was computed.
                    su += uint32_t(du2) * uint32_t(pairs);
                    sv += uint32_t(dv2) * uint32_t(pairs);
                }
            }
#endif
            // After the batches count is 0 or 1 and this loop does nothing; without them it draws
            // every pair.
            for (; count >= 2; count -= 2) {
                value = fast_sample(su, sv);
                format::store_pair_at_once(p, value);
                p += 2 * size;
                su += uint32_t(du2);
                sv += uint32_t(dv2);
            }
        }
        // An odd last pixel repeats the sample before it. There always is one: a span of one pixel
        // was finished at the top, and a span of two that began off the boundary repeats its
        // single pixel.
        if (count == 1) format::store(p, value);
    }

    // The sample of a batch's pair, its table indexes unsigned so that none needs widening.
    uint32_t batch_sample(const texel_batch &batch, int32_t n) const
    {
        using pixel = typename format::pixel;
        // The offsets are held as signed 64-bit indexes, so they can be used as addresses
        // directly.
        int64_t i = batch.texels[n];
        uint32_t level, color;
        if (!filtered) {
            level = uint32_t(shadow_map[i]) >> format::level_shift;
            color = color_map[i];
        } else {
            int64_t k = batch.neighbours[n];
            level = uint32_t(shadow_map[k]) >> format::level_shift;
            color = blend_table[uint32_t(color_map[k]) << 8 | color_map[i]];
        }
        pixel value;
        // The level fills the bits above the eight of the colour, so the OR equals level * 256 +
        // color. memcpy reads the pixel without an alignment demand.
        memcpy(&value, shading_table + sizeof(pixel) * (level << 8 | color), sizeof(value));
        return value;
    }

    // The same sample with the texel's address taken once and indexes kept unsigned: fewer instructions a pair.
    typename format::pixel fast_sample(uint32_t u, uint32_t v) const
    {
        static_assert(TEXEL_MASK == 511 && VOLATILE_MAP_WIDTH == 512);
        // The shift by 12 and the mask leave the row already multiplied by 512, the scalar twin of
        // the step in texel_batch_avx2.
        uint32_t i = ((v >> (TEXEL_DOWNSHIFT - 9)) & (uint32_t(TEXEL_MASK) << 9))
            | ((u >> TEXEL_DOWNSHIFT) & TEXEL_MASK);
        const byte *color = color_map + i;
        const byte *shadow = shadow_map + i;
        if (!filtered) return format::shade(shading_table, shadow[0] >> format::level_shift, color[0]);
        // Kept signed because the table holds negative offsets: -512 is the texel one row up, and
        // as an unsigned 32-bit index it would point far past the map.
        int64_t o = secondary_address_offset_table[((u >> FILTER_WIDTH_DOWNSHIFT) & FILTER_WIDTH_MASK)
            | ((v >> FILTER_HEIGHT_DOWNSHIFT) & FILTER_HEIGHT_MASK)];
        uint32_t c = blend_table[uint32_t(color[o]) << 8 | color[0]];
        return format::shade(shading_table, shadow[o] >> format::level_shift, int32_t(c));
    }
};

// Draws one terrain triangle by walking down its left and right edges in two parts, split where
// the shorter side ends. The corners must run so that the one after the top lies on the right; in
// the other order each row's left end is not below its right end, and nothing is drawn.
template <typename format, bool filtered>
void rasterize_mesh_triangle_corners(bitmap_data *screen, const mesh_triangle_corner corners[3])
{
    // The maps and tables belong to the renderer's shared state. The blend table is asked for only
    // when this form reads it, and if something needed is missing the triangle is not drawn.
    if (!volatile_color_map || !volatile_shadow_map || !volatile_color_map_shading_table
        || (filtered && !volatile_color_map_blend_table)) {
        return;
    }
    mesh_span_drawer<format, filtered> drawer = {volatile_color_map, volatile_shadow_map,
        volatile_color_map_shading_table, volatile_color_map_blend_table};

    // 1. The top vertex, and the corners after and before it.
    int32_t y0 = corners[0].y, y1 = corners[1].y, y2 = corners[2].y;
    // Picks a corner with the smallest y. On a tie it takes the later of the two, or the last
    // corner when all three are level, so a flat top gives a first part of zero rows instead of a
    // division by zero.
    int32_t top = (y0 < y1 && y0 < y2) ? 0 : y0 < y1 ? 2 : y1 < y2 ? 1 : 2;
    const mesh_triangle_corner &t = corners[top];
    const mesh_triangle_corner &r = corners[(top + 1) % 3];
    const mesh_triangle_corner &l = corners[(top + 2) % 3];

    // Deltas in 32 bits and the area in 64: screen points 32768 or more apart stay whole, and every triangle whose
    // deltas fit 16 bits draws as it always has.
    int32_t dx_left = l.x - t.x, dy_left = l.y - t.y, dx_right = r.x - t.x, dy_right = r.y - t.y;
    int32_t dy_bottom = r.y - l.y;

    // 2. The edge that turns first.
    int16_t state;
    int32_t first_rows, second_rows;
    // The higher of the two lower corners ends the first part. With the left corner at row 8 and
    // the right at row 20 the parts are 8 and 12 rows, and the left edge is the one that turns.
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
    // The slope of the edge from the turning corner to the last one, in 16.16. A flat bottom has
    // no second rows, and 0 stands in for the division.
    int32_t turn_step = second_rows ? int32_t((int64_t(other.x - turn.x) << 16) / second_rows) : 0;

    // 3. Gradients from the reciprocal of twice the area.
    int64_t area = int64_t(dy_left) * dx_right - int64_t(dx_left) * dy_right;
    if (area == 0) return;
    // Carries 24 fraction bits, the same shift the corner coordinates get below, so reciprocal
    // times a cross product is directly a step of u or v. An area above 2^24 makes it 0, and the
    // triangle then shows one texel throughout.
    int32_t reciprocal = int32_t((int64_t(1) << 24) / area);
    // Each difference is cut to 16 bits, so it takes the short way round the wrap: 2 - 65534
    // counts as 4, not -65532.
    int32_t du_left = int16_t(l.u - t.u), du_right = int16_t(r.u - t.u);
    int32_t dv_left = int16_t(l.v - t.v), dv_right = int16_t(r.v - t.v);
    // a * b - c * d modulo 2^32; the conversion back to signed comes last.
    auto cross = [](int32_t a, int32_t b, int32_t c, int32_t d) {
        return int32_t(uint32_t(wrapping_multiply(a, b)) - uint32_t(wrapping_multiply(c, d)));
    };
    // For the 64-area triangle with u one unit higher at the right corner, the reciprocal is
    // 262144 and the cross product 8, giving 2^21: exactly one texel for each pixel.
    int32_t du_dx = wrapping_multiply(reciprocal, cross(dy_left, du_right, dy_right, du_left));
    int32_t du_dy = wrapping_multiply(reciprocal, cross(du_left, dx_right, du_right, dx_left));
    int32_t dv_dx = wrapping_multiply(reciprocal, cross(dy_left, dv_right, dy_right, dv_left));
    int32_t dv_dy = wrapping_multiply(reciprocal, cross(dv_left, dx_right, dv_right, dx_left));
    // A level edge gets step 0. Its part has no rows, so the value is never walked.
    int32_t left_step = dy_left ? int32_t((int64_t(dx_left) << 16) / dy_left) : 0;
    int32_t right_step = dy_right ? int32_t((int64_t(dx_right) << 16) / dy_right) : 0;

    // 4. Everything starts at the top vertex.
    int32_t left_x = int32_t(t.x) << 16, right_x = left_x;
    // The shift keeps only the low 8 bits of the coordinate. Nothing is lost by that, since the
    // map repeats every 64 units and 256 is a multiple of 64.
    int32_t row_u = int32_t(uint32_t(t.u) << 24), row_v = int32_t(uint32_t(t.v) << 24);
    int32_t y = t.y;

    // 5. Rows above the screen are stepped over, into the second part when the first lies wholly above.
    int32_t second_part_skip = step_over_rows_above_screen(&y, {left_x, right_x, row_u, row_v, turn_x, first_rows},
        left_step, right_step, du_dy, dv_dy, turn_step);

    // The first part ends at the turning corner. The second replaces only the edge that turned;
    // the other edge, u and v carry on from where the first part left them.
    for (int32_t part = 0; part < 2; ++part) {
        int32_t rows = first_rows;
        if (part == 1) {
            // The turning edge takes its new start and step.
            if (state == _triangle_before_left_turning_point) {
                // turn_x has already been moved past any rows of the second part that lie above
                // the screen.
                left_x = turn_x;
                left_step = turn_step;
            } else {
                right_x = turn_x;
                right_step = turn_step;
            }
            state = _triangle_after_turning_point;
            // Goes negative when the whole triangle lies above the screen, and the row loop then
            // does not run.
            rows = second_rows - second_part_skip;
        }
        // 6. At most to the bottom of the screen.
        if (rows > screen->height - y) rows = screen->height - y;
        for (; rows > 0; --rows, ++y) {
            // The shift rounds down, and x1 itself is not drawn, so a span that begins at this
            // column does not overlap this one.
            int32_t x0 = left_x >> 16, x1 = right_x >> 16;
            if (x0 < 0) x0 = 0;
            if (x1 > screen->width) x1 = screen->width;
            if (x0 < x1) {
                int32_t offset = x0 - t.x; // 32 bits: a column may lie 32768 or more from the top vertex
                // row_u and row_v are the coordinates at the column of the top vertex, not at the
                // left edge. The start of the span is found by its distance from that column: with
                // the top at 100 and x0 at 97 it is three steps back. A clipped left end needs no
                // other correction.
                drawer.draw(screen_row(screen, y), x0, x1, row_u + wrapping_multiply(offset, du_dx),
                    row_v + wrapping_multiply(offset, dv_dx), du_dx, dv_dx);
            }
            // The steps are taken for empty rows too, or the rows below would be drawn out of
            // place.
            left_x += left_step;
            right_x += right_step;
            row_u += du_dy;
            row_v += dv_dy;
        }
    }
}

} // namespace

// Sets a switch read at the start of each span's pair loop, so it holds for every span drawn
// afterwards.
void set_mesh_span_plain_form(bool plain)
{
    mesh_span_plain_form = plain;
}

// Has an effect only while the plain form is off and the processor has AVX2.
void set_mesh_span_batches(bool batches)
{
    mesh_span_batches = batches;
}

// Turns the run-time flag into the template argument once per triangle, so the choice is made here
// and not in the pair loop.
void rasterize_mesh_triangle_corners_16bit(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered)
{
    if (filtered) rasterize_mesh_triangle_corners<pixels_16bit, true>(screen, corners);
    else rasterize_mesh_triangle_corners<pixels_16bit, false>(screen, corners);
}

void rasterize_mesh_triangle_corners_32bit(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered)
{
    if (filtered) rasterize_mesh_triangle_corners<pixels_32bit, true>(screen, corners);
    else rasterize_mesh_triangle_corners<pixels_32bit, false>(screen, corners);
}

namespace {

// Gathers the position from the shared vertex and the texture coordinates from the corner itself.
// The order of the corners is kept, because the rasteriser tells left from right by it.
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
    // The masked flag becomes a bool here: any set bit selects the filtered form.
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

// ---- the sprite, object and model triangle and filled rectangle rasterisers
//
// One template per family; the three pixel formats differ only in how a pixel splits into 5-bit channels, which
// the blend_*_pixel helpers know. All colour work is table lookups: the shading table gives finished pixels, the
// transparency table blends one channel per lookup, its levels 1024 bytes apart.

namespace {

// A pixel format: its blend through one table level, and how 5-bit channels pack into a pixel.
template <typename pixel_type, pixel_type (*blend_pixel)(const byte *, pixel_type, pixel_type), int red_shift,
    int green_shift, int blue_shift, uint32_t opaque_bits>
struct sprite_format {
    using pixel = pixel_type;
    static pixel blend(const byte *level, pixel source, pixel destination)
    {
        return blend_pixel(level, source, destination);
    }
    static pixel from_channels(uint32_t red, uint32_t green, uint32_t blue)
    {
        // Each channel has 5 bits, so a red of 31 in 555 is 31 << 10 = 0x7C00. In 565 green is
        // shifted by 6, leaving its lowest bit clear, and 32-bit pixels get their top byte set.
        return pixel(opaque_bits | red << red_shift | green << green_shift | blue << blue_shift);
    }
};
using sprite_format_555 = sprite_format<uint16_t, blend_555_pixel, 10, 5, 0, 0>;
using sprite_format_565 = sprite_format<uint16_t, blend_565_pixel, 11, 6, 0, 0>;
using sprite_format_32bit = sprite_format<uint32_t, blend_32bit_pixel, 19, 11, 3, 0xFF000000u>;

// Row addresses of a bitmap that is read only.
inline const byte *texel_row(const bitmap_data *texture, int32_t row)
{
    // The const is dropped only to share the address calculation, which reads the bitmap's fields
    // and writes nothing.
    return screen_row(const_cast<bitmap_data *>(texture), row);
}

// How a sprite or triangle meets the screen: opaque (no table), or through a table at a surface level that a
// 16-bit texel's own transparency may raise.
struct surface_blending {
    // Null means opaque; level then has no meaning.
    const byte *table;
    int32_t level;
};

// Decides once per surface whether pixels are blended. A surface of transparency 0 still gets a
// table when its transparent flag is set, which 16-bit texels need, because they are drawn only
// through a table.
surface_blending blending_for(const render_surface *surface, const bitmap_data *texture)
{
    if (surface->transparency == 0 && !(surface->flags & _surface_transparent_flag)) return {nullptr, 0};
    // The overlay table applies only to textures without their own 4-bit transparency; the rest
    // use table 0.
    bool overlay = (surface->flags & _surface_transparent_overlay_flag)
        && !(texture->flags & _4bit_transparency_encoded_flag);
    // Keeps the top TRANSPARENCY_BITS bits of the 16-bit transparency as the level.
    return {get_transparency_table(overlay ? 1 : 0), int32_t(surface->transparency >> (16 - TRANSPARENCY_BITS))};
}

// One texel onto one pixel. Returns without drawing where the texel is not drawn.
template <typename format, bool sixteen_bit_texels, bool index_0_transparent>
inline void draw_texel(byte *p, const byte *texel, const byte *shading_table, const surface_blending &blending)
{
    using pixel = typename format::pixel;
    // A 16-bit texel holds a colour index in its low byte and a 4-bit transparency level above it.
    if constexpr (sixteen_bit_texels) {
        if (!blending.table) return;
        uint16_t value = load_pixel<uint16_t>(texel);
        // The higher level wins: a texel at 3 on a surface at 9 is blended at 9, and a texel at 12
        // stays at 12.
        int32_t level = std::max<int32_t>((value >> ENCODED_TRANSPARENCY_BIT_OFFSET) & 0xF, blending.level);
        pixel source = load_pixel<pixel>(shading_table + (value & 0xFF) * sizeof(pixel));
        store_pixel<pixel>(p, format::blend(blending.table + (level << 10), source, load_pixel<pixel>(p)));
    } else {
        byte index = *texel;
        // Compiled in only where the caller treats index 0 as a hole; the destination pixel is
        // then left as it was.
        if (index_0_transparent && index == 0) return;
        pixel source = load_pixel<pixel>(shading_table + index * sizeof(pixel));
        if (blending.table)
            source = format::blend(blending.table + (blending.level << 10), source, load_pixel<pixel>(p));
        store_pixel<pixel>(p, source);
    }
}

// Fills a box with one colour, clipped to its own clip rows and to the screen. It blends even at
// transparency 0, so without a transparency table nothing is drawn.
template <typename format> void rasterize_filled_rectangle_in(bitmap_data *screen, render_filled_rectangle *rectangle)
{
    using pixel = typename format::pixel;
    int32_t top = std::max<int32_t>({rectangle->y0, rectangle->clip_top, 0});
    int32_t bottom = std::min<int32_t>({rectangle->y1, rectangle->clip_bottom, screen->height});
    int32_t left = std::max<int32_t>(rectangle->x0, 0), right = std::min<int32_t>(rectangle->x1, screen->width);
    if (top >= bottom || left >= right) return;
    const byte *table = get_transparency_table(0);
    if (!table) return;
    const byte *level = transparency_table_level(table, rectangle->header.transparency);
    // The shift keeps the top 5 bits of a 16-bit channel: 65535 becomes 31.
    pixel source = format::from_channels(rectangle->color.red >> 11, rectangle->color.green >> 11,
        rectangle->color.blue >> 11);
    for (int32_t y = top; y < bottom; ++y) {
        if (!vassert_true(y >= 0 && y < screen->height, "y=#%d not in [0,#%d)", int(y), int(screen->height))) continue;
        byte *p = screen_row(screen, y) + int64_t(left) * int64_t(sizeof(pixel));
        for (int32_t x = left; x < right; ++x, p += sizeof(pixel))
            store_pixel<pixel>(p, format::blend(level, source, load_pixel<pixel>(p)));
    }
}

// The screen columns [first, last) of one span of a run-length row and the texture x of the first: exactly the
// pixels whose texel column lies in the span, one division per end. A mirrored pixel samples just left of its
// texture x, the right edge of what it covers, so that column 0 reaches the right edge.
struct span_columns {
    // Equal first and last mean that no column of the span is visible.
    int32_t first, last, texture_x;
};

// tdx must not be 0 and must have the sign that goes with mirrored: above 0 for a plain row, below
// 0 for a mirrored one. k counts the pixels before the span and m those before its end.
span_columns sprite_span_columns(int32_t start, int32_t end, int32_t x0, int32_t x1, int32_t tx0, int32_t tdx,
    bool mirrored)
{
    int64_t fixed_start = int64_t(start) << 16, fixed_end = int64_t(end) << 16;
    int64_t k, m;
    if (!mirrored) {
        // Division rounded up finds the first pixel at or past the edge. At double size tdx is
        // 32768, and from tx0 = 0 the span 3..5 gives k = 6 and m = 10: four pixels for two
        // texels.
        k = tx0 >= fixed_start ? 0 : (fixed_start - tx0 + tdx - 1) / tdx;
        m = tx0 >= fixed_end ? 0 : (fixed_end - tx0 + tdx - 1) / tdx;
    } else {
        // With a texture 8 wide mirrored at double size, tx0 is 524288 and the first sample
        // 524287. The span 3..5 then gives k = 5 + 1 = 6 and m = 9 + 1 = 10, and pixel 6 reads
        // column 4, the last of the span.
        int64_t sample = int64_t(tx0) - 1, step = -int64_t(tdx);
        k = sample < fixed_end ? 0 : (sample - fixed_end) / step + 1;
        m = sample < fixed_start ? 0 : (sample - fixed_start) / step + 1;
    }
    span_columns columns;
    // Both ends stop at x1 and last is held at or above first, so a span beyond the right edge
    // comes out empty, not negative.
    columns.first = int32_t(std::min<int64_t>(x0 + k, x1));
    columns.last = int32_t(std::clamp<int64_t>(x0 + m, columns.first, x1));
    columns.texture_x = int32_t(tx0 + k * tdx);
    return columns;
}

// Draws the visible rows of a run-length sprite. The caller has already clipped x0, x1, top and
// bottom and moved tx0 and ty to match; this function only checks rows, reads spans and places
// texels.
template <typename format, bool sixteen_bit_texels> void draw_sprite_rows(bitmap_data *screen,
    const bitmap_data *texture, const byte *shading_table, const surface_blending &blending, int32_t x0, int32_t x1,
    int32_t tx0, int32_t tdx, int32_t top, int32_t bottom, int32_t ty, int32_t tdy, bool mirrored)
{
    using pixel = typename format::pixel;
    constexpr int32_t texel_size = sixteen_bit_texels ? 2 : 1;
    for (int32_t y = top; y < bottom; ++y, ty += tdy) {
        if (!vassert_true(y >= 0 && y < screen->height, "y=#%d not in [0,#%d)", int(y), int(screen->height))) continue;
        int32_t row = ty >> 16;
        if (!vassert_true(row >= 0 && row < texture->height, "%p ty==#%d", static_cast<const void *>(texture),
                int(row))) {
            continue;
        }
        // A texture row is a header, then its spans, then the pixels of all the spans packed
        // together without the gaps.
        const byte *line = texel_row(texture, row);
        span_header header;
        memcpy(&header, line, sizeof(header));
        const byte *spans = line + sizeof(span_header);
        // A negative span count is taken as 0, in step with the loop below, which then does not
        // run.
        const byte *pixels = spans + sizeof(encoded_span) * size_t(std::max<int16_t>(header.span_count, 0));
        byte *out = screen_row(screen, y);
        // Mirrored rows are walked from their last span, their pixels from the end of the row.
        const byte *span_pixels = mirrored ? pixels + int64_t(header.pixel_count) * texel_size : pixels;
        for (int16_t n = 0; n < header.span_count; ++n) {
            encoded_span span;
            // Mirrored rows read their spans from the last to the first, so the screen is still
            // filled from left to right.
            memcpy(&span, spans + sizeof(encoded_span) * size_t(mirrored ? header.span_count - 1 - n : n),
                sizeof(span));
            vassert(span.start >= 0 && span.start <= texture->width, "texture_start>=0 && texture_start<=texture->width");
            vassert(span.end >= 0 && span.end <= texture->width, "texture_end>=0 && texture_end<=texture->width");
            // Gives up the rest of the row, because the pixels of later spans are found by adding
            // up the lengths of the earlier ones.
            if (!vassert_true(span.start < span.end, "texture_start<texture_end")) break;
            // A mirrored row steps back over the span's pixels before drawing it, and a plain row
            // steps forward afterwards. Both happen even when the span is clipped away, which
            // keeps the pixels in line with the spans.
            if (mirrored) span_pixels -= int64_t(span.end - span.start) * texel_size;
            span_columns columns = sprite_span_columns(span.start, span.end, x0, x1, tx0, tdx, mirrored);
            int32_t tx = columns.texture_x;
            byte *p = out + int64_t(columns.first) * int64_t(sizeof(pixel));
            for (int32_t x = columns.first; x < columns.last; ++x, tx += tdx, p += sizeof(pixel)) {
                int32_t column = (mirrored ? tx - 1 : tx) >> 16;
                // Keeps the column within the span, so the read stays among this span's own
                // pixels.
                column = std::clamp<int32_t>(column, span.start, span.end - 1);
                // Index 0 is an ordinary colour here: the gaps between spans already stand for the
                // transparent texels.
                draw_texel<format, sixteen_bit_texels, false>(p, span_pixels + (column - span.start) * texel_size,
                    shading_table, blending);
            }
            if (!mirrored) span_pixels += int64_t(span.end - span.start) * texel_size;
        }
    }
}

// Draws a sprite scaled to its box. It takes only run-length textures and answers a missing bitmap
// or shading table by drawing nothing.
template <typename format> void rasterize_rectangle_in(bitmap_data *screen, render_rectangle *rectangle)
{
    bitmap_data *texture = get_bitmap(int16_t(rectangle->collection_index), int16_t(rectangle->bitmap_index));
    if (!texture || !(texture->flags & _1bit_transparency_encoded_flag)) return;
    const byte *shading_table = get_shading_table(int16_t(rectangle->collection_index),
        int16_t(rectangle->color_table_index), int16_t(rectangle->color_table_permutation));
    if (!shading_table) return;
    surface_blending blending = blending_for(&rectangle->header, texture);
    bool sixteen_bit = texture->flags & _4bit_transparency_encoded_flag;
    if (sixteen_bit && !blending.table) return;

    // The clip rows are narrowed in the surface itself, not in a copy, so they stay changed after
    // the call.
    if (rectangle->clip_top < 0) rectangle->clip_top = 0;
    if (rectangle->clip_bottom > screen->height) rectangle->clip_bottom = screen->height;
    vassert(rectangle->clip_top < rectangle->clip_bottom, "rectangle->clip_top<rectangle->clip_bottom");
    int32_t x0 = rectangle->x0, x1 = rectangle->x1, y0 = rectangle->y0, y1 = rectangle->y1;
    // A box without width or height would divide by zero below.
    if (x1 <= x0 || y1 <= y0 || x0 >= screen->width || x1 <= 0 || y0 >= rectangle->clip_bottom || y0 >= screen->height
        || rectangle->clip_top >= y1 || rectangle->clip_top >= rectangle->clip_bottom) {
        return;
    }

    // Texels per pixel in 16.16, taken from the full box before clipping so that a sprite partly
    // off the screen keeps its scale. A texture 64 high on 128 rows gives 32768. The division
    // rounds down, so the walk does not pass the last row.
    int32_t tdy = int32_t((int64_t(texture->height) << 16) / (y1 - y0));
    int32_t tdx = int32_t((int64_t(texture->width) << 16) / (x1 - x0));
    bool mirrored = rectangle->header.flags & _surface_mirror_horizontal_flag;
    int32_t tx0 = 0;
    if (mirrored) {
        // A mirrored row starts at the right edge of the texture and steps left.
        tx0 = int32_t(texture->width) << 16;
        tdx = -tdx;
    }
    int32_t ty = 0;
    if (rectangle->header.flags & _surface_mirror_vertical_flag) {
        // Starts just inside the last row reached: 128 rows at 32768 give 4194304, less 1 is row
        // 63 of 64. Without the 1 the first row would be 64, outside the texture.
        ty = (y1 - y0) * tdy - 1;
        tdy = -tdy;
    }
    if (x1 > screen->width) x1 = screen->width;
    if (x0 < 0) {
        // Pixels cut off on the left still use up texture: with x0 = -10 the start moves ten steps
        // along. Cutting on the right needs no such change.
        tx0 += -x0 * tdx;
        x0 = 0;
    }
    int32_t top = std::max<int32_t>(y0, rectangle->clip_top), bottom = std::min<int32_t>(y1, rectangle->clip_bottom);
    // The same correction for rows hidden above the clip top.
    ty += (top - y0) * tdy;
    if (sixteen_bit)
        draw_sprite_rows<format, true>(screen, texture, shading_table, blending, x0, x1, tx0, tdx, top, bottom, ty, tdy,
            mirrored);
    else
        draw_sprite_rows<format, false>(screen, texture, shading_table, blending, x0, x1, tx0, tdx, top, bottom, ty,
            tdy, mirrored);
}

// The two families are drawn alike and differ in how they take bad input. An object triangle
// asserts on bad heights and quietly skips a texture that is not a power of two; a model triangle
// does the reverse.
enum textured_triangle_family : int16_t {
    _object_triangle_family,
    _model_triangle_family,
};

// The terrain rasteriser's walk (top vertex, turning point, 16.16 edges, clipping) with float gradients and an
// affine texel per pixel. Both families address a texel row as row x width, which for the object family equals its
// masked-shift form wherever that is defined.
template <typename format, bool sixteen_bit_texels> void draw_textured_triangle(bitmap_data *screen,
    const render_corner corners[3], const bitmap_data *texture, const byte *shading_table,
    const surface_blending &blending, textured_triangle_family family)
{
    using pixel = typename format::pixel;
    constexpr int32_t texel_size = sixteen_bit_texels ? 2 : 1;
    auto y_of = [&](int k) { return int32_t(corners[k].vertex->screen.y); };
    int32_t y0 = y_of(0), y1 = y_of(1), y2 = y_of(2);
    // The same choice of top corner, with the same result on ties, as in the terrain rasteriser.
    int top = (y0 < y1 && y0 < y2) ? 0 : y0 < y1 ? 2 : y1 < y2 ? 1 : 2;
    const render_corner &t = corners[top], &r = corners[(top + 1) % 3], &l = corners[(top + 2) % 3];
    int32_t tx = t.vertex->screen.x, ty = t.vertex->screen.y;
    int32_t dx_left = l.vertex->screen.x - tx, dy_left = l.vertex->screen.y - ty;
    int32_t dx_right = r.vertex->screen.x - tx, dy_right = r.vertex->screen.y - ty;
    int32_t dy_bottom = r.vertex->screen.y - l.vertex->screen.y;

    bool before_left = l.vertex->screen.y <= r.vertex->screen.y;
    int32_t first_rows = before_left ? dy_left : dy_right;
    int32_t second_rows = before_left ? dy_bottom : -dy_bottom;
    bool overflow = !fits_16_bits(first_rows) || !fits_16_bits(second_rows);
    if (int16_t(first_rows) < 0 || int16_t(second_rows) < 0 || overflow) {
        if (family == _model_triangle_family) return;
        vassert(false, "height>=0 && height_after_turning_point>=0");
    }
    if (first_rows < 0 || second_rows < 0) return;

    // A triangle without area draws nothing, before any division.
    double area = double(dy_left) * dx_right - double(dx_left) * dy_right;
    if (area == 0) return;
    // The corner where the first part ends, and the one that the turned edge then heads for.
    const render_corner &turn = before_left ? l : r, &other = before_left ? r : l;
    int32_t turn_x = int32_t(uint32_t(turn.vertex->screen.x) << 16);
    int32_t turn_step = second_rows
        ? int32_t((int64_t(other.vertex->screen.x - turn.vertex->screen.x) << 16) / second_rows)
        : 0;
    int32_t left_step = dy_left ? int32_t((int64_t(dx_left) << 16) / dy_left) : 0;
    int32_t right_step = dy_right ? int32_t((int64_t(dx_right) << 16) / dy_right) : 0;

    // Unlike the terrain, the difference is not cut to 16 bits, so coordinates run directly from
    // one corner to the other and do not take the short way round.
    double du_left = double(int32_t(l.interpolants[_texture_u]) - t.interpolants[_texture_u]);
    double du_right = double(int32_t(r.interpolants[_texture_u]) - t.interpolants[_texture_u]);
    double dv_left = double(int32_t(l.interpolants[_texture_v]) - t.interpolants[_texture_v]);
    double dv_right = double(int32_t(r.interpolants[_texture_v]) - t.interpolants[_texture_v]);
    // A very thin triangle can give a quotient beyond 32 bits, and converting such a double to an
    // integer is undefined, so it is clamped first.
    auto gradient = [&](double value) { return int32_t(std::clamp(value / area, -2147483648.0, 2147483647.0)); };
    int32_t du_dx = gradient(dy_left * du_right - dy_right * du_left);
    int32_t du_dy = gradient(du_left * dx_right - du_right * dx_left);
    int32_t dv_dx = gradient(dy_left * dv_right - dy_right * dv_left);
    int32_t dv_dy = gradient(dv_left * dx_right - dv_right * dx_left);

    int32_t left_x = int32_t(uint32_t(tx) << 16), right_x = left_x;
    int32_t row_u = t.interpolants[_texture_u], row_v = t.interpolants[_texture_v];
    int32_t y = ty;
    int32_t second_part_skip = step_over_rows_above_screen(&y, {left_x, right_x, row_u, row_v, turn_x, first_rows},
        left_step, right_step, du_dy, dv_dy, turn_step);

    // Coordinates are 16-bit fractions of the texture. For 64 columns and 6 width bits the shift
    // is 10, and u = 32768, half way, gives column 32.
    int32_t u_shift = 16 - texture->width_bits, v_shift = 16 - texture->height_bits;
    // Size less one works as a mask only for powers of two. It wraps coordinates beyond the
    // texture back into it: with 64 columns, column 65 becomes 1.
    int32_t column_mask = texture->width - 1, row_mask = texture->height - 1;
    for (int32_t part = 0; part < 2; ++part) {
        int32_t rows = first_rows;
        if (part == 1) {
            if (before_left) {
                left_x = turn_x;
                left_step = turn_step;
            } else {
                right_x = turn_x;
                right_step = turn_step;
            }
            rows = second_rows - second_part_skip;
        }
        if (rows > screen->height - y) rows = screen->height - y;
        for (; rows > 0; --rows, ++y) {
            int32_t x0 = std::max(left_x >> 16, 0), x1 = std::min<int32_t>(right_x >> 16, screen->width);
            if (x0 < x1) {
                int32_t offset = x0 - tx;
                // As in the terrain walk, row_u and row_v belong to the column of the top vertex,
                // so the start is found from the distance to it.
                int32_t u = row_u + wrapping_multiply(offset, du_dx), v = row_v + wrapping_multiply(offset, dv_dx);
                byte *p = screen_row(screen, y) + int64_t(x0) * int64_t(sizeof(pixel));
                for (int32_t x = x0; x < x1; ++x, p += sizeof(pixel)) {
                    int32_t column = (u >> u_shift) & column_mask, row = (v >> v_shift) & row_mask;
                    // For 8-bit texels index 0 is a hole in a triangle's texture; 16-bit texels
                    // have their own transparency level instead.
                    draw_texel<format, sixteen_bit_texels, !sixteen_bit_texels>(p,
                        texel_row(texture, row) + column * texel_size, shading_table, blending);
                    u += du_dx;
                    v += dv_dx;
                }
            }
            left_x += left_step;
            right_x += right_step;
            row_u += du_dy;
            row_v += dv_dy;
        }
    }
}

// Unpacks the bitmap identifier, checks the texture and picks the 8-bit or 16-bit texel form. The
// drawing itself leaves these checks to this function.
template <typename format> void rasterize_textured_triangle(bitmap_data *screen, const render_surface *header,
    const render_corner corners[3], int32_t bitmap_identifier, textured_triangle_family family)
{
    // From the low end the identifier holds 8 bits of collection, 14 of bitmap, 7 of colour table
    // and 3 of permutation. 0x20400302 is collection 2, bitmap 3, colour table 1, permutation 1.
    int32_t collection = bitmap_identifier & 0xFF, bitmap_index = (bitmap_identifier >> 8) & 0x3FFF;
    int32_t color_table = (bitmap_identifier >> 22) & 0x7F, permutation = (uint32_t(bitmap_identifier) >> 29) & 7;
    bitmap_data *texture = get_bitmap(int16_t(collection), int16_t(bitmap_index));
    if (!texture) return;
    vassert(!(texture->flags & _1bit_transparency_encoded_flag), "!(texture->flags&_1bit_transparency_encoded_flag)");
    if (!(texture->flags & _power_of_two_flag)) {
        if (family == _object_triangle_family) return;
        vassert(false, "texture->flags&_power_of_two_flag");
    }
    // Run-length rows have no texel addresses; the masks keep any plain row and column inside the bitmap.
    if ((texture->flags & _1bit_transparency_encoded_flag) || texture->width <= 0 || texture->height <= 0) return;
    const byte *shading_table = get_shading_table(int16_t(collection), int16_t(color_table), int16_t(permutation));
    if (!shading_table) return;
    surface_blending blending = blending_for(header, texture);
    if (texture->flags & _4bit_transparency_encoded_flag) {
        // Texels with their own transparency are drawn only when the surface is blended; otherwise
        // the triangle is left out.
        if (blending.table)
            draw_textured_triangle<format, true>(screen, corners, texture, shading_table, blending, family);
    } else {
        draw_textured_triangle<format, false>(screen, corners, texture, shading_table, blending, family);
    }
}

template <typename format> void rasterize_object_triangle_in(bitmap_data *screen, render_triangle *triangle)
{
    rasterize_textured_triangle<format>(screen, &triangle->header, triangle->corners, triangle->bitmap_identifier,
        _object_triangle_family);
}

template <typename format> void rasterize_model_triangle_in(bitmap_data *screen, render_model_triangle *triangle)
{
    rasterize_textured_triangle<format>(screen, &triangle->header, triangle->corners, triangle->bitmap_identifier,
        _model_triangle_family);
}

} // namespace

// This and the procedures below bind a pixel format to a family's template, giving the plain
// functions that the procedure tables point to.
void rasterize_model_triangle_16bit_555(bitmap_data *destination, render_model_triangle *surface)
{
    rasterize_model_triangle_in<sprite_format_555>(destination, surface);
}
void rasterize_triangle_16bit_555(bitmap_data *destination, render_triangle *surface)
{
    rasterize_object_triangle_in<sprite_format_555>(destination, surface);
}
void rasterize_rectangle_16bit_555(bitmap_data *destination, render_rectangle *surface)
{
    rasterize_rectangle_in<sprite_format_555>(destination, surface);
}
void rasterize_filled_rectangle_16bit_555(bitmap_data *destination, render_filled_rectangle *surface)
{
    rasterize_filled_rectangle_in<sprite_format_555>(destination, surface);
}
// The 565 forms cannot borrow the 555 ones as the terrain does: blending splits the destination
// pixel into channels, and those lie at different bits.
void rasterize_model_triangle_16bit_565(bitmap_data *destination, render_model_triangle *surface)
{
    rasterize_model_triangle_in<sprite_format_565>(destination, surface);
}
void rasterize_triangle_16bit_565(bitmap_data *destination, render_triangle *surface)
{
    rasterize_object_triangle_in<sprite_format_565>(destination, surface);
}
void rasterize_rectangle_16bit_565(bitmap_data *destination, render_rectangle *surface)
{
    rasterize_rectangle_in<sprite_format_565>(destination, surface);
}
void rasterize_filled_rectangle_16bit_565(bitmap_data *destination, render_filled_rectangle *surface)
{
    rasterize_filled_rectangle_in<sprite_format_565>(destination, surface);
}
// The shading table must hold 4-byte pixels for these forms, as the template scales its indexes by
// the pixel size.
void rasterize_model_triangle_32bit(bitmap_data *destination, render_model_triangle *surface)
{
    rasterize_model_triangle_in<sprite_format_32bit>(destination, surface);
}
void rasterize_triangle_32bit(bitmap_data *destination, render_triangle *surface)
{
    rasterize_object_triangle_in<sprite_format_32bit>(destination, surface);
}
void rasterize_rectangle_32bit(bitmap_data *destination, render_rectangle *surface)
{
    rasterize_rectangle_in<sprite_format_32bit>(destination, surface);
}
void rasterize_filled_rectangle_32bit(bitmap_data *destination, render_filled_rectangle *surface)
{
    rasterize_filled_rectangle_in<sprite_format_32bit>(destination, surface);
}

} // namespace vesk
