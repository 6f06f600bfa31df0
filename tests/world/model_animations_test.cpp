// model_animations_test.cpp: model animations: their frames and the model each keeps placed, their direction
// rules and sounds, the level-of-detail bits under a new frame, shadow overlays and refused definitions.

#include <gtest/gtest.h>

#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "sound/sound_manager.h"
#include "support/log_capture.h"
#include "support/scenery_fixture.h"

namespace vesk {
namespace {

using test::BUILDING_MODEL_TAG;
using test::CUBE_MODEL_TAG;
using test::UPRIGHT_PITCH;
using test::WALL_MODEL_TAG;

inline constexpr tag ONE_FRAME_TAG = make_tag("tan1");
inline constexpr tag RANDOM_TAG = make_tag("tanr");
inline constexpr tag BACK_AND_FORTH_TAG = make_tag("tanb");
inline constexpr tag SAME_FRAMES_TAG = make_tag("tans");
inline constexpr tag CYCLING_TAG = make_tag("tanc");
inline constexpr tag PERMUTATIONS_TAG = make_tag("tanp");
inline constexpr tag SHADOWED_TAG = make_tag("tanh");
// The two indexes differ so that a recorded request tells which direction's sound was played.
inline constexpr int16_t FORWARD_SOUND = 11, BACKWARD_SOUND = 12;

// Fields not named here keep the defaults of content_model_animation, so an animation made this
// way has no shadow map unless the caller adds one.
content_model_animation animation(uint32_t flags, std::vector<content_animation_frame> frames, int16_t ticks = 0)
{
    content_model_animation a;
    a.flags = flags;
    a.ticks_per_frame = ticks;
    a.frames = std::move(frames);
    return a;
}

std::vector<content_tag> animation_tags()
{
    // A frame is a model tag and a permutation of that model.
    const content_animation_frame cube = {CUBE_MODEL_TAG, 0}, wall = {WALL_MODEL_TAG, 0},
                                  building = {BUILDING_MODEL_TAG, 0};
    content_model_animation shadowed = animation(_animation_initially_running_flag, {cube, wall}, 1);
    shadowed.shadow_map_width = 4;
    shadowed.shadow_map_height = 2;
    // A row takes 6 bytes though the map is 4 wide, so a reader that used the width as the step
    // from row to row would go wrong.
    shadowed.shadow_bytes_per_row = 6;
    shadowed.origin_offset_x = -100;
    shadowed.origin_offset_y = 50;
    // Two frames of 2 rows of 6 bytes make 24 bytes, and each byte holds its own offset. The
    // second frame's map therefore starts with the value 12, which a test can check directly.
    for (int i = 0; i < 2 * 2 * 6; ++i) shadowed.shadow_maps.push_back(byte(i));
    return {make_model_animation_tag(ONE_FRAME_TAG, "one", animation(_animation_initially_running_flag, {cube})),
        make_model_animation_tag(RANDOM_TAG, "random", animation(_random_initial_frame_flag, {cube, wall})),
        make_model_animation_tag(BACK_AND_FORTH_TAG, "back and forth",
            animation(_animation_back_and_forth_flag, {cube, wall, building}, 100)),
        make_model_animation_tag(SAME_FRAMES_TAG, "same", animation(0, {cube, cube})),
        make_model_animation_tag(CYCLING_TAG, "cycling", animation(_animation_cycles_flag, {cube, wall, building})),
        make_model_animation_tag(PERMUTATIONS_TAG, "permutations",
            animation(0, {{CUBE_MODEL_TAG, 0}, {CUBE_MODEL_TAG, 1}})),
        make_model_animation_tag(SHADOWED_TAG, "shadowed", shadowed)};
}

class model_animations_test : public test::scenery_fixture {
protected:
    void SetUp() override
    {
        scenery_fixture::SetUp();
        // Each test starts with a flat map and the whole set of animations loaded; a test that
        // needs another map calls start again.
        ASSERT_TRUE(start(test::flat_map(1, 1), animation_tags()));
    }
    static int16_t make_animation(tag animation_tag, world_point3d at = {8 * WORLD_ONE, 8 * WORLD_ONE, 0})
    {
        new_model_animation_data data = {};
        data.type = get_model_animation_definition_index(animation_tag);
        data.location.position = at;
        data.location.pitch = UPRIGHT_PITCH;
        // The sounds are written into the loaded definition, which all animations of the type
        // share, before the animation is made. For an unknown tag there is no definition to write
        // to, and the step is skipped.
        if (model_animation_definition *d = get_model_animation_definition(data.type)) {
            d->forward_sound_type = FORWARD_SOUND;
            d->backward_sound_type = BACKWARD_SOUND;
        }
        return new_model_animation(&data);
    }
    static const model_animation_data *animation_of(int16_t index) { return get_model_animation(index); }
    // The sounds played since count were taken.
    static std::vector<int16_t> sounds_since(int32_t count)
    {
        std::vector<int16_t> sounds;
        // The caller takes the request count before the action it checks, so older sounds are left
        // out.
        for (int32_t i = count; i < get_recorded_sound_request_count(); ++i)
            sounds.push_back(get_recorded_sound_request(i)->sound_index);
        return sounds;
    }
};

TEST_F(model_animations_test, an_animation_of_one_frame_never_advances)
{
    int16_t index = make_animation(ONE_FRAME_TAG);
    ASSERT_NE(index, NONE);
    int16_t model = animation_of(index)->current_model_index;
    ASSERT_NE(model, NONE);
    // The index alone could not show that the model was deleted and another placed in the same
    // slot; the identifier can.
    int16_t identifier = get_model(model)->identifier;
    for (int t = 0; t < 20; ++t) update_model_animations();
    EXPECT_EQ(animation_of(index)->current_frame_index, 0);
    EXPECT_EQ(animation_of(index)->current_model_index, model);
    EXPECT_EQ(get_model(model)->identifier, identifier);
    // Having no second frame does not stop the animation: after 20 updates it is still running, on
    // the model it began with.
    EXPECT_EQ(animation_of(index)->state, _animation_running);
    EXPECT_EQ(get_model(model)->owner_model_animation_index, index);
}

TEST_F(model_animations_test, a_random_first_frame_is_never_the_last_up_to_1720_and_can_be_after)
{
    struct row {
        int32_t version;
        bool last_seen;
    };
    // RANDOM_TAG has two frames, so leaving out the last one means that frame 0 is the only choice
    // under the older rule.
    const row rows[] = {{GAMEPLAY_VERSION_172, false}, {1721, true}};
    for (const row &r : rows) {
        // The first frame is chosen when the animation is made, so the version must be set before
        // that.
        current_gameplay_version = r.version;
        bool last = false;
        // With two equally likely frames, 40 tries would miss the last one about once in 2 to the
        // power 40, so the second row does not fail by chance in practice.
        for (int i = 0; i < 40; ++i) {
            int16_t index = make_animation(RANDOM_TAG);
            ASSERT_NE(index, NONE);
            last = last || animation_of(index)->current_frame_index == 1;
            // Each animation is deleted before the next is made, so 40 of them do not pile up on
            // the map.
            delete_model_animation(index);
        }
        EXPECT_EQ(last, r.last_seen) << r.version;
    }
}

TEST_F(model_animations_test, jumping_to_the_frame_shown_only_restarts_its_ticks)
{
    int16_t index = make_animation(BACK_AND_FORTH_TAG);
    int16_t model = animation_of(index)->current_model_index;
    // This animation does not run from the start, and until it is started its ticks would not
    // count. At 100 ticks a frame, five updates leave it on frame 0 with 5 ticks gone.
    start_model_animation(index);
    for (int t = 0; t < 5; ++t) update_model_animations();
    ASSERT_EQ(animation_of(index)->ticks_elapsed, 5);
    jump_model_animation_to_frame(index, 0);
    // The jump is to the frame already shown: the wait begins again from 0, but the model stays as
    // it is and is not placed a second time.
    EXPECT_EQ(animation_of(index)->ticks_elapsed, 0);
    EXPECT_EQ(animation_of(index)->current_model_index, model);
}

TEST_F(model_animations_test, a_frame_outside_the_definition_is_reported_and_ignored)
{
    int16_t index = make_animation(BACK_AND_FORTH_TAG);
    test::log_capture log;
    // The definition has 3 frames, so the valid ones are 0 to 2 and 3 is the first one outside.
    // The log capture must exist before the jump to catch the message.
    jump_model_animation_to_frame(index, 3);
    EXPECT_TRUE(log.contains("model animation frame 3 not in (0, 3]")) << log.text();
    EXPECT_EQ(animation_of(index)->current_frame_index, 0);
}

TEST_F(model_animations_test, the_same_model_and_permutation_on_the_next_frame_is_placed_anew)
{
    int16_t index = make_animation(SAME_FRAMES_TAG);
    int16_t model = animation_of(index)->current_model_index;
    int16_t identifier = get_model(model)->identifier;
    advance_model_animation(index);
    int16_t shown = animation_of(index)->current_model_index;
    ASSERT_NE(shown, NONE);
    // The new model may land in the old one's slot, so comparing indexes would prove nothing.
    // Looking up the old index with the old identifier gives null only if that model is gone.
    EXPECT_EQ(get_datum_by_identifier(&model_data_globals, model, identifier), nullptr);
    EXPECT_NE(get_model(shown)->identifier, identifier);
}

TEST_F(model_animations_test, another_permutation_of_the_same_model_keeps_the_model_placed)
{
    int16_t index = make_animation(PERMUTATIONS_TAG);
    int16_t model = animation_of(index)->current_model_index;
    int16_t identifier = get_model(model)->identifier;
    advance_model_animation(index);
    // A change of permutation alone is made on the placed model, so both its index and its
    // identifier survive. This differs from two equal frames, where the model is replaced.
    EXPECT_EQ(animation_of(index)->current_model_index, model);
    EXPECT_EQ(get_model(model)->identifier, identifier);
    // The current and the desired permutation must both take the new value, so the two do not
    // disagree after the change.
    EXPECT_EQ(get_model(model)->model_permutation, 1);
    EXPECT_EQ(get_model(model)->desired_model_permutation, 1);
}

TEST_F(model_animations_test, back_and_forth_shows_each_end_twice_with_a_sound_at_each_turn)
{
    int16_t index = make_animation(BACK_AND_FORTH_TAG);
    struct step {
        int16_t frame;
        std::vector<int16_t> sounds;
    };
    // Reaching an end and turning there are two separate advances. From frame 2 the next advance
    // keeps the frame, reverses the direction and plays the sound; the one after that moves to
    // frame 1. The sound belongs to the new direction: backward at the last frame, forward at the
    // first.
    const step steps[] = {{1, {}}, {2, {}}, {2, {BACKWARD_SOUND}}, {1, {}}, {0, {}}, {0, {FORWARD_SOUND}}, {1, {}}};
    ASSERT_EQ(animation_of(index)->current_frame_index, 0);
    for (const step &s : steps) {
        int32_t before = get_recorded_sound_request_count();
        advance_model_animation(index);
        EXPECT_EQ(animation_of(index)->current_frame_index, s.frame);
        EXPECT_EQ(sounds_since(before), s.sounds) << "at frame " << s.frame;
    }
}

TEST_F(model_animations_test, cycling_plays_the_forward_sound_at_each_return_to_the_first_frame)
{
    int16_t index = make_animation(CYCLING_TAG);
    const int16_t frames[] = {1, 2, 0, 1, 2, 0};
    for (int16_t frame : frames) {
        int32_t before = get_recorded_sound_request_count();
        advance_model_animation(index);
        EXPECT_EQ(animation_of(index)->current_frame_index, frame);
        // The sound comes on the wrap from frame 2 to 0. The animation also began on frame 0, but
        // that is before the first count and is not tested here.
        EXPECT_EQ(sounds_since(before), frame == 0 ? std::vector<int16_t>{FORWARD_SOUND} : std::vector<int16_t>{});
    }
}

TEST_F(model_animations_test, running_past_either_end_without_cycling_stops)
{
    int16_t index = make_animation(SAME_FRAMES_TAG);
    start_model_animation(index);
    advance_model_animation(index);
    EXPECT_EQ(animation_of(index)->state, _animation_running);
    int32_t before = get_recorded_sound_request_count();
    // The first advance reached frame 1, the last. This one has nowhere to go: the frame stays,
    // the state changes to stopped and no sound is played.
    advance_model_animation(index);
    EXPECT_EQ(animation_of(index)->current_frame_index, 1);
    EXPECT_EQ(animation_of(index)->state, _animation_stopped);
    EXPECT_TRUE(sounds_since(before).empty());
}

TEST_F(model_animations_test, a_running_animation_advances_after_its_ticks_per_frame_and_one_more)
{
    int16_t index = make_animation(SHADOWED_TAG); // one tick a frame, initially running
    std::vector<int16_t> frames;
    for (int t = 0; t < 6; ++t) {
        update_model_animations();
        frames.push_back(animation_of(index)->current_frame_index);
    }
    // With one tick a frame the first update leaves frame 0 in place and the second advances, so a
    // frame lasts for its ticks and one update more. The rest stay at 1 because this animation
    // neither cycles nor turns back.
    EXPECT_EQ(frames, (std::vector<int16_t>{0, 1, 1, 1, 1, 1}));
}

TEST_F(model_animations_test, a_new_frame_sets_the_visible_bits_of_the_blocks_under_it_and_skips_blocks_off_the_mesh)
{
    // A level-of-detail word covers a block of 2 by 2 cells, so the table has half as many columns
    // and rows as the mesh has cells.
    const int32_t blocks_wide = mesh_globals.mesh_width / 2, blocks_high = mesh_globals.mesh_height / 2;
    auto word = [&](int32_t bx, int32_t by) { return mesh_globals.mesh_LOD_data[by * blocks_wide + bx]; };
    // The mask clears bits 4 to 7, one visible bit for each cell of a block, and keeps the others.
    // A visible bit found set later was therefore set by a new frame.
    for (int32_t i = 0; i < blocks_wide * blocks_high; ++i) mesh_globals.mesh_LOD_data[i] &= 0xFF0F;
    // Each block from the model's bounds to one past them shows exactly its rendered cells; the building replaces
    // the mesh under it, so some are not.
    auto check_blocks_under = [&](int16_t animation_index) {
        const model_data *model = get_model(animation_of(animation_index)->current_model_index);
        ASSERT_NE(model, nullptr);
        const world_rectangle3d &b = model->bounds;
        // A block is 1024 units wide, hence the shift by 10. The corners are sorted first so the
        // range does not depend on which of them is the lower.
        int32_t bx0 = std::min(b.minimum_corner.x, b.maximum_corner.x) >> 10;
        int32_t bx1 = (std::max(b.minimum_corner.x, b.maximum_corner.x) >> 10) + 1;
        int32_t by0 = std::min(b.minimum_corner.y, b.maximum_corner.y) >> 10;
        int32_t by1 = (std::max(b.minimum_corner.y, b.maximum_corner.y) >> 10) + 1;
        int32_t hidden = 0;
        // This is the order of the cells in the visible bits, going round the block from (0, 0):
        // bit 4 is (0, 0), bit 5 is (1, 0), bit 6 is (1, 1) and bit 7 is (0, 1).
        const int offsets[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // The range is cut at the last row and column of blocks, since beyond them there is no
        // word to compare.
        for (int32_t by = by0; by <= std::min(by1, blocks_high - 1); ++by) {
            for (int32_t bx = bx0; bx <= std::min(bx1, blocks_wide - 1); ++bx) {
                for (int c = 0; c < 4; ++c) {
                    bool rendered = !(get_mesh_cell(2 * bx + offsets[c][0], 2 * by + offsets[c][1])->flags
                        & _mesh_cell_is_not_rendered_flag);
                    hidden += !rendered;
                    EXPECT_EQ(bool(word(bx, by) & (16 << c)), rendered) << bx << ", " << by << " cell " << c;
                }
            }
        }
        // At least one cell must be hidden, or the loop would pass even if the new frame simply
        // set all four bits.
        EXPECT_GT(hidden, 0);
    };
    int16_t index = make_animation(BACK_AND_FORTH_TAG, {8 * WORLD_ONE, 8 * WORLD_ONE, 0});
    // Frame 2 is the building, the one model here that replaces mesh cells. The animation has not
    // been started, so it is brought there by a jump.
    jump_model_animation_to_frame(index, 2);
    check_blocks_under(index);

    // Against the mesh's east edge the range names two blocks past it, whose words would be the next row's.
    const uint16_t next_rows[2] = {word(0, 5), word(1, 5)};
    int16_t edge = make_animation(BACK_AND_FORTH_TAG, {32 * WORLD_ONE, 8 * WORLD_ONE, 0});
    jump_model_animation_to_frame(edge, 2);
    ASSERT_NE(animation_of(edge)->current_model_index, NONE);
    check_blocks_under(edge);
    // The words lie row after row, 16 to a row, so block (16, 4), just past the east edge, would
    // have index 4 * 16 + 16 = 80. That is also the index of block (0, 5), which must be
    // unchanged.
    EXPECT_EQ(word(0, 5), next_rows[0]);
    EXPECT_EQ(word(1, 5), next_rows[1]);
}

TEST_F(model_animations_test, a_deleted_model_is_forgotten_by_the_animation_that_shows_it)
{
    int16_t index = make_animation(ONE_FRAME_TAG);
    int16_t model = animation_of(index)->current_model_index;
    EXPECT_EQ(get_model_animation_index_from_current_model_index(model), index);
    // The model is deleted directly, without going through the animation, so the links from the
    // animation to the model and from the model to the animation both have to be cleared by the
    // deletion.
    delete_model(model);
    EXPECT_EQ(animation_of(index)->current_model_index, NONE);
    EXPECT_EQ(get_model_animation_index_from_current_model_index(model), NONE);
}

TEST_F(model_animations_test, an_animation_placed_by_a_marker_takes_the_marker_identifier)
{
    content_map map = test::flat_map(1, 1);
    map.palette.push_back(content_palette_entry(_marker_model_animation, ONE_FRAME_TAG));
    // The second palette entry names an animation that the test set does not contain, so the
    // marker using it gives no animation while the first one still works.
    map.palette.push_back(content_palette_entry(_marker_model_animation, make_tag("none")));
    marker_data marker = content_marker(_marker_model_animation, 0, {4 * WORLD_ONE, 4 * WORLD_ONE, 0});
    marker.identifier = 77;
    marker.location.pitch = UPRIGHT_PITCH;
    map.markers.push_back(marker);
    map.markers.push_back(content_marker(_marker_model_animation, 1, {12 * WORLD_ONE, 4 * WORLD_ONE, 0}));
    ASSERT_TRUE(start(map, animation_tags()));
    int16_t index = model_animation_identifier_to_model_animation_index(77);
    ASSERT_NE(index, NONE);
    const model_data *model = get_model(animation_of(index)->current_model_index);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->location.x, 4 * WORLD_ONE);
    EXPECT_EQ(model->current_pitch, UPRIGHT_PITCH);
    EXPECT_EQ(get_marker_palette_entry(_marker_model_animation, 0)->count, 1);
    const int16_t identifiers[] = {5, 77, 78};
    int16_t indexes[3];
    // Identifiers without an animation are left out and the results move up: 77 is second in the
    // list, but its index is written to place 0 and the count is 1.
    EXPECT_EQ(model_animation_identifiers_to_model_animation_indexes(identifiers, indexes, 3), 1);
    EXPECT_EQ(indexes[0], index);
    // The marker is linked back to the animation made from it, so either can be found from the
    // other.
    EXPECT_EQ(get_marker_by_identifier(_marker_model_animation, 77)->data_index, index);
}

TEST_F(model_animations_test, each_animation_casts_its_current_frames_shadow_map)
{
    int16_t index = make_animation(SHADOWED_TAG, {4000, 5000, 0});
    view_data view = {};
    new_render_scene(0);
    build_visible_animating_shadow_overlays(&view);
    std::vector<const render_map_overlay *> found;
    // The overlays form a linked list hanging from the view. Collecting them first lets the test
    // require exactly one before it looks at any field.
    for (const render_map_overlay *o = view.shadow_map_overlays; o; o = o->next_map_overlay) found.push_back(o);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->mode, _overlay_animated_shadow_map);
    // The overlay's corner is the animation's position plus the offsets of the definition, here
    // -100 in x and 50 in y.
    EXPECT_EQ(found[0]->x0, 4000 - 100);
    EXPECT_EQ(found[0]->y0, 5000 + 50);
    EXPECT_EQ(found[0]->width, 4);
    EXPECT_EQ(found[0]->bytes_per_row, 6);
    EXPECT_EQ(found[0]->density, 65535);
    EXPECT_EQ(found[0]->pixels, get_model_animation_shadow_maps(animation_of(index)->type));
    // The second frame's map lies one map further on.
    const byte *maps = get_model_animation_shadow_maps(animation_of(index)->type);
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps[12], 12);
}

TEST_F(model_animations_test, definitions_whose_frames_or_shadow_maps_do_not_fit_are_refused)
{
    struct row {
        const char *fault;
        int16_t frames, width, bytes_per_row;
        int32_t maps;
    };
    // Each row breaks one rule. In the third, 64 bytes would be plenty for the maps, but a row of
    // 4 bytes cannot hold a width of 8. In the last, 2 frames of 2 rows of 4 bytes need 16 bytes
    // and there are 15.
    const row rows[] = {
        {"frames past 31", 32, 4, 4, 0},
        {"negative frames", -1, 4, 4, 0},
        {"rows narrower than the map", 2, 8, 4, 64},
        {"maps smaller than the frames", 2, 4, 4, 15},
    };
    int16_t subgroup = 0;
    for (const row &r : rows) {
        content_model_animation a = animation(0, {{CUBE_MODEL_TAG, 0}, {CUBE_MODEL_TAG, 0}});
        a.shadow_map_width = r.width;
        a.shadow_map_height = 2;
        a.shadow_bytes_per_row = r.bytes_per_row;
        a.shadow_maps.assign(size_t(r.maps), 1);
        model_animation_definition record = content_model_animation_record(a);
        // The record is built from a sound animation of two frames and the count is replaced
        // afterwards, so counts of 32 and -1 can be written without a matching list of frames.
        record.number_of_frames = r.frames;
        // Adding to the tag raises its last character, giving each row a tag of its own from tbd0
        // to tbd3.
        tag t = make_tag("tbd0") + tag(subgroup++);
        std::vector<content_tag> tags = animation_tags();
        tags.push_back(make_content_tag(MODEL_ANIMATION_GROUP_TAG, t, "bad",
            build_model_animation_tag_data(record, a.shadow_maps)));
        ASSERT_TRUE(start(test::flat_map(1, 1), tags));
        // The capture begins after the map has started, so the message it finds was written when
        // the definition was asked for, not during loading.
        test::log_capture log;
        EXPECT_EQ(get_model_animation_definition_index(t), NONE) << r.fault;
        EXPECT_TRUE(log.contains("are not laid out as its header says")) << r.fault;
        // A refused definition does not take the others with it: a good one from the same set can
        // still be found.
        EXPECT_NE(get_model_animation_definition_index(SHADOWED_TAG), NONE);
    }
}

} // namespace
} // namespace vesk
