// mesh_effects_test.cpp: shockwaves deform the ground tick by tick and give it back, skip the vertices beside models,
// carry grounded objects, clamp at the map's edge, load only rings their buffers hold, and draw their rings per
// frame without the synchronised generator.

#include <gtest/gtest.h>

#include <vector>

#include "support/effects_fixture.h"
#include "support/log_capture.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"

namespace vesk {
namespace {

// Runs shockwaves over small flat maps and watches the vertex heights, the objects and the drawn
// surfaces after each update. A test builds a definition with wave(), loads it with start_with()
// and starts an effect with launch(); it then calls update_mesh_effects(), often until running()
// reports that the effect has been freed. The loaded mesh is shared global state that the updates
// change in place, so heights to compare with must be taken before the launch.
constexpr tag WAVE_TAG = make_tag("mew0");

class mesh_effects_test : public test::effects_fixture {
protected:
    // Starts from the engine's default definition, so fields not set here, such as the amplitude,
    // keep their default values. The ring sequence and its collection reference are filled in even
    // when the shockwave flag is absent.
    static mesh_effect_definition wave(int16_t velocity, int16_t offset, int16_t cutoff, uint32_t flags = 0)
    {
        mesh_effect_definition definition = *get_default_mesh_effect_definition();
        definition.flags = flags;
        definition.velocity = velocity;
        definition.epicenter_offset = offset;
        definition.cutoff_radius = cutoff;
        definition.collection_reference_tag = test::EFFECTS_REFERENCE_TAG;
        definition.sequence_index = _effect_sequence_ring;
        return definition;
    }
    // Gives the definition's index, or NONE when the map does not start or the definition does not
    // load. Tests therefore check the result against NONE before they launch anything.
    int16_t start_with(const mesh_effect_definition &definition, const content_map &map = test::flat_map(1, 1))
    {
        if (!start({make_mesh_effect_tag(WAVE_TAG, "wave", definition)}, map)) return NONE;
        return index_of(&mesh_effect_definitions, WAVE_TAG);
    }
    // Takes the index of a definition, not its tag, and a position in world units, not cells. The
    // result is the index that running() looks up, or NONE on failure.
    static int16_t launch(int16_t type, world_distance x, world_distance y)
    {
        new_mesh_effect_data data = {0, type, {x, y}};
        return new_mesh_effect(&data);
    }
    // One media triangle in the cell is enough to select the media height, because the mask covers
    // both triangle bits and a single match makes the test true.
    static int32_t surface_height(int32_t x, int32_t y)
    {
        const mesh_cell *cell = get_mesh_cell(x, y);
        return (cell->flags & _mesh_cell_triangles_are_media_flags) ? cell->media_height : cell->height;
    }
    // The list is in row-major order, so on a map 32 cells wide vertex (16, 16) is entry 16 * 32 +
    // 16 = 528.
    static std::vector<int32_t> heights()
    {
        std::vector<int32_t> all;
        for (int32_t y = 0; y < mesh_globals.mesh_height; ++y) {
            for (int32_t x = 0; x < mesh_globals.mesh_width; ++x) all.push_back(surface_height(x, y));
        }
        return all;
    }
    static bool running(int16_t effect) { return try_and_get_datum(&mesh_effect_data_globals, effect) != nullptr; }
};

// The radius starts at the epicenter offset and grows by the velocity after an update has used it,
// and a radius equal to the cutoff still deforms. The last row thus deforms at 1024, 1536 and
// 2048, and its fourth update, at 2560, frees the effect.
TEST_F(mesh_effects_test, a_wave_deforms_on_as_many_ticks_as_its_radius_stays_inside_the_cutoff)
{
    struct row {
        int16_t velocity, offset, cutoff;
        int32_t deforming_ticks;
    };
    const row rows[] = {
        {102, 0, 2048, 21}, // 102 * 21 = 2142 passes 2048 on the 22nd update
        {0, 0, 0, 0},       // a cutoff of 0 is freed at once, the ground untouched
        {512, 1024, 2048, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.velocity);
        int16_t type = start_with(wave(r.velocity, r.offset, r.cutoff));
        ASSERT_NE(type, NONE);
        std::vector<int32_t> before = heights();
        int16_t effect = launch(type, 16 * WORLD_ONE, 16 * WORLD_ONE);
        ASSERT_NE(effect, NONE);
        int32_t ticks = 0;
        // The update that frees the effect is not counted, since running() is asked again before
        // the increment. The limit of 100 ends the loop if an effect fails to stop.
        while (running(effect) && ticks < 100) {
            update_mesh_effects();
            if (running(effect)) ++ticks;
        }
        EXPECT_EQ(ticks, r.deforming_ticks);
        if (r.cutoff == 0) {
            EXPECT_EQ(heights(), before);
        }
    }
}

TEST_F(mesh_effects_test, each_vertex_ends_at_the_last_deforming_ticks_height_of_the_wave)
{
    const mesh_effect_definition definition = wave(102, 0, 2048);
    ASSERT_NE(start_with(definition), NONE);
    std::vector<int32_t> before = heights();
    // Type 0 relies on the definition just loaded being the first in its group.
    int16_t effect = launch(0, 16 * WORLD_ONE, 16 * WORLD_ONE);
    bool moved_origin = false;
    while (running(effect)) {
        update_mesh_effects();
        // The movement has to be gathered during the run, because the origin is back at its old
        // height by the end and a final comparison would miss it.
        moved_origin |= surface_height(16, 16) != before[16 * 32 + 16];
    }
    EXPECT_TRUE(moved_origin);
    // On the last deforming tick (radius 2040) the crest is amplitude * (65536 - 2040 * 65536 / 2048) >> 16 = 1 high;
    // the vertices the wave left behind are back where they started.
    std::vector<int32_t> after = heights();
    int32_t raised = 0;
    // The bounds of 0 and 1 come from the fall-off: 2040 * 65536 / 2048 is 65280, which leaves a
    // factor of 256 in 65536, so an amplitude from 256 to 511 gives a crest of 1.
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_GE(after[i] - before[i], 0) << i;
        EXPECT_LE(after[i] - before[i], 1) << i;
        raised += after[i] != before[i];
    }
    EXPECT_EQ(after[16 * 32 + 16], before[16 * 32 + 16]);
    EXPECT_GT(raised, 0);
}

TEST_F(mesh_effects_test, an_inverted_wave_lowers_the_ground_and_gives_it_back)
{
    ASSERT_NE(start_with(wave(102, 0, 2048, _mesh_effect_is_inverted_flag)), NONE);
    // Vertex (18, 16) lies two cells, or 1024 units, from the origin. The crest is closest to it
    // at radius 1020, on the eleventh update, when about half its height is left.
    int32_t start_height = surface_height(18, 16);
    int16_t effect = launch(0, 16 * WORLD_ONE, 16 * WORLD_ONE);
    int32_t lowest = start_height, highest = start_height;
    while (running(effect)) {
        update_mesh_effects();
        lowest = std::min(lowest, surface_height(18, 16));
        highest = std::max(highest, surface_height(18, 16));
    }
    EXPECT_LT(lowest, start_height - 100);
    EXPECT_EQ(highest, start_height);
    EXPECT_EQ(surface_height(18, 16), start_height);
}

TEST_F(mesh_effects_test, the_four_vertices_of_a_cell_with_a_model_never_move)
{
    ASSERT_NE(start_with(wave(102, 0, 2048)), NONE);
    // An index other than NONE is what marks the cell as holding a model, so 0 will do and no
    // model has to be created.
    get_mesh_cell(17, 16)->model_index = 0;
    const int32_t corners[][2] = {{17, 16}, {18, 16}, {17, 17}, {18, 17}};
    std::vector<int32_t> before;
    for (const auto &c : corners) before.push_back(surface_height(c[0], c[1]));
    // This vertex is the wave's origin and no corner of the marked cell. Its movement shows that
    // the wave did run, without which the still corners would prove nothing.
    int32_t beside = surface_height(16, 16);
    int16_t effect = launch(0, 16 * WORLD_ONE, 16 * WORLD_ONE);
    bool beside_moved = false;
    while (running(effect)) {
        update_mesh_effects();
        for (size_t i = 0; i < std::size(corners); ++i) {
            EXPECT_EQ(surface_height(corners[i][0], corners[i][1]), before[i]) << i;
        }
        beside_moved |= surface_height(16, 16) != beside;
    }
    EXPECT_TRUE(beside_moved);
    get_mesh_cell(17, 16)->model_index = NONE;
}

TEST_F(mesh_effects_test, a_wave_at_the_corner_of_the_map_clamps_its_region)
{
    test::log_capture log;
    // 8192 is 32 steps of 256, so the last deforming radius lands exactly on the cutoff. A
    // velocity of 102 with a cutoff of 2048 stops at 2040 instead and leaves a rise of 1.
    ASSERT_NE(start_with(wave(256, 0, 8192)), NONE);
    std::vector<int32_t> before = heights();
    // The second origin rounds to vertex 32 of a map whose last vertex is 31.
    for (world_point2d corner : {world_point2d{0, 0}, world_point2d{32 * WORLD_ONE - 1, 32 * WORLD_ONE - 1}}) {
        int16_t effect = launch(0, corner.x, corner.y);
        ASSERT_NE(effect, NONE);
        bool moved = false;
        while (running(effect)) {
            update_mesh_effects();
            moved |= heights() != before;
        }
        EXPECT_TRUE(moved);
        // The crest's height falls to 0 at the cutoff, so the wave gives everything back.
        EXPECT_EQ(heights(), before);
    }
    EXPECT_FALSE(log.contains("assert")) << log.text();
}

TEST_F(mesh_effects_test, grounded_objects_ride_the_wave_and_others_keep_their_height)
{
    ASSERT_NE(start_with(wave(102, 0, 2048)), NONE);
    struct row {
        const char *what;
        uint32_t flags;
        bool follows;
    };
    const row rows[] = {
        {"on the ground", _object_on_ground_flag, true},
        {"in the air", 0, false},
        {"on the ground but invisible", _object_on_ground_flag | _object_is_invisible_flag, false},
    };
    std::vector<int16_t> objects;
    for (const row &r : rows) {
        new_object_data data = at(17 * WORLD_ONE, 16 * WORLD_ONE, 0);
        int16_t index = new_object(&data);
        ASSERT_NE(index, NONE);
        // The ground flag is cleared before the row's flags go in, so that an object which
        // new_object placed on the ground can still stand for one in the air.
        get_object_data(index)->flags = (get_object_data(index)->flags & ~uint32_t(_object_on_ground_flag)) | r.flags;
        get_object_data(index)->location.position.z = 0;
        objects.push_back(index);
    }
    launch(0, 16 * WORLD_ONE, 16 * WORLD_ONE);
    for (int tick = 0; tick < 5; ++tick) update_mesh_effects();
    world_point2d under = {17 * WORLD_ONE, 16 * WORLD_ONE};
    int32_t ground = get_mesh_height(&under, _land_height);
    // If the ground were still at 0, following and not following would give the same height and
    // the rows could not be told apart.
    ASSERT_NE(ground, 0);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(get_object_data(objects[i])->location.position.z, rows[i].follows ? ground : 0);
    }
}

TEST_F(mesh_effects_test, a_ring_must_fit_its_buffers_to_load)
{
    test::log_capture log;
    struct row {
        int16_t points;
        bool loads;
    };
    // 46 points is the largest count that fits and 47 the first that does not. A count of 0 is
    // valid, while a negative one is refused.
    const row rows[] = {{0, true}, {32, true}, {46, true}, {47, false}, {-1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.points);
        mesh_effect_definition definition = wave(102, 0, 2048, _mesh_effect_has_shockwave_flag);
        definition.number_of_radial_points = r.points;
        ASSERT_TRUE(start({make_mesh_effect_tag(WAVE_TAG, "wave", definition)}));
        // start succeeds for the refused rows too. Clearing the error state here ties the code
        // read below to index_of, which is where the definition is rejected.
        reset_error_state();
        EXPECT_EQ(index_of(&mesh_effect_definitions, WAVE_TAG) != NONE, r.loads);
        if (!r.loads) {
            EXPECT_EQ(pending_error_code(), _error_data_corrupted);
        }
        reset_error_state();
    }
}

TEST_F(mesh_effects_test, the_ring_is_drawn_per_frame_without_the_synchronised_generator)
{
    struct row {
        int16_t points;
        bool drawn;
    };
    const row rows[] = {{32, true}, {0, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.points);
        mesh_effect_definition definition = wave(102, 0, 2048, _mesh_effect_has_shockwave_flag);
        definition.number_of_radial_points = r.points;
        int16_t type = start_with(definition);
        ASSERT_NE(type, NONE);
        launch(type, 16 * WORLD_ONE, 16 * WORLD_ONE);
        for (int tick = 0; tick < 6; ++tick) update_mesh_effects();
        // From above and to the west of the origin, looking east and down at it.
        view_data view = view_from({10 * WORLD_ONE, 16 * WORLD_ONE, 3000}, 0, angle(65536 - 6000));
        // The seed is read after the updates, so the comparison covers the drawing alone.
        uint32_t seed = get_random_seed();
        {
            test::vesk_random_trip_wire wire;
            draw_frame(&view);
            EXPECT_EQ(wire.count(), 0);
        }
        EXPECT_EQ(get_random_seed(), seed);
        std::vector<scene_surface> quads = surfaces_of_kind(_scene_surface_quad);
        // With 0 points the effect still runs and its shockwave flag is set, yet it adds no quads.
        EXPECT_EQ(!quads.empty(), r.drawn);
        for (const scene_surface &quad : quads) {
            EXPECT_EQ(quad.flags, _surface_transparent_flag);
            EXPECT_LT(quad.z, -34);
            // 6 ticks of 102 of a 2048 cutoff: e = 612 * 256 / 2048 = 76, 32768 + 128 * 76.
            EXPECT_EQ(quad.transparency, 32768 + 128 * 76);
        }
    }
}

} // namespace
} // namespace vesk
