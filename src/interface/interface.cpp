// interface.cpp: the interface definition, mouse cursor and interface effects.

#include "interface/interface.h"

#include <algorithm>
#include <initializer_list>

#include "dialogs/bitmap_dialogs.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/tag_groups.h"
#include "interface/mouse_cursor.h"
#include "interface/selection.h"
#include "render/render.h"
#include "render/render_rasterize.h"
#include "render/render_scene.h"
#include "world/angles.h"

#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"

namespace vesk {

namespace {

// The band's frames, and the interior the hardware renderers shade behind it.
constexpr int32_t SELECTION_FRAME_WIDTH = 2;
constexpr fixed_fraction SELECTION_FRAME_TRANSPARENCY = 32768;
constexpr fixed_fraction SELECTION_INTERIOR_TRANSPARENCY = 54613;

// Facing arrows, in world units and angles.
constexpr int32_t BASE_LENGTH = 768;
// The tip's distance from the start, against BASE_LENGTH for the shaft's end. Over the same
// divisor the tip reaches one sixth farther than the shaft (896 to 768), which leaves room for the
// head.
constexpr int32_t ANGLE_RADIUS = 896;
// Angles are 16-bit with a whole turn of 65536, so 4096 is 22.5 degrees. The head's edges lie that
// far to each side of the backward direction, 45 degrees between them.
constexpr uint16_t ARROW_HEAD_ANGLE = 4096;

} // namespace

void set_bar_dialogs_for_tests(dialog_data *status_bar, dialog_data *control_bar)
{
    set_status_bar_dialog_for_tests(status_bar);
    set_control_bar_dialog_for_tests(control_bar);
}

void close_postgame_report_dialog()
{
}

boolean autosave_for_new_level_hack;

} // namespace vesk

namespace vesk {

namespace {

// The map's interface: its one definition, or none between maps.
interface_definition *loaded_definition()
{
    if (interface_definitions.count <= 0) return nullptr;
    return static_cast<interface_definition *>(try_and_get_definition(&interface_definitions, 0));
}

// Any interface colour read as a pixel of bitmap 0; black where there is no table.
rgb_color interface_color(int16_t index)
{
    // Left uninitialised because get_interface_color clears it before it looks for a table.
    rgb_color color;
    get_interface_color(index, &color);
    return color;
}

} // namespace

const interface_definition *get_default_interface_definition()
{
    // A function-local static, built on the first call, so it is ready when the initialiser of
    // interface_definitions asks for its address. The tags are set to NONE by hand because the
    // zeroing would otherwise leave them as tag 0; all else stays zero.
    static const interface_definition default_record = [] {
        interface_definition record = {};
        record.collection_tag = tag(NONE);
        for (tag &font : record.font_tags) font = tag(NONE);
        return record;
    }();
    return &default_record;
}

int32_t get_interface_definition_tag_header_user_data(const interface_definition *)
{
    return NONE;
}

definition_globals interface_definitions = {"interface", INTERFACE_DEFINITION_GROUP_TAG,
    INTERFACE_DEFINITION_VERSION_NUMBER, MAXIMUM_INTERFACE_DEFINITIONS_PER_MAP, int16_t(sizeof(interface_definition)),
    interface_definition_dependencies, postprocess_interface_definition, nullptr, get_default_interface_definition(),
    interface_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

// Reports the collection first, then the six fonts, each with the address of the index field that
// belongs to its tag. Slots 6 and 7 of the font arrays are not reported.
void interface_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<interface_definition *>(data);
    report(COLLECTION_GROUP_TAG, definition->collection_tag, &definition->collection_index, 0);
    for (int16_t font = 0; font < NUMBER_OF_INTERFACE_FONTS; ++font)
        report(FONT_GROUP_TAG, definition->font_tags[font], &definition->font_indexes[font], 0);
}

// Resolves the definition's tags to indexes and refuses it by returning false when the collection,
// its colour table or one of the preloaded fonts is not to be had. The collection and colour table
// come first, as the table is added to that collection.
bool postprocess_interface_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<interface_definition *>(data);
    int16_t collection = try_definition_tag_to_index(&collection_definitions, definition->collection_tag, true, false);
    if (collection == NONE) return false;
    int16_t color_table = add_shading_table_to_collection_index(collection, nullptr, 1, 0, nullptr);
    if (color_table == NONE) return false;
    definition->color_table_index = color_table;
    definition->collection_index = collection;
    // Runs over all eight slots, so that those past the preloaded three hold NONE rather than
    // whatever the record carried. get_interface_font_index takes that NONE as the sign to look
    // the font up by its tag.
    for (int16_t font = 0; font < MAXIMUM_NUMBER_OF_INTERFACE_FONTS; ++font) {
        definition->font_indexes[font] = font < NUMBER_OF_PRELOADED_INTERFACE_FONTS
            ? font_tag_to_font_index(definition->font_tags[font])
            : int16_t(NONE);
    }
    // Tested here because a failed font is refused only in the loop below, and NONE is no index to
    // adjust.
    if (definition->font_indexes[_system_font] != NONE) adjust_font_line_height(definition->font_indexes[0], -2);
    for (int16_t font = 0; font < NUMBER_OF_PRELOADED_INTERFACE_FONTS; ++font)
        if (definition->font_indexes[font] == NONE) return false;
    // Only once everything resolved, so that a refused definition leaves no collection behind for the accessors.
    set_interface_collection(collection, color_table);
    return true;
}

void initialize_interface()
{
    initialize_definitions(&interface_definitions);
    initialize_mouse_cursor();
    // Registered once here rather than for each map. Both callbacks return at once when there is
    // no band or gesture to draw.
    register_prerender_effect(-1, build_interface_overlay_surface_list);
    register_postrasterization_effect(0, rasterize_interface_effects);
}

boolean initialize_interface_for_new_map(tag interface_tag)
{
    initialize_definitions_for_new_map(&interface_definitions);
    // A failure returns before the mouse cursor is set up for the map, with the error posted for
    // the caller.
    if (try_definition_tag_to_index(&interface_definitions, interface_tag, false, false) == NONE) {
        error_message(_error_data_missing, __FILE__, __LINE__, "interface appearance missing.");
        return false;
    }
    initialize_mouse_cursor_for_new_map();
    return true;
}

void dispose_interface_from_old_map()
{
    dispose_mouse_cursor_from_old_map();
    dispose_definitions_from_old_map(&interface_definitions);
    // Back to NONE once the definitions are gone, so that the accessors answer null or 0 instead
    // of using indexes from the old map.
    set_interface_collection(NONE, NONE);
}

bitmap_data *get_interface_bitmap(int16_t bitmap_index)
{
    int16_t collection = get_interface_collection();
    return collection == NONE ? nullptr : get_bitmap(collection, bitmap_index);
}

const byte *get_interface_shading_tables()
{
    int16_t collection = get_interface_collection();
    return collection == NONE ? nullptr : get_unshaded_shading_table(collection, get_interface_color_table_index());
}

int16_t get_interface_font_index(int16_t index)
{
    // The bound is the six fonts in use, not the eight slots of the record, so 6 and 7 are turned
    // away with NONE as well.
    if (!vassert_true(index >= 0 && index < NUMBER_OF_INTERFACE_FONTS, "index>=0 && index<NUMBER_OF_INTERFACE_FONTS"))
        return int16_t(NONE);
    interface_definition *definition = loaded_definition();
    // Least version: tests and tools that draw text without starting a map load no definition, so their fonts are
    // the ones the demo's definition names, 'ifn0' to 'ifn5'.
    if (!definition) return font_tag_to_font_index(make_tag("ifn0") + tag(index));
    // The preloaded fonts normally end here, with the index that the post-process stored.
    if (definition->font_indexes[index] != NONE) return definition->font_indexes[index];
    if (definition->font_tags[index] == tag(NONE)) return int16_t(NONE);
    // Looked up on every call: a narration font is wanted rarely, and a failing one is cleared to stop asking.
    int16_t font = font_tag_to_font_index(definition->font_tags[index]);
    if (font == NONE) definition->font_tags[index] = tag(NONE);
    return font;
}

void world_point_to_screen_point(const view_data *view, const world_point3d *world_point, point2d *screen_point)
{
    const world_point3d &p = view->location.position;
    const int16_t(&m)[3][3] = view->world_to_viewer_rotation.n;
    int32_t dx = world_point->x - p.x, dy = world_point->y - p.y, dz = world_point->z - p.z;
    // The offset from the camera is rotated into view axes, one matrix column for each. The
    // entries are in units of 1/16384, hence the shift by 14: an offset of 512 along an axis whose
    // entry is 16384 comes out as 512.
    int32_t h = (dx * m[0][0] + dy * m[1][0] + dz * m[2][0]) >> 14;
    int32_t v = (dx * m[0][1] + dy * m[1][1] + dz * m[2][1]) >> 14;
    int32_t depth = (dx * m[0][2] + dy * m[1][2] + dz * m[2][2]) >> 14;
    float scale = view->fworld_to_screen / float(depth);
    // The signs differ: screen x falls as h grows, while screen y grows with v. With xk 320, a
    // scale of 0.5 and h 100, x is 320 - 50 = 270.
    screen_point->x = int16_t(float(view->xk) - scale * float(h));
    screen_point->y = int16_t(float(view->yk) + scale * float(v));
}

namespace {

// One filled rectangle of the band from the frame's pool; the pool running out ends the program there.
void add_band_rectangle(view_data *view, int32_t left, int32_t top, int32_t right, int32_t bottom,
    const rgb_color &color, fixed_fraction transparency)
{
    render_filled_rectangle *rectangle = render_new<render_filled_rectangle>();
    *rectangle = {};
    rectangle->header.flags = _surface_transparent_flag;
    set_surface_kind(&rectangle->header, _surface_type_rectangle, _surface_subtype_filled_rectangle);
    rectangle->header.transparency = transparency;
    rectangle->x0 = int16_t(left);
    rectangle->y0 = int16_t(top);
    rectangle->x1 = int16_t(right);
    rectangle->y1 = int16_t(bottom);
    open_clip(rectangle);
    rectangle->color = color;
    add_surface_to_surface_list(view, &rectangle->header);
}

// A band thinner than the frame is widened to it, toward the inside where it lies on the screen's far edge.
void widen_to_frame(int32_t *low, int32_t *high, int32_t screen_size)
{
    // On a screen 640 wide, 10..11 becomes 10..12, while 639..640 becomes 638..640. A band wholly
    // off the screen arrives here with low above high after clamping, say 700..640, and also ends
    // as a strip at the edge, 638..640.
    if (*high - *low >= SELECTION_FRAME_WIDTH) return;
    if (*high >= screen_size) {
        *low = *high - SELECTION_FRAME_WIDTH;
    } else {
        *high = *low + SELECTION_FRAME_WIDTH;
    }
}

} // namespace

// Draws the selection band either as four frame rectangles, with a shaded interior for some
// renderers, or as one solid rectangle when it is too thin to have an interior.
void build_interface_overlay_surface_list(view_data *view, mesh_region *, render_surface_list *)
{
    rectangle2d band;
    if (!get_band_selection_bounds(&band)) return;
    const rgb_color color = interface_color(_interface_color_band_selection);
    const int32_t width = view->screen_width, height = view->screen_height;
    constexpr int32_t t = SELECTION_FRAME_WIDTH;
    // Two frames of 2 take up 4, so only a band of 5 or more in both directions has anything
    // between them.
    if (band.right - band.left > 4 && band.bottom - band.top > 4) {
        // The top and bottom strips run the full width, and the side strips start and stop t short
        // of them. The strips are transparent, so corners covered twice would be blended twice and
        // stand out.
        add_band_rectangle(view, band.left, band.top, band.right, band.top + t, color, SELECTION_FRAME_TRANSPARENCY);
        add_band_rectangle(view, band.left, band.bottom - t, band.right, band.bottom, color,
            SELECTION_FRAME_TRANSPARENCY);
        add_band_rectangle(view, band.left, band.top + t, band.left + t, band.bottom - t, color,
            SELECTION_FRAME_TRANSPARENCY);
        add_band_rectangle(view, band.right - t, band.top + t, band.right, band.bottom - t, color,
            SELECTION_FRAME_TRANSPARENCY);
        // The software renderer draws the frames alone.
        if (view->rasterizer_code != 0) {
            // Clamped to the screen first and then inset by the frame: a band from 100 to 300 on a
            // wide enough screen is shaded from 102 to 298.
            add_band_rectangle(view, std::max<int32_t>(band.left, 0) + t, std::max<int32_t>(band.top, 0) + t,
                std::min<int32_t>(band.right, width) - t, std::min<int32_t>(band.bottom, height) - t, black,
                SELECTION_INTERIOR_TRANSPARENCY);
        }
        return;
    }
    // Clamping must come before widening, because widen_to_frame recognises the far edge by high
    // having reached the screen size. A band with no width at all still shows as a strip 2 wide.
    int32_t left = std::max<int32_t>(band.left, 0), right = std::min<int32_t>(band.right, width);
    int32_t top = std::max<int32_t>(band.top, 0), bottom = std::min<int32_t>(band.bottom, height);
    widen_to_frame(&left, &right, width);
    widen_to_frame(&top, &bottom, height);
    add_band_rectangle(view, left, top, right, bottom, color, SELECTION_FRAME_TRANSPARENCY);
}

// Shows the direction of the current gesture, from its start to its end: on the selected monsters
// when they turn in place, otherwise as a single arrow at the gesture's start.
void rasterize_interface_effects(view_data *view)
{
    boolean turn_in_place = false;
    world_point2d start, end;
    if (!get_gesture_vector(&turn_in_place, &start, &end)) return;
    uint16_t theta = uint16_t(arctangent(end.x - start.x, end.y - start.y));
    if (turn_in_place) {
        draw_arrows_for_selected_monsters(view, theta);
    } else {
        // The gesture has only x and y, so the arrow is laid at height 0.
        world_point3d from = {start.x, start.y, 0};
        draw_facing_arrow(view, &from, theta);
    }
}

namespace {

// start + table × multiplier / divisor along theta, each axis truncated toward zero.
world_point3d along(const world_point3d &start, uint16_t theta, int32_t multiplier, int32_t divisor)
{
    // Multiplied before dividing, since a small fraction such as 1/512 would be 0 in integers by
    // itself. A table value of -1000 with 1/512 gives -1, not -2. The height is carried over
    // unchanged, so arrows lie flat.
    return {start.x + table_cosine(theta) * multiplier / divisor, start.y + table_sine(theta) * multiplier / divisor,
        start.z};
}

} // namespace

// Builds the arrow's corners in world space with along, then projects and fills them as flat
// polygons, so its size on the screen follows the camera. The preference flag chooses between a
// shaft with a head and a larger head alone.
void draw_facing_arrow(view_data *view, const world_point3d *start, uint16_t theta)
{
    const rgb_color color = interface_color(_interface_color_band_selection);
    // The cast wraps the half turn into range: 40000 + 32768 becomes 7232.
    const uint16_t back = uint16_t(theta + 32768);
    auto fill = [&](std::initializer_list<world_point3d> points) {
        // Room for four corners, the most that a call below passes; a shape with more needs a
        // larger array.
        point2d vertices[4];
        int16_t count = 0;
        for (const world_point3d &point : points) world_point_to_screen_point(view, &point, &vertices[count++]);
        fill_polygon(view->screen, &color, nullptr, 0, nullptr, vertices, count);
    };
    if (!(game_preferences.flags & _game_pref_krv_facing_arrows_flag)) {
        // The shaft's two near corners, a quarter turn to either side of the direction.
        world_point3d a = along(*start, uint16_t(theta + 16384), 1, 512);
        world_point3d b = along(*start, uint16_t(theta - 16384), 1, 512);
        world_point3d c = along(a, theta, BASE_LENGTH, 16384), d = along(b, theta, BASE_LENGTH, 16384);
        // The corners go round the outline; in the order a, c, b, d the edges would cross.
        fill({a, c, d, b});
        // In 16384ths of the table value the head's edges are 256 long (1/64), so its rear corners
        // lie about 237 behind the tip, near 659. That is short of the shaft's end at 768, so head
        // and shaft overlap without a gap.
        world_point3d tip = along(*start, theta, ANGLE_RADIUS, 16384);
        fill({tip, along(tip, uint16_t(back + ARROW_HEAD_ANGLE), 1, 64),
            along(tip, uint16_t(back - ARROW_HEAD_ANGLE), 1, 64)});
    } else {
        // The larger divisor brings the tip to two thirds of the other style's distance, while
        // 384/16384 makes the head's edges half as long again as 1/64.
        world_point3d tip = along(*start, theta, ANGLE_RADIUS, 24576);
        fill({tip, along(tip, uint16_t(back + ARROW_HEAD_ANGLE), 384, 16384),
            along(tip, uint16_t(back - ARROW_HEAD_ANGLE), 384, 16384)});
    }
}

namespace {

// The pair is always written together by set_interface_collection. The bitmap and colour accessors
// read it instead of the definition, so a test can name a collection without loading one.
struct interface_globals {
    int16_t collection_index;
    int16_t color_table_index;
};

// The loaded definition's collection and colour table, named by its post-process (or a test).
interface_globals interface_state = {NONE, NONE};

} // namespace

int16_t get_interface_collection()
{
    return interface_state.collection_index;
}

int16_t get_interface_color_table_index()
{
    return interface_state.color_table_index;
}

void set_interface_collection(int16_t collection_index, int16_t color_table_index)
{
    interface_state = {collection_index, color_table_index};
}

int16_t get_interface_color_index(int16_t index)
{
    if (index < 0 || index >= NUMBER_OF_INTERFACE_COLORS || interface_state.collection_index == NONE) return 0;
    const bitmap_data *bitmap = get_bitmap(interface_state.collection_index, _interface_bitmap_color_table);
    // Only a plain 8-bit image holds its pixels from the first byte of its first row on.
    if (!bitmap || bitmap->pixel_upshift != 0 || bitmap->bytes_per_row < bitmap->width || !bitmap->row_addresses[0])
        return 0;
    // A first bitmap of 8 by 7 holds colours 0 to 55, so colour 56 would get 0.
    if (index >= int32_t(bitmap->width) * int32_t(bitmap->height)) return 0;
    // The index counts on from the first byte across rows, not by row and column: with rows of 8
    // bytes, colour 34 is the third pixel of the fifth row.
    return bitmap->row_addresses[0][index];
}

rgb_color *get_interface_color(int16_t index, rgb_color *color)
{
    *color = {};
    const color_table *table = interface_state.collection_index == NONE
        ? nullptr
        : get_color_table(interface_state.collection_index);
    // Without a table the cleared colour stands, so the caller gets a defined value either way.
    if (table) *color = table->colors[get_interface_color_index(index)];
    return color;
}

} // namespace vesk
