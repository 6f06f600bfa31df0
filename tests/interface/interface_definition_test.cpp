// interface_definition_test.cpp: the interface definition, its fonts, the world-to-screen projection, the band and the
// facing arrows.

#include <gtest/gtest.h>

#include <cstring>

#include "content/demo_interface.h"
#include "content/font_writer.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "interface/mouse_cursor.h"
#include "interface/selection.h"
#include "render/render.h"
#include "support/big_endian.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"
#include "support/object_fixture.h"

namespace vesk {
namespace {

// Checks the swap table in both directions: a big-endian record becomes native in place, and
// stored_interface_definition turns it back into the same 256 bytes. The swapped part is the
// collection tag plus eight font tags, 4 + 8 * 4 = 36 bytes; the remaining 220 must come through
// untouched.
TEST(interface_definition_record, swaps_the_tags_and_leaves_the_unused_words_and_run_time_fields_as_stored)
{
    std::vector<byte> stored(256, 0);
    test::put_be32(stored, 0, make_tag("85ci"));
    for (int font = 0; font < 8; ++font) test::put_be32(stored, 4 + 4 * size_t(font), make_tag("ifn0") + tag(font));
    // Each byte gets its own offset as its value, so a swap of any neighbouring bytes in this
    // range would show. A zero fill would hide it.
    for (size_t i = 36; i < 256; ++i) stored[i] = byte(i);

    interface_definition record;
    std::memcpy(&record, stored.data(), sizeof(record));
    byte_swap_data("interface definition", &record, int32_t(sizeof(record)), 1,
        interface_definition_byte_swapping_data);
    EXPECT_EQ(record.collection_tag, make_tag("85ci"));
    for (int font = 0; font < 8; ++font) EXPECT_EQ(record.font_tags[font], make_tag("ifn0") + tag(font));
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const byte *>(&record) + 36, stored.data() + 36, 220));

    EXPECT_EQ(stored_interface_definition(record), stored);
}

// An unset tag is NONE rather than zero, while everything from byte 36 on is zero. The user data
// read from the tag header for such a record is NONE as well.
TEST(interface_definition_record, the_default_names_nothing)
{
    const interface_definition *record = get_default_interface_definition();
    EXPECT_EQ(record->collection_tag, tag(NONE));
    for (tag font : record->font_tags) EXPECT_EQ(font, tag(NONE));
    const byte *bytes = reinterpret_cast<const byte *>(record);
    for (size_t i = 36; i < sizeof(*record); ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(get_interface_definition_tag_header_user_data(record), NONE);
}

constexpr tag TEST_INTERFACE_TAG = make_tag("stin");
// The tests rely on no font being loaded under this tag, so a lookup through it has to fail.
constexpr tag MISSING_FONT_TAG = make_tag("ifzz");

std::vector<tag> demo_fonts()
{
    std::vector<tag> fonts;
    for (int16_t font = 0; font < NUMBER_OF_INTERFACE_FONTS; ++font) fonts.push_back(demo_font_tag(font));
    return fonts;
}

// A map whose interface definition names the demo collection and the given fonts.
class interface_definition_fixture : public test::object_fixture {
protected:
    // The definition groups outlive a single test, so each is initialized only while its
    // subgroup_tags is still null; later tests in the same run reuse them.
    void SetUp() override
    {
        test::object_fixture::SetUp();
        if (!interface_definitions.subgroup_tags) initialize_definitions(&interface_definitions);
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
    }
    // Teardown goes from the interface to the fonts it refers to, and then to the base fixture
    // that every test's map was started on.
    void TearDown() override
    {
        dispose_interface_from_old_map();
        dispose_font_definitions_from_old_map();
        test::object_fixture::TearDown();
    }
    ::testing::AssertionResult start(const std::vector<tag> &fonts, bool with_definition = true)
    {
        // The tag list holds the demo fonts, the collection and, unless the caller declines it, a
        // definition that names them both. The fonts argument changes only the names in the
        // definition, not which fonts the map carries.
        std::vector<content_tag> tags = demo_font_tags();
        tags.push_back(make_collection_tag(DEMO_INTERFACE_COLLECTION_TAG, "interface", demo_interface_collection()));
        if (with_definition)
            tags.push_back(
                make_interface_definition_tag(TEST_INTERFACE_TAG, "interface", DEMO_INTERFACE_COLLECTION_TAG, fonts));
        // A test may call start() several times, so the interface of the previous map is let go
        // before the next map replaces its definitions.
        dispose_interface_from_old_map();
        ::testing::AssertionResult started = start_map(current_gameplay_version, test::flat_map(1, 1), tags);
        // Font set-up follows the map start, because the fonts come from that map's tags. The
        // interface itself is left to the test, which can then check whether loading succeeds or
        // fails.
        initialize_font_definitions_for_new_map();
        return started;
    }
    // Index 0 is enough because start() adds at most one interface definition to a map.
    interface_definition *loaded() const
    {
        return static_cast<interface_definition *>(try_and_get_definition(&interface_definitions, 0));
    }
};

TEST_F(interface_definition_fixture, a_map_without_its_interface_fails_its_start_with_data_missing)
{
    // Starting the map succeeds even without the definition; the failure belongs to
    // initialize_interface_for_new_map alone.
    ASSERT_TRUE(start(demo_fonts(), false));
    test::log_capture log;
    EXPECT_FALSE(initialize_interface_for_new_map(TEST_INTERFACE_TAG));
    EXPECT_EQ(pending_error_code(), _error_data_missing);
    EXPECT_TRUE(log.contains("interface appearance missing.")) << log.text();
    // The pending error is global state, so it is cleared here to keep it out of the tests that
    // follow.
    reset_error_state();
}

TEST_F(interface_definition_fixture, loads_the_collection_and_the_first_three_fonts_with_font_0_two_pixels_less_leading)
{
    ASSERT_TRUE(start(demo_fonts()));
    int16_t system_font = font_tag_to_font_index(demo_font_tag(0));
    ASSERT_NE(system_font, NONE);
    // Read before the interface loads, since loading lowers this same field in place by 2. Read
    // afterwards, the comparison below would start from the already reduced value.
    int16_t leading = get_font_definition(system_font)->leading_height;

    ASSERT_TRUE(initialize_interface_for_new_map(TEST_INTERFACE_TAG));
    int16_t collection = try_definition_tag_to_index(&collection_definitions, DEMO_INTERFACE_COLLECTION_TAG, true,
        false);
    EXPECT_EQ(get_interface_collection(), collection);
    EXPECT_NE(get_interface_color_table_index(), NONE);
    // Colour roles map to consecutive entries of the collection's colour table, so an index is the
    // first interface colour plus the role.
    EXPECT_EQ(get_interface_color_index(_interface_color_font), DEMO_INTERFACE_FIRST_COLOR + _interface_color_font);
    EXPECT_EQ(get_interface_bitmap(_interface_bitmap_color_table), get_bitmap(collection, 0));
    EXPECT_NE(get_interface_shading_tables(), nullptr);
    for (int16_t font = 0; font < NUMBER_OF_PRELOADED_INTERFACE_FONTS; ++font) {
        EXPECT_EQ(get_interface_font_index(font), font_tag_to_font_index(demo_font_tag(font))) << font;
    }
    EXPECT_EQ(get_font_definition(system_font)->leading_height, leading - 2);
    // The narration fonts are looked up on each call and never kept.
    for (int16_t font = 3; font < NUMBER_OF_INTERFACE_FONTS; ++font) {
        EXPECT_EQ(get_interface_font_index(font), font_tag_to_font_index(demo_font_tag(font))) << font;
        // The lookup just above succeeded, yet the record's slot still reads NONE: unlike fonts 0
        // to 2, these indexes are not cached in the definition.
        EXPECT_EQ(loaded()->font_indexes[font], NONE) << font;
    }

    // The map's pointer is view 1 of the cursor sequence; another kind is its own view.
    int16_t kind = NONE, cursor_collection = NONE, view = NONE;
    get_mouse_cursor_for_tests(&kind, &cursor_collection, &view);
    EXPECT_EQ(kind, _mouse_cursor_pointer_windows);
    EXPECT_EQ(cursor_collection, collection);
    EXPECT_EQ(view, 1);
    set_mouse_cursor(_mouse_cursor_cannot_move);
    get_mouse_cursor_for_tests(&kind, &cursor_collection, &view);
    EXPECT_EQ(view, _mouse_cursor_cannot_move);

    // Disposal must also reset the cursor's collection, or the cursor would go on naming a
    // collection of the old map.
    dispose_interface_from_old_map();
    EXPECT_EQ(get_interface_collection(), NONE);
    get_mouse_cursor_for_tests(&kind, &cursor_collection, &view);
    EXPECT_EQ(cursor_collection, NONE);
}

// Each of the three preloaded fonts is required by itself. Every pass builds a new map with one
// bad name, and the refusal must leave no interface collection behind.
TEST_F(interface_definition_fixture, a_missing_font_0_1_or_2_refuses_the_definition)
{
    for (int16_t missing = 0; missing < NUMBER_OF_PRELOADED_INTERFACE_FONTS; ++missing) {
        SCOPED_TRACE(missing);
        std::vector<tag> fonts = demo_fonts();
        fonts[size_t(missing)] = MISSING_FONT_TAG;
        ASSERT_TRUE(start(fonts));
        EXPECT_FALSE(initialize_interface_for_new_map(TEST_INTERFACE_TAG));
        EXPECT_EQ(get_interface_collection(), NONE);
        reset_error_state();
    }
}

// Narration fonts are optional, so the definition loads with font 4 unset and font 5 unresolvable.
// Font 5 keeps its tag through loading; the first lookup fails and overwrites the tag in the
// loaded record with NONE, and the second lookup then returns NONE from the cleared tag.
TEST_F(interface_definition_fixture, a_narration_font_that_is_none_or_fails_reads_none_and_a_failing_tag_is_cleared)
{
    std::vector<tag> fonts = demo_fonts();
    fonts[4] = tag(NONE);
    fonts[5] = MISSING_FONT_TAG;
    ASSERT_TRUE(start(fonts));
    ASSERT_TRUE(initialize_interface_for_new_map(TEST_INTERFACE_TAG));
    EXPECT_EQ(get_interface_font_index(4), NONE);
    EXPECT_EQ(loaded()->font_tags[5], MISSING_FONT_TAG);
    EXPECT_EQ(get_interface_font_index(5), NONE);
    EXPECT_EQ(loaded()->font_tags[5], tag(NONE));
    EXPECT_EQ(get_interface_font_index(5), NONE);
    reset_error_state();

    test::log_capture log;
    EXPECT_EQ(get_interface_font_index(6), NONE);
    // An index below zero is reported in the log by the range check, and the call still returns
    // NONE instead of indexing the array.
    EXPECT_EQ(get_interface_font_index(-1), NONE);
    EXPECT_TRUE(log.contains("index>=0 && index<NUMBER_OF_INTERFACE_FONTS")) << log.text();
}

// A camera at the origin looking along -z with the identity rotation, projecting 100 pixels per unit of h / depth.
view_data projecting_view()
{
    view_data view = {};
    view.location.position = {0, 0, 0};
    // 16384 stands for one in the rotation's fixed-point entries, so viewer axes and world axes
    // coincide here.
    view.world_to_viewer_rotation = {{{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}};
    view.fworld_to_screen = 100.0f;
    view.xk = 320;
    view.yk = 240;
    return view;
}

TEST(world_point_to_screen_point, projects_with_the_rotation_and_truncates_toward_zero)
{
    struct row {
        world_point3d point;
        point2d expected;
    };
    // Truncation applies to the sum with the screen centre, not to the offset alone. 240 - 33.3 =
    // 206.7 gives 206 and 320 - 0.009 = 319.99 gives 319; truncating the offsets first would give
    // 207 and 320. The third coordinate is the depth, and a negative one flips the sign of the
    // offset.
    const row rows[] = {
        {{0, 0, 100}, {320, 240}}, {{100, 50, 100}, {220, 290}}, // 320 - 100, 240 + 50
        {{-100, 0, 300}, {353, 240}},                            // 320 + 33.3 truncated
        {{0, 100, -300}, {320, 206}},                            // 240 - 33.3 truncated toward zero
        {{3, 0, 16384 * 2}, {319, 240}}, // 320 - 0.009...: a fraction below the centre stays in its pixel
    };
    view_data view = projecting_view();
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.point.x << "," << r.point.y << "," << r.point.z);
        point2d screen = {0, 0};
        world_point_to_screen_point(&view, &r.point, &screen);
        EXPECT_EQ(screen.x, r.expected.x);
        EXPECT_EQ(screen.y, r.expected.y);
    }

    // The camera's position is taken off first; the rotation's rows are the world axes.
    view.location.position = {1000, 2000, 0};
    // The first two rows are exchanged so that a mix-up of rows and columns or of h and v would
    // show. Relative to the camera the point is (10, 20, 100), so h is 20 and v is 10, each scaled
    // by 100 / 100.
    view.world_to_viewer_rotation = {{{0, 16384, 0}, {16384, 0, 0}, {0, 0, 16384}}};
    world_point3d point = {1010, 2020, 100};
    point2d screen = {0, 0};
    world_point_to_screen_point(&view, &point, &screen);
    EXPECT_EQ(screen.x, 320 - 20); // h takes the world's y
    EXPECT_EQ(screen.y, 240 + 10); // v takes the world's x
}

// The band's surfaces of one frame, from a pool of its own.
class band_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        new_render_scene(16);
        new_surface_list(&list);
        view.main_surface_list = &list;
        view.screen_width = 640;
        view.screen_height = 480;
    }
    // The band selection is global and would otherwise be drawn by later tests.
    void TearDown() override { set_band_selection_for_tests(nullptr); }
    struct box {
        int16_t x0, y0, x1, y1;
        fixed_fraction transparency;
        bool operator==(const box &) const = default;
    };
    // Runs the overlay builder for one band and returns its rectangles in list order, so the
    // expected vectors fix the order of emission as well as the corners. Bounds come in as top,
    // left, bottom, right and boxes go out as x0, y0, x1, y1.
    std::vector<box> band(rectangle2d bounds, int16_t rasterizer_code)
    {
        view.rasterizer_code = rasterizer_code;
        set_band_selection_for_tests(&bounds);
        // The list restarts on each call, so a second band in the same test does not collect the
        // first one's surfaces.
        new_surface_list(&list);
        build_interface_overlay_surface_list(&view, nullptr, &list);
        std::vector<box> boxes;
        for (render_surface *s = list.first_surface; s; s = s->next_surface) {
            EXPECT_EQ(s->subtype, _surface_subtype_filled_rectangle);
            // The subtype checked above says that this surface is the head of a larger
            // filled-rectangle record, which is what makes the cast valid.
            auto *r = reinterpret_cast<render_filled_rectangle *>(s);
            EXPECT_EQ(r->clip_top, -32768);
            EXPECT_EQ(r->clip_bottom, 32767);
            boxes.push_back({r->x0, r->y0, r->x1, r->y1, s->transparency});
        }
        return boxes;
    }
    view_data view = {};
    render_surface_list list;
};

TEST_F(band_fixture, a_band_wider_and_taller_than_4_is_four_frames_and_on_hardware_an_interior)
{
    // rectangle2d is top, left, bottom, right.
    const std::vector<box> frames = {
        {10, 20, 15, 22, 32768}, // top
        {10, 23, 15, 25, 32768}, // bottom
        {10, 22, 12, 23, 32768}, // left
        {13, 22, 15, 23, 32768}, // right
    };
    EXPECT_EQ(band({20, 10, 25, 15}, 0), frames);
    std::vector<box> with_interior = frames;
    // The interior is the band less 2 pixels on every side: x 10 to 15 becomes 12 to 13 and y 20
    // to 25 becomes 22 to 23. It comes last, and only for rasterizer code 1.
    with_interior.push_back({12, 22, 13, 23, 54613});
    EXPECT_EQ(band({20, 10, 25, 15}, 1), with_interior);

    // The interior keeps to the screen where the band leaves it.
    std::vector<box> off_screen = band({-50, -40, 500, 700}, 1);
    ASSERT_EQ(off_screen.size(), 5u);
    // Without the screen limit the interior would run from (-38, -48) to (698, 498). It stops 2
    // pixels inside each edge of the 640 x 480 screen instead.
    EXPECT_EQ(off_screen[4], (box{2, 2, 638, 478, 54613}));
    set_band_selection_for_tests(nullptr);
    new_surface_list(&list);
    build_interface_overlay_surface_list(&view, nullptr, &list);
    EXPECT_EQ(list.surface_count, 0);
}

// One side of 4 or less is enough to drop the frame, even when the other side is long. A side
// under 2 is widened at its far end, then shifted back if it crosses the screen: 639 to 640 would
// become 639 to 641, and so ends as 638 to 640. Rasterizer code 1 adds no interior here.
TEST_F(band_fixture, a_small_band_is_one_rectangle_at_least_two_pixels_wide_kept_inside_the_far_edges)
{
    struct row {
        const char *what;
        rectangle2d bounds;
        box expected;
    };
    const row rows[] = {
        {"4 x 4", {20, 10, 24, 14}, {10, 20, 14, 24, 32768}},
        {"1 wide", {20, 10, 30, 11}, {10, 20, 12, 30, 32768}},
        {"1 wide at the right edge", {20, 639, 30, 640}, {638, 20, 640, 30, 32768}},
        {"beyond the right edge", {20, 639, 30, 641}, {638, 20, 640, 30, 32768}},
        {"1 tall at the bottom", {479, 10, 480, 100}, {10, 478, 100, 480, 32768}},
        {"a point", {5, 5, 5, 5}, {5, 5, 7, 7, 32768}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<box> boxes = band(r.bounds, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], r.expected);
    }
}

TEST_F(band_fixture, a_full_pool_ends_the_program)
{
    // In this style the child process runs the test again from its start, fixture set-up included,
    // up to the death statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rectangle2d bounds = {20, 10, 25, 15};
    set_band_selection_for_tests(&bounds);
    EXPECT_DEATH(
        {
            top_of_render_memory_pool = render_memory_pool_end - 8;
            build_interface_overlay_surface_list(&view, nullptr, &list);
        },
        "");
}

// Arrows drawn from a camera 1000 units below the arrows, 0.1 pixel a world unit: screen x = 320 - x / 10,
// y = 240 + y / 10. Without an interface collection the arrow colour is entry 0, so the screen starts white.
class arrow_fixture : public ::testing::Test {
protected:
    // Tests also call this in mid-body to get a white screen and the default camera again, so it
    // has to stay repeatable.
    void SetUp() override
    {
        test::initialize_world_subsystems_once(); // the trigonometric tables
        set_interface_collection(NONE, NONE);
        view = projecting_view();
        screen.reset(new_bitmap(640, 480, 0, _32bit_encoding, 0));
        ASSERT_TRUE(screen);
        for (int16_t y = 0; y < 480; ++y) std::memset(screen->row_addresses[y], 0xFF, 640 * 4);
        view.screen = screen.get();
    }
    void TearDown() override
    {
        game_preferences.flags = saved_flags;
        set_gesture_vector_for_tests(false, nullptr, nullptr);
    }
    bool inked(int16_t x, int16_t y) const
    {
        uint32_t pixel;
        std::memcpy(&pixel, screen->row_addresses[y] + 4 * x, 4);
        // The top byte of the pixel is masked off, so only a change in the three colour bytes
        // counts as ink.
        return (pixel & 0xFFFFFF) != 0xFFFFFF;
    }
    void draw(uint16_t theta, bool alternative)
    {
        // The flag is set or cleared explicitly over the saved flags, so the result does not
        // depend on the preference in force when the test began.
        game_preferences.flags = alternative ? saved_flags | _game_pref_krv_facing_arrows_flag
                                             : saved_flags & ~uint32_t(_game_pref_krv_facing_arrows_flag);
        // A depth of 1000 gives the fixture's scale: 100 / 1000 = 0.1 pixel a unit.
        world_point3d start = {0, 0, 1000};
        draw_facing_arrow(&view, &start, theta);
    }
    // Captured when the fixture is constructed, not in SetUp, so calling SetUp again after draw()
    // cannot replace the original flags with altered ones.
    uint32_t saved_flags = game_preferences.flags;
    view_data view = {};
    test::bitmap_pointer screen;
};

TEST_F(arrow_fixture, the_standard_arrow_is_a_shaft_of_768_and_a_head_whose_tip_is_896_ahead)
{
    struct row {
        uint16_t theta;
        int16_t x, y;
        bool inked;
        const char *what;
    };
    // Angles are 16-bit with 65536 to the full turn, so 16384 points along +y. The tip at 896
    // falls at x 320 - 89.6 = 230.4, between the probes at 235 and 228. The side probe is x 700, y
    // 70: 196 behind the tip the head is about 98 * 196 / 236 = 81 wide each way, so the point
    // lies in the head but outside the shaft.
    const row rows[] = {
        {0, 300, 240, true, "shaft"},             // x 200
        {0, 300, 245, false, "beside the shaft"}, // y 50, the shaft is 32 wide each way
        {0, 235, 240, true, "head"},              // x 850
        {0, 250, 247, true, "head's side"},       // the barbs lie 98 to each side, 236 back
        {0, 228, 240, false, "beyond the tip"},   // x 920
        {0, 330, 240, false, "behind the start"},
        {16384, 320, 260, true, "shaft along +y"},
        {16384, 320, 326, true, "head along +y"},
        {16384, 320, 332, false, "beyond the tip along +y"},
        {16384, 300, 240, false, "nothing along +x"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row needs a blank screen; ink left by the arrows at angle 0 would make the last row
        // fail at (300, 240).
        SetUp();
        draw(r.theta, false);
        EXPECT_EQ(inked(r.x, r.y), r.inked);
    }
}

// On screen the head runs from about x 296 at its back to 260 at its tip. The probes at 300 and
// 258 lie just outside those ends, and 270 and 262 lie within.
TEST_F(arrow_fixture, the_alternative_arrow_is_a_head_alone_about_597_ahead)
{
    draw(0, true);
    EXPECT_FALSE(inked(300, 240)); // no shaft
    EXPECT_TRUE(inked(270, 240));  // x 500, inside the head from 597 back to 597 - 355
    EXPECT_TRUE(inked(262, 240));  // x 580
    EXPECT_FALSE(inked(258, 240)); // x 620, beyond the tip
}

TEST_F(arrow_fixture, a_gesture_draws_one_arrow_from_its_start_or_asks_selection_for_each_unit)
{
    world_point2d start = {0, 0}, end = {0, 100};
    set_gesture_vector_for_tests(false, &start, &end);
    game_preferences.flags = saved_flags & ~uint32_t(_game_pref_krv_facing_arrows_flag);
    // Gesture points have no height and are drawn at z 0, so the camera moves to -1000 to keep the
    // depth at 1000 and the scale at 0.1.
    view.location.position = {0, 0, -1000};
    rasterize_interface_effects(&view);
    // This pixel is y 200, past the gesture's end at y 100: the gesture gives the arrow its
    // direction, not its length.
    EXPECT_TRUE(inked(320, 260)); // along +y
    EXPECT_FALSE(inked(300, 240));
    EXPECT_EQ(get_selected_monster_arrow_count_for_tests(), 0);

    set_gesture_vector_for_tests(true, &start, &end);
    rasterize_interface_effects(&view);
    EXPECT_EQ(get_selected_monster_arrow_count_for_tests(), 1);

    set_gesture_vector_for_tests(false, nullptr, nullptr);
    // Wipes the ink of the earlier arrows, which would still cover (320, 260). It also puts the
    // camera back at the origin, so the position has to be set again.
    SetUp();
    view.location.position = {0, 0, -1000};
    rasterize_interface_effects(&view);
    EXPECT_FALSE(inked(320, 260));
}

} // namespace
} // namespace vesk
