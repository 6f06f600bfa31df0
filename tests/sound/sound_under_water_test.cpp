// sound_under_water_test.cpp: sounds under the demo map's pond are muffled by the water unless they or their
// definition say otherwise.

#include <gtest/gtest.h>

#include "content/demo_content.h"
#include "content/demo_sounds.h"
#include "shell/observer.h"
#include "sound/sound_manager.h"
#include "support/mesh_fixture.h"
#include "support/recording_sound_back_end.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// The middle of the pond's cell.
constexpr world_point3d POND = {DEMO_POND_X * 512 + 256, DEMO_POND_Y * 512 + 256, 0};

// Loads the demo map with the sound manager open and puts the observer in the middle of the pond,
// so that distance along the ground does not quieten the sounds under test.
class sound_under_water : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        // The tags are written before the manager starts and the map is loaded, as both steps need
        // them.
        ASSERT_TRUE(write_tags_alone(demo_map_tags()));
        set_sound_back_end_for_tests(&test::recording_back_end);
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        ASSERT_TRUE(load(DEMO_MAP_TAG));
        const observer_location here = {{POND.x, POND.y}, 0, 0};
        set_observer_location(&here);
    }
    void TearDown() override
    {
        // The sounds of the map go before the manager, the manager before its back end, and the
        // mesh last.
        dispose_sound_manager_from_old_map();
        dispose_sound_manager();
        set_sound_back_end_for_tests(nullptr);
        mesh_fixture::TearDown();
    }
};

TEST_F(sound_under_water, WaterMufflesUnlessFlagged)
{
    // A cell is 512 units wide, so the shift by 9 turns the pond's middle back into its cell.
    const mesh_cell *cell = get_mesh_cell(POND.x >> 9, POND.y >> 9);
    // Without media in this cell the height read below would not be a water surface.
    ASSERT_TRUE(cell->flags & _mesh_cell_triangles_are_media_flags);
    const world_point2d point = {POND.x, POND.y};
    const int16_t surface = get_mesh_height_with_cell(&point, cell, _media_height);
    // 64 units is an eighth of a cell, enough to put the source clearly on one side of the
    // surface.
    const auto below = int16_t(surface - 64), above = int16_t(surface + 64);
    struct row {
        const char *what;
        tag sound;
        int16_t z;
        uint16_t play_flags;
        bool heard;
    };
    // The first row is the muffled case. Each later row changes one thing from it: the play flag,
    // the height or the definition.
    const row rows[] = {
        {"a quiet sound under water", DEMO_CAMPFIRE_SOUND_TAG, below, 0, false},
        {"the same, played as unobstructable", DEMO_CAMPFIRE_SOUND_TAG, below,
            _play_sound_cannot_be_media_obstructed_flag, true},
        {"the same above the water", DEMO_CAMPFIRE_SOUND_TAG, above, 0, true},
        {"a definition that water cannot muffle", DEMO_SHOCKWAVE_SOUND_TAG, below, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const int16_t sound = try_definition_tag_to_index(&sound_definitions, r.sound, false, false);
        ASSERT_NE(sound, NONE);
        world_location3d source{};
        source.position = POND;
        source.position.z = r.z;
        sound_variables variables;
        // Works out the volume directly, so the result does not depend on a channel being free.
        new_sound_variables_for_tests(sound, &source, 256, r.play_flags, &variables);
        // Only silence or sound is checked, not the exact volume, which is printed when the check
        // fails.
        EXPECT_EQ(variables.volume > 0, r.heard) << variables.volume;
    }
}

} // namespace
} // namespace vesk
