// world_effect_action_procs_test.cpp: "part", "ligh", "mece", "anim", "moef" and "obco" on small maps: what each
// writes into cells, animations, effects and objects, what it leaves alone, and the results it reports.

#include <gtest/gtest.h>

#include <vector>

#include "action_rows.h"
#include "content/map_action_world_writer.h"
#include "map_actions/world_action_procs.h"
#include "spatial_field_fixture.h"
#include "support/log_capture.h"
#include "support/map_action_results.h"
#include "support/scenery_fixture.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// Side of one mesh cell in world units. A coordinate falls in cell coordinate / CELL, so 2 * CELL
// + 100 is 1124 and lies in cell 2.
constexpr world_distance CELL = 512;
constexpr tag ITEM_TAG = make_tag("titm");
constexpr tag OTHER_ITEM_TAG = make_tag("tit2");
constexpr tag LIGHTNING_TAG = make_tag("tlig");
// Must stay an identifier that no sound source has. The expected distances in the lightning rows
// are measured from the origin for that reason.
constexpr int16_t SOUND_SOURCE = 77;

constexpr auto integer = test::integer_row;
constexpr auto flag = test::flag_row;

// Scoped map-action debugging, so that the debug lines are logged.
struct debugging {
    // The destructor sets the status to off rather than to what it was before, so one of these
    // inside another would end the debugging of the outer one early. Being scoped, it also
    // switches off when an ASSERT leaves the test.
    debugging() { set_map_action_debug_status(_map_action_debug_on); }
    ~debugging() { set_map_action_debug_status(_map_action_debug_off); }
};

// Calls the action procs directly on a field of units. Tests use field() to start the map and fill
// in the three projectile types, dormant() to lay out items, and run() for one action from
// creation to deletion. The types are indexes into the definitions and are only good after field()
// or add_projectile() has set them.
class world_effects_on_units : public test::spatial_field_fixture {
protected:
    ::testing::AssertionResult field(const std::vector<soldier_at> &soldiers)
    {
        // A failed start is handed back as it is, so that ASSERT_TRUE in the test prints its
        // reason and no definitions are added.
        auto started = start_field({soldier_kind(_monster_class_melee)}, soldiers);
        if (!started) return started;
        item_type = add_projectile(ITEM_TAG);
        other_item_type = add_projectile(OTHER_ITEM_TAG);
        lightning_type = add_projectile(LIGHTNING_TAG);
        return ::testing::AssertionSuccess();
    }
    static int16_t add_projectile(tag subgroup)
    {
        projectile_definition definition = plain();
        return new_definition(&projectile_definitions, subgroup, &definition);
    }
    // Makes a bare object that stands for a projectile lying on the map: the owner kind says so,
    // and owner_index holds the projectile type that object control picks by. It starts invisible,
    // so a test of revealing needs no more setup and a test of hiding must clear the flag first.
    // The result is an object index, not a projectile index.
    int16_t dormant(int16_t type, world_distance x, world_distance y)
    {
        int16_t index = make_object(x, y, 0);
        object_data *object = get_object_data(index);
        object->owner = _object_is_dormant_projectile;
        object->owner_index = type;
        object->flags |= _object_is_invisible_flag;
        return index;
    }
    // The action is gone when this returns, so only the result and the effects on the world can be
    // checked. A test that needs the action afterwards must make it itself.
    static uint32_t run(const content_map_action &content, uint32_t (*proc)(int16_t))
    {
        int16_t action = make_action(content);
        uint32_t result = proc(action);
        delete_map_action(action);
        return result;
    }
    // A strike as the map's start leaves it: the projectile tag turned into its definition's index.
    content_map_action strike(const std::vector<int16_t> &subjects, world_distance radius) const
    {
        content_map_action action = content_lightning_action(subjects, SOUND_SOURCE, radius, LIGHTNING_TAG);
        // Overwrites the last parameter, so this depends on content_lightning_action putting the
        // projectile at the end of its list.
        action.parameters.back() = content_long_parameter(make_tag("proj"), _parameter_projectile_tag,
            {lightning_type});
        return action;
    }
    // The live lightning projectiles' targets, in slot order.
    std::vector<int16_t> lightning_targets() const
    {
        std::vector<int16_t> targets;
        // Empty slots give null and are skipped. Callers take the last entry as the newest strike,
        // which holds while earlier strikes stay alive and a new one gets a higher slot.
        for (int16_t i = 0; i < projectile_data_globals.count; ++i)
            if (const projectile_data *p = try_and_get_projectile_data(i); p && p->type == lightning_type)
                targets.push_back(p->target_monster_index);
        return targets;
    }
    int16_t item_type = NONE, other_item_type = NONE, lightning_type = NONE;
};

TEST_F(world_effects_on_units, the_particle_switch_alone_succeeds_and_neither_field_does_nothing)
{
    ASSERT_TRUE(field({}));
    struct row {
        bool switch_state;
        int32_t multiplier;
        uint32_t result;
    };
    // NONE stands for no multiplier. Either a true switch or a multiplier is enough for success,
    // even with the switch false; only the row with neither reports 0.
    const row rows[] = {{true, NONE, _map_action_proc_succeeded_flag}, {false, NONE, 0},
        {false, 65536, _map_action_proc_succeeded_flag}};
    for (const row &r : rows) {
        EXPECT_EQ(run(content_particle_system_action(r.switch_state, r.multiplier), particle_system_action_proc),
            r.result)
            << r.switch_state << " " << r.multiplier;
    }
}

TEST_F(world_effects_on_units, lightning_strikes_the_nearest_subject_strictly_inside_the_radius)
{
    // The source is the origin when no sound source has the identifier: units at 1000, 1500 and 3000 from it.
    ASSERT_TRUE(field({{0, 0, 1000, 0}, {0, 0, 0, 1500}, {0, 0, 3000, 0}}));
    struct row {
        world_distance radius;
        int16_t expected_slot; // index into slots, NONE for no target
    };
    // Radius 5000 holds all three units and the nearest, at 1000, is taken. Radius 1001 still
    // holds it, but 1000 does not, because a unit exactly on the edge counts as outside.
    const row rows[] = {{5000, 0}, {1001, 0}, {1000, NONE}, {10, NONE}};
    for (const row &r : rows) {
        // Strikes from earlier rows are still alive, so each row is checked as one more than
        // before and not as a total of one.
        const size_t before = lightning_targets().size();
        // The proc reports 0 even when it makes a strike, so the result cannot tell a hit from a
        // miss; the projectile's target has to be read.
        EXPECT_EQ(run(strike(identifiers(slots), r.radius), lightning_action_proc), 0u);
        std::vector<int16_t> targets = lightning_targets();
        ASSERT_EQ(targets.size(), before + 1) << "a strike is made even with nobody inside, radius " << r.radius;
        // NONE is handled apart because it cannot be used as an index into slots.
        EXPECT_EQ(targets.back(), r.expected_slot == NONE ? int16_t(NONE) : slots[size_t(r.expected_slot)]) << r.radius;
    }
}

TEST_F(world_effects_on_units, lightning_without_a_subject_or_a_field_makes_nothing)
{
    ASSERT_TRUE(field({{0, 0, 1000, 0}}));
    test::log_capture log;
    content_map_action no_source = content_lightning_action(identifiers(slots), SOUND_SOURCE, 5000, LIGHTNING_TAG);
    // Drops the second parameter, so the case depends on the order in which
    // content_lightning_action lists them. The subjects are left in place, which makes the missing
    // field the only reason to do nothing.
    no_source.parameters.erase(no_source.parameters.begin() + 1);
    // 4321 is meant to match no unit on the field. This is the run expected to log the line about
    // subjects.
    EXPECT_EQ(run(content_lightning_action({4321}, SOUND_SOURCE, 5000, LIGHTNING_TAG), lightning_action_proc), 0u);
    EXPECT_EQ(run(no_source, lightning_action_proc), 0u);
    EXPECT_TRUE(lightning_targets().empty());
    EXPECT_TRUE(log.contains("no subjects found!")) << log.text();
}

TEST_F(world_effects_on_units, cells_take_the_kill_and_terrain_masks_and_report_points_off_the_mesh)
{
    ASSERT_TRUE(field({}));
    debugging on;
    struct row {
        const char *what;
        std::vector<content_map_action_parameter> rows;
        uint16_t before;
        uint16_t after;
    };
    // Kill sets or clears 0x4000 and leaves the other bits. Teco writes its low four bits into
    // both halves of the low byte: 3 gives 0x33, and 19 is 0x13, whose low four bits are 3, so
    // 0x80A5 becomes 0x8033. In the first row both apply, and 0x40A5 loses 0x4000 and ends as
    // 0x0033.
    const row rows[] = {
        {"kill 0 with teco 3", {content_byte_flag_parameter(make_tag("kill"), false), integer("teco", 3)}, 0x40A5,
            0x0033},
        {"kill 1", {content_byte_flag_parameter(make_tag("kill"), true)}, 0x00A5, 0x40A5},
        {"teco 19 writes only its four bits", {integer("teco", 19)}, 0x80A5, 0x8033},
        {"teco alone keeps the high byte", {integer("teco", 0)}, 0x4155, 0x4100},
    };
    for (const row &r : rows) {
        // All rows use the same cell, so its flags are set anew each time. The recorded cells are
        // emptied too, or the count of 1 below would include those of earlier rows.
        get_mesh_cell(2, 3)->flags = r.before;
        reset_recorded_impassability_cells();
        // The y of 3 * CELL + 511 is 2047, the last unit before cell 4, so rounding up instead of
        // down would change the wrong cell.
        EXPECT_EQ(run(content_mesh_cell_action({{2 * CELL + 100, 3 * CELL + 511}}, r.rows), mesh_cell_action_proc),
            _map_action_proc_succeeded_flag)
            << r.what;
        EXPECT_EQ(get_mesh_cell(2, 3)->flags, r.after) << r.what;
        int32_t cells[4];
        EXPECT_EQ(get_recorded_impassability_cells(cells, 4), 1) << r.what;
    }
    test::log_capture log;
    reset_recorded_impassability_cells();
    // A point left of the mesh is logged and skipped, and no cell is recorded, yet the action
    // still succeeds. With no points at all, as in the last check of this test, it reports 0.
    EXPECT_EQ(run(content_mesh_cell_action({{-1, 0}}, {integer("teco", 1)}), mesh_cell_action_proc),
        _map_action_proc_succeeded_flag);
    int32_t cells[4];
    EXPECT_EQ(get_recorded_impassability_cells(cells, 4), 0);
    EXPECT_TRUE(log.contains("Cell out of bounds: -1 not in [0, ")) << log.text();
    EXPECT_EQ(run(content_mesh_cell_action({}), mesh_cell_action_proc), 0u);
}

TEST_F(world_effects_on_units, object_control_lists_the_first_512_of_the_type_in_slot_order)
{
    ASSERT_TRUE(field({}));
    std::vector<int16_t> items;
    // 600 is 88 more than the 512 that one action handles. They stand in rows of 30, 40 units
    // apart, to fit on a small map.
    for (int i = 0; i < 600; ++i) items.push_back(dormant(item_type, CELL + (i % 30) * 40, CELL + (i / 30) * 40));
    int16_t other = dormant(other_item_type, 3 * CELL, 3 * CELL);
    EXPECT_EQ(run(content_object_control_action(ITEM_TAG, make_tag("real")), object_control_action_proc),
        _map_action_proc_succeeded_flag);
    int revealed = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        bool visible = !(get_object_data(items[i])->flags & _object_is_invisible_flag);
        revealed += visible;
        // Comparing by position in items relies on the objects having been given slots in the
        // order they were made. Items 512 to 599 must still be invisible.
        EXPECT_EQ(visible, i < 512) << i;
    }
    EXPECT_EQ(revealed, 512);
    EXPECT_TRUE(get_object_data(other)->flags & _object_is_invisible_flag);
    // No projectile definition was added under this tag, so there is nothing to act on and the
    // result is 0.
    EXPECT_EQ(run(content_object_control_action(make_tag("none"), make_tag("real")), object_control_action_proc), 0u);
}

TEST_F(world_effects_on_units, revealing_one_at_random_hides_the_others_and_leaves_a_carried_pick)
{
    struct row {
        int32_t version;
        bool carried_in_extra_flags; // else in bit 0 of the flags word, read up to 1710
    };
    for (const row &r : {row{GAMEPLAY_VERSION_180, true}, row{GAMEPLAY_VERSION_171, false}}) {
        // Starts the field itself because field() takes no version. The projectile type is then
        // added again, so that no index from the previous pass is used.
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, {}, r.version));
        item_type = add_projectile(ITEM_TAG);
        std::vector<int16_t> items = {dormant(item_type, CELL, CELL), dormant(item_type, 2 * CELL, CELL),
            dormant(item_type, 3 * CELL, CELL)};
        for (uint32_t seed : {3u, 40000u, 123456u}) {
            set_random_seed(seed);
            // Works out which item the proc will pick by scaling a draw to 0, 1 or 2: a draw of
            // 40000 gives 120000 >> 16, which is 1. The seed is set again afterwards, so that the
            // proc starts from the same draw.
            const int32_t k = (3 * int32_t(test::upcoming_draws(seed, 1)[0])) >> 16;
            set_random_seed(seed);
            for (int16_t item : items) {
                object_data *object = get_object_data(item);
                // Returns all three items to visible and not carried, since the run for the
                // previous seed left them hidden.
                object->flags &= ~(_object_is_invisible_flag | 1u);
                object->extra_flags = 0;
            }
            // The predicted item is both hidden and carried. If the proc ignored the carried mark
            // it would reveal this one, and the check that all are invisible would fail.
            object_data *picked = get_object_data(items[size_t(k)]);
            picked->flags |= _object_is_invisible_flag;
            if (r.carried_in_extra_flags) {
                picked->extra_flags |= _object_is_being_carried_extra_flag;
            } else {
                picked->flags |= 1u;
            }
            EXPECT_EQ(run(content_object_control_action(ITEM_TAG, make_tag("rera")), object_control_action_proc),
                _map_action_proc_succeeded_flag);
            // The two items not picked began visible, so the proc must have hidden them; the
            // picked one must have been left as it was. The action succeeds although nothing ends
            // up revealed.
            for (size_t i = 0; i < items.size(); ++i)
                EXPECT_TRUE(get_object_data(items[i])->flags & _object_is_invisible_flag)
                    << "version " << r.version << " seed " << seed << " item " << i;
        }
    }
}

TEST_F(world_effects_on_units, hiding_all_is_read_above_1690_only)
{
    // The two versions lie on either side of the limit. At the older one the tag is not acted on:
    // the item stays visible and the result is 0.
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_170_BETA), 1691}) {
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, {}, version));
        item_type = add_projectile(ITEM_TAG);
        int16_t item = dormant(item_type, CELL, CELL);
        // dormant() makes the item invisible, so it has to be shown first or hiding it would prove
        // nothing.
        get_object_data(item)->flags &= ~_object_is_invisible_flag;
        uint32_t result = run(content_object_control_action(ITEM_TAG, make_tag("hial")), object_control_action_proc);
        bool hidden = get_object_data(item)->flags & _object_is_invisible_flag;
        EXPECT_EQ(hidden, version > GAMEPLAY_VERSION_170_BETA) << version;
        EXPECT_EQ(result, hidden ? _map_action_proc_succeeded_flag : 0u) << version;
    }
}

// ---- models

constexpr tag TWO_FRAMES_TAG = make_tag("tan2");
// The two numbers only have to differ, so that a recorded request shows which end's sound was
// played.
constexpr int16_t FORWARD_SOUND = 11, BACKWARD_SOUND = 12;

// Calls the model procs on a one-model-set scenery map that has a single three-frame animation
// type. Helpers place animations and cubes and return their indexes, while actions name their
// subjects by identifier, so tests read the identifier from the placed thing.
class world_effects_on_models : public test::scenery_fixture {
protected:
    void SetUp() override
    {
        scenery_fixture::SetUp();
        content_model_animation two;
        // Neighbouring frames show different models, and with three frames the middle one, 1, is
        // neither end. The sound and reset rows need that.
        two.frames = {{test::CUBE_MODEL_TAG, 0}, {test::WALL_MODEL_TAG, 0}, {test::CUBE_MODEL_TAG, 0}};
        ASSERT_TRUE(start(test::flat_map(1, 1), {make_model_animation_tag(TWO_FRAMES_TAG, "three frames", two)}));
    }
    static int16_t make_animation(world_distance x)
    {
        new_model_animation_data data = {};
        data.type = get_model_animation_definition_index(TWO_FRAMES_TAG);
        data.location.position = {x, 8 * WORLD_ONE, 0};
        data.location.pitch = test::UPRIGHT_PITCH;
        // The sounds belong to the definition, which all animations made here share. They are set
        // before the animation is made.
        if (model_animation_definition *d = get_model_animation_definition(data.type)) {
            d->forward_sound_type = FORWARD_SOUND;
            d->backward_sound_type = BACKWARD_SOUND;
        }
        return new_model_animation(&data);
    }
    static int16_t place_cube()
    {
        new_model_data data = {get_model_definition_index(test::CUBE_MODEL_TAG), 0, {8 * WORLD_ONE, 8 * WORLD_ONE, 0},
            test::IDENTITY_YAW, test::UPRIGHT_PITCH, NONE};
        return new_model(&data);
    }
    // Unlike run() in the other fixture, this leaves the action alive, so a test can compare its
    // identifier or watch its result. Tests that loop over rows delete it themselves.
    static int16_t action_of(const content_map_action &content)
    {
        int16_t index = new_map_action(NONE);
        set_map_action_tag(index, content.tag);
        return test::add_map_action_parameters(index, content.parameters);
    }
    // Pass the request count taken just before the call under test; requests made earlier are then
    // left out.
    static std::vector<int16_t> sounds_since(int32_t count)
    {
        std::vector<int16_t> sounds;
        for (int32_t i = count; i < get_recorded_sound_request_count(); ++i)
            sounds.push_back(get_recorded_sound_request(i)->sound_index);
        return sounds;
    }
    // Null means either no effect or more than one, so a result that is not null proves there is
    // exactly one.
    static const model_effect_data *only_effect()
    {
        const model_effect_data *found = nullptr;
        for (int16_t i = 0; i < model_effect_data_globals.count; ++i) {
            if (const model_effect_data *effect = get_model_effect(i)) {
                if (found) return nullptr;
                found = effect;
            }
        }
        return found;
    }
};

TEST_F(world_effects_on_models, a_failed_frame_test_skips_that_animation_and_fails_the_action)
{
    int16_t at_zero = make_animation(6 * WORLD_ONE), at_one = make_animation(10 * WORLD_ONE);
    ASSERT_NE(at_zero, NONE);
    ASSERT_NE(at_one, NONE);
    // Puts the two animations on different frames, 0 and 1, so that one frame test can pass for
    // one and fail for the other.
    advance_model_animation(at_one);
    ASSERT_EQ(get_model_animation(at_one)->current_frame_index, 1);
    get_model_animation(at_zero)->state = get_model_animation(at_one)->state = _animation_stopped;
    const std::vector<int16_t> both = {get_model_animation(at_zero)->identifier,
        get_model_animation(at_one)->identifier};
    struct row {
        std::vector<content_map_action_parameter> rows;
        uint32_t result;
        bool zero_started, one_started;
    };
    // With "___=" 1 only the animation on frame 1 starts; with "___<" 1 only the one on frame 0,
    // as 1 is not below 1. A single failed test makes the result 0, although the other animation
    // has started. "___>" -1 passes for both, the same as no test.
    const row rows[] = {
        {{integer("___=", 1), flag("stfo")}, 0, false, true},
        {{integer("___<", 1), flag("stfo")}, 0, true, false},
        {{integer("___>", -1), flag("stfo")}, _map_action_proc_succeeded_flag, true, true},
        {{flag("stfo")}, _map_action_proc_succeeded_flag, true, true},
    };
    for (const row &r : rows) {
        // Rows start animations, so both are stopped again or a start from an earlier row would be
        // taken for this one's.
        get_model_animation(at_zero)->state = get_model_animation(at_one)->state = _animation_stopped;
        int16_t action = action_of(content_model_animation_action(both, r.rows));
        EXPECT_EQ(model_animation_action_proc(action), r.result);
        EXPECT_EQ(get_model_animation(at_zero)->state == _animation_running, r.zero_started);
        EXPECT_EQ(get_model_animation(at_one)->state == _animation_running, r.one_started);
        delete_map_action(action);
    }
}

TEST_F(world_effects_on_models, starting_plays_the_end_sound_only_from_that_end_or_after_a_reset)
{
    int16_t animation = make_animation(8 * WORLD_ONE);
    const std::vector<int16_t> subject = {get_model_animation(animation)->identifier};
    struct row {
        int16_t frame_before;
        std::vector<content_map_action_parameter> rows;
        int16_t frame_after;
        std::vector<int16_t> sounds;
    };
    // From frame 1 a forward start is silent, but with "rese" it first goes to frame 0 and plays
    // the forward sound. Backwards, the end is frame 2: a start from frame 0 is silent, and a
    // reset from frame 1 goes to 2 and plays the backward sound.
    const row rows[] = {
        {1, {flag("stfo")}, 1, {}},
        {1, {flag("stfo"), flag("rese")}, 0, {FORWARD_SOUND}},
        {0, {flag("stfo")}, 0, {FORWARD_SOUND}},
        {0, {flag("stba")}, 0, {}},
        {1, {flag("stba"), flag("rese")}, 2, {BACKWARD_SOUND}},
    };
    for (const row &r : rows) {
        jump_model_animation_to_frame(animation, r.frame_before);
        // Counted after the jump, so a sound requested by the jump itself would not be charged to
        // the action.
        int32_t before = get_recorded_sound_request_count();
        int16_t action = action_of(content_model_animation_action(subject, r.rows));
        EXPECT_EQ(model_animation_action_proc(action), _map_action_proc_succeeded_flag);
        EXPECT_EQ(get_model_animation(animation)->current_frame_index, r.frame_after) << r.frame_before;
        EXPECT_EQ(sounds_since(before), r.sounds) << r.frame_before;
        delete_map_action(action);
    }
}

TEST_F(world_effects_on_models, a_model_effect_takes_every_field_and_scales_by_insc_over_128)
{
    int16_t model = place_cube();
    ASSERT_NE(model, NONE);
    int16_t action = action_of(content_model_effect_action(get_model(model)->identifier,
        {content_fixed_parameter(make_tag("dura"), {2 * 65536}), integer("newp", 1), flag("fain"),
            content_fixed_parameter(make_tag("insc"), {2 * 65536}), content_fixed_parameter(make_tag("fisc"), {65536}),
            integer("mate", 0), content_fixed_parameter(make_tag("mafi"), {-5})}));
    // The result is 0 although the effect is made, so success has to be read from the effect
    // itself. The action is kept because its identifier is compared at the end.
    EXPECT_EQ(model_effect_action_proc(action), 0u);
    const model_effect_data *effect = only_effect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->model_index, model);
    // The duration is a fixed-point 2.0 seconds, which at 30 ticks a second makes 60.
    EXPECT_EQ(effect->duration, 60);
    // 2 * 65536 / 128 is 1024. The final scale is relative to that: 1.0 times 1024 is 1024 again,
    // where 65536 / 128 alone would give 512.
    EXPECT_EQ(effect->initial_scale, 1024);
    EXPECT_EQ(effect->final_scale, 1024);
    EXPECT_EQ(effect->material_final_transparency, 65535) << "a negative opacity is all transparent";
    EXPECT_TRUE(effect->flags & _fade_model_in_flag);
    EXPECT_TRUE(effect->flags & _scale_model_flag);
    EXPECT_EQ(effect->map_action_identifier, get_map_action_identifier(action));
}

TEST_F(world_effects_on_models, an_animation_names_the_model_in_place_of_mode)
{
    int16_t cube = place_cube();
    int16_t animation = make_animation(4 * WORLD_ONE);
    int16_t shown = get_model_animation(animation)->current_model_index;
    // If the animation showed the cube itself, the test would pass whichever of the two parameters
    // was used.
    ASSERT_NE(shown, cube);
    content_map_action content = content_model_effect_action(get_model(cube)->identifier,
        {content_fixed_parameter(make_tag("dura"), {65536}),
            content_short_parameter(make_tag("anim"), _parameter_model_animation_identifier,
                {get_model_animation(animation)->identifier})});
    model_effect_action_proc(action_of(content));
    const model_effect_data *effect = only_effect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->model_index, shown);
}

TEST_F(world_effects_on_models, an_effect_without_a_duration_starts_nothing_and_errs_the_action)
{
    int16_t model = place_cube();
    int16_t action = action_of(content_model_effect_action(get_model(model)->identifier, {integer("newp", 1)}));
    // Watching has to begin before the proc runs. The proc returns 0 here just as it does when an
    // effect is made, so the error is only seen through the watched result.
    test::watch_map_action_results(action);
    debugging on;
    test::log_capture log;
    EXPECT_EQ(model_effect_action_proc(action), 0u);
    EXPECT_EQ(only_effect(), nullptr);
    EXPECT_TRUE(log.contains("unable to create the model effect")) << log.text();
    EXPECT_EQ(test::get_map_action_result(action), test::_map_action_result_error);
}

} // namespace
} // namespace vesk
