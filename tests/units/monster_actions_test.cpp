// monster_actions_test.cpp: units switching actions and running the short actions' ticks: standing ground, pauses,
// healing stone and undead, paralysis, celebrations and taunts in their draw order, owner changes, idle poses,
// crossfades, voices and the experience that counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/demo_collections.h"
#include "content/object_writer.h"
#include "content/unit_writer.h"
#include "game/game.h"
#include "graphics/shape_file.h"
#include "graphics/shapes.h"
#include "sound/sound_manager.h"
#include "support/log_capture.h"
#include "support/projectile_fixture.h"
#include "units/artifact_definitions.h"
#include "units/monster_actions.h"
#include "units/monster_creation.h"
#include "units/monster_update.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "world/random.h"

namespace vesk {
namespace {

// Puts units straight into the unit table, requests actions with set_monster_action and advances
// them with update_monster_action for one unit or update_monsters for all. The tests then compare
// the unit, its object, the random seed and the recorded sounds or damage with worked-out values.
// Two definitions, built alike by load, let a test change one kind and leave the other alone.
// Phases are often cut short by writing -1 to attack_timer or setting an animation flag by hand.
// Because draws come from one shared seed, expected draws must be computed before the call that
// uses them.
constexpr tag SUBJECT = make_tag("sbjm");
constexpr tag SECOND = make_tag("sbj2");

// The soldier collection's two sequences: a looping walk of four frames at three ticks a frame, and a death.
constexpr int16_t WALK = 0, DEATH = 1;

// A started flat map with two monster definitions on the soldier collection, and units made directly in the unit
// table: unit creation is not what these tests are about.
class monster_actions_test : public test::projectile_fixture {
protected:
    // The game data is saved after the base set-up, so TearDown gives back exactly what the base
    // left. The monster table is initialized once per process, not per test. With no winning team,
    // a unit that looks for a fitting action goes idle; with its own team as winner it would
    // celebrate.
    void SetUp() override
    {
        test::projectile_fixture::SetUp();
        saved_game = game_;
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
        game_.winning_team_index = NONE;
        game_.option_flags = 0;
        game_.scoring = 0;
    }
    // Undoes the set-up in reverse: the units go first, while the map still stands, then the saved
    // game data returns, then the base cleans up. A test that never finished loading has no units
    // to dispose of.
    void TearDown() override
    {
        if (map_started) dispose_monsters_from_old_map();
        game_ = saved_game;
        test::projectile_fixture::TearDown();
    }
    // May be called several times in one test, as the version tables do; it disposes of the
    // previous map's units first. map_started turns true only after the new map is initialized, so
    // a failed start is not disposed of twice. A failed ASSERT here leaves load but not the
    // calling test.
    void load(int32_t version)
    {
        if (map_started) dispose_monsters_from_old_map();
        map_started = false;
        monster_definition subject = make_monster_definition(DEMO_UNIT_COLLECTION_TAG, DEMO_UNIT_OBJECT_TAG);
        // Idle and moving share WALK, and the five sequences after them share DEATH, so the
        // sequence index tells whether an action changed the pose. Switching between idle and
        // moving cannot be seen this way.
        subject.sequence_indexes[_monster_sequence_idle] = WALK;
        subject.sequence_indexes[_monster_sequence_moving] = WALK;
        subject.sequence_indexes[_monster_sequence_taking_damage] = DEATH;
        subject.sequence_indexes[_monster_sequence_blocking] = DEATH;
        subject.sequence_indexes[_monster_sequence_celebration] = DEATH;
        subject.sequence_indexes[_monster_sequence_taunting] = DEATH;
        std::vector<content_tag> tags = {
            make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "soldier", demo_unit_collection()),
            make_monster_tag(SUBJECT, "subject", subject),
            make_monster_tag(SECOND, "second", subject),
        };
        for (content_tag &content : demo_object_definition_tags()) tags.push_back(std::move(content));
        ASSERT_TRUE(start(version, tags, test::flat_map(2, 2)));
        initialize_monsters_for_new_map();
        initialize_internal_projectile_groups_for_new_map();
        initialize_player_statistics_for_new_map();
        map_started = true;
        // The indexes are looked up again for each map, because the definitions were loaded anew.
        subject_type = try_definition_tag_to_index(&monster_definitions, SUBJECT, true, false);
        second_type = try_definition_tag_to_index(&monster_definitions, SECOND, true, false);
        ASSERT_NE(definition(), nullptr);
        ASSERT_NE(get_monster_definition(second_type), nullptr);
    }
    monster_definition *definition() { return get_monster_definition(subject_type); }

    // An idle unit of the type at a point, its object showing the idle walk.
    int16_t make_unit(world_distance x = 2048, world_distance y = 2048, int16_t type = NONE, int8_t team = 0)
    {
        // subject_type is known only after load, so NONE stands for it as the default.
        if (type == NONE) type = subject_type;
        const monster_definition *kind = get_monster_definition(type);
        int16_t slot = int16_t(new_datum(&monster_data_globals));
        EXPECT_NE(slot, NONE);
        monster_data *monster = get_monster_data(slot);
        new_object_data data = at(x, y, 0, kind->object_type);
        // The object and the unit name each other: the object's owner_index is the unit's slot,
        // and the unit's object_index is set below once the object exists.
        data.owner = _object_is_monster;
        data.owner_index = slot;
        data.collection_index = kind->collection_index;
        int16_t object_index = new_object(&data);
        EXPECT_NE(object_index, NONE);
        set_object_shape(object_index, WALK, SHORT_FIXED_ONE, _transfer_mode_none, 0, 0, false);
        monster->type = monster->orig_type = type;
        monster->object_index = object_index;
        // Zero is a valid index in these tables, so each unused reference has to be NONE or the
        // unit would seem to target or carry whatever sits in slot 0.
        for (int16_t *index :
            {&monster->carrying_object_index, &monster->artifact_index, &monster->local_projectile_group_index,
                &monster->current_local_projectile_group_index, &monster->path_index, &monster->target_monster_index,
                &monster->deferred_target_index, &monster->aggressor_monster_index, &monster->pick_up_object_index,
                &monster->avoiding_object_index, &monster->current_overhead_text_index}) {
            *index = NONE;
        }
        monster->marker_index = NONE;
        monster->owner_team_index = team;
        monster->owner_player_index = 0;
        monster->action = _monster_action_idle;
        monster->action_permutation = _monster_idle_primary;
        return slot;
    }
    // Reads the collection through the unit in slot 0, so at least one unit must have been made
    // first.
    static int32_t death_ticks() { return get_sequence(body(0)->shape_collection_index, DEATH)->ticks_per_frame; }
    // Units and bodies are looked up on each use, so tests keep slots rather than pointers.
    static monster_data *unit(int16_t slot) { return get_monster_data(slot); }
    static object_data *body(int16_t slot) { return get_object_data(get_monster_data(slot)->object_index); }

    game_data saved_game;
    bool map_started = false;
    int16_t subject_type = NONE, second_type = NONE;
};

// A seed whose next draw satisfies the test, so that a case can pin the draw it depends on.
template <typename predicate> uint32_t seed_whose_draw(predicate accept)
{
    // Tries seeds 1 to 99999 in order and returns the first whose next draw is accepted. If none
    // is, it records a failure and returns 1, so the caller still has a seed to run with.
    for (uint32_t seed = 1; seed < 100000; ++seed) {
        if (accept(test::upcoming_draws(seed, 1)[0])) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
}

TEST_F(monster_actions_test, a_unit_standing_its_ground_holds_for_its_target_or_stays_idle_when_ordered_to_move)
{
    load(GAMEPLAY_VERSION_180);
    struct row {
        const char *what;
        uint32_t flags;
        int8_t expected;
    };
    // The request is the same move in each row, and the flags alone decide. Standing ground turns
    // it into holding when there is a target and into idling when there is none; a target by
    // itself does not stop the move.
    const row rows[] = {
        {"with a target", _monster_standing_ground_flag | _monster_has_valid_target_index_flag,
            _monster_action_holding_for_attack},
        {"without one", _monster_standing_ground_flag, _monster_action_idle},
        {"not standing its ground", _monster_has_valid_target_index_flag, _monster_action_moving},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t slot = make_unit();
        unit(slot)->flags = r.flags;
        set_monster_action(slot, _monster_action_moving, _monster_action_permutation_walking);
        EXPECT_EQ(unit(slot)->action, r.expected);
    }
}

TEST_F(monster_actions_test, a_pause_for_an_obstacle_ignores_a_move_and_ends_on_blocking)
{
    load(GAMEPLAY_VERSION_180);
    int16_t slot = make_unit();
    body(slot)->flags |= _object_pausing_for_obstacle_to_move_flag;
    // Taken before the request, because a draw made for an ignored action would shift every later
    // random result in the game.
    uint32_t seed = get_random_seed();
    set_monster_action(slot, _monster_action_moving, _monster_action_permutation_walking);
    EXPECT_EQ(unit(slot)->action, _monster_action_idle);
    EXPECT_TRUE(body(slot)->flags & _object_pausing_for_obstacle_to_move_flag);
    EXPECT_EQ(get_random_seed(), seed) << "an ignored request draws nothing";

    // Blocking is let through where the move was not, and it clears the pause flag. The 2 is a
    // tick count, not a variant of the pose.
    set_monster_action(slot, _monster_action_blocking, 2);
    EXPECT_EQ(unit(slot)->action, _monster_action_blocking);
    EXPECT_FALSE(body(slot)->flags & _object_pausing_for_obstacle_to_move_flag);
    EXPECT_EQ(body(slot)->shape_sequence_index, DEATH);
    EXPECT_EQ(body(slot)->tracking_priority, 25);
    // The permutation counts the ticks of blocking left: 1, 0, then below 0 the fitting action.
    for (int tick = 0; tick < 2; ++tick) {
        update_monster_action(slot);
        EXPECT_EQ(unit(slot)->action, _monster_action_blocking) << tick;
    }
    // The third tick takes the count from 0 to -1. That ends the block, and the tracking priority
    // returns from 25 to 0.
    update_monster_action(slot);
    EXPECT_EQ(unit(slot)->action, _monster_action_idle);
    EXPECT_EQ(body(slot)->tracking_priority, 0);
}

TEST_F(monster_actions_test, healing_stone_keeps_its_pose_and_from_1710_a_later_action_lets_it_move_again)
{
    struct row {
        int32_t version;
        bool resumes;
    };
    // The two versions lie on either side of the rule change; everything up to the return to idle
    // must be the same in both.
    for (const row &r : {row{GAMEPLAY_VERSION_170, false}, row{GAMEPLAY_VERSION_171, true}}) {
        SCOPED_TRACE(r.version);
        load(r.version);
        int16_t slot = make_unit();
        // Stone is a frozen animation, with zero ticks per frame, shown in colour table 1. The
        // heal below takes off the colour at once but leaves the animation frozen.
        set_monster_action(slot, _monster_action_stoned, _monster_action_permutation_stoned);
        EXPECT_EQ(body(slot)->shape_ticks_per_frame, 0);
        EXPECT_EQ(body(slot)->color_table_permutation, 1);

        set_monster_action(slot, _monster_action_being_healed, 0);
        EXPECT_EQ(body(slot)->shape_sequence_index, WALK) << "the stone pose stays";
        EXPECT_EQ(body(slot)->shape_ticks_per_frame, 0);
        EXPECT_TRUE(unit(slot)->extra_flags & _monster_was_stoned_prior_to_heal_extra_flag);
        EXPECT_TRUE(unit(slot)->flags & _monster_healing_cannot_be_stopped_flag) << "it shows the stone colours";
        EXPECT_EQ(body(slot)->color_table_permutation, 0);
        EXPECT_EQ(unit(slot)->attack_timer, 75);

        // Idle shows the same sequence, so only the heal's rule can start the animation again.
        set_monster_action(slot, _monster_action_idle, 0);
        EXPECT_EQ(body(slot)->shape_ticks_per_frame != 0, r.resumes);
        // The marker is cleared in both versions, even in the older one where the animation stays
        // frozen, so it records one heal and not a lasting state.
        EXPECT_FALSE(unit(slot)->extra_flags & _monster_was_stoned_prior_to_heal_extra_flag);
    }
}

TEST_F(monster_actions_test, healing_raises_vitality_to_its_fraction_and_never_stalls_below_one_a_tick)
{
    load(GAMEPLAY_VERSION_180);
    struct row {
        short_fixed maximum, vitality;
        int16_t healing_fraction;
        short_fixed after_one_tick;
    };
    // The target is the maximum times the fraction over 256, and one tick gives a seventy-fifth of
    // that target. For 128, 7500 becomes 3750 and the tick gives 50, so 100 rises to 150. From
    // 7450 a full step would reach 7550 and is cut to 7500.
    const row rows[] = {
        {7500, 100, 256, 200},   // 7500 / 75
        {7500, 7450, 256, 7500}, // capped at the target
        {7500, 100, 128, 150},   // target 3750
        {50, 10, 256, 11},       // 50 / 75 is 0: one a tick
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.maximum);
        // The definition is shared by the units of the kind, so the fraction is set anew for each
        // row before its heal begins.
        definition()->healing_fraction = r.healing_fraction;
        int16_t slot = make_unit();
        body(slot)->maximum_vitality = r.maximum;
        body(slot)->vitality = r.vitality;
        set_monster_action(slot, _monster_action_being_healed, 0);
        update_monster_action(slot);
        EXPECT_EQ(body(slot)->vitality, r.after_one_tick);
    }
    // The small unit heals to its whole 50 and then, once the timer has run out, takes the fitting action.
    int16_t slot = make_unit();
    body(slot)->maximum_vitality = 50;
    body(slot)->vitality = 10;
    definition()->healing_fraction = 256;
    set_monster_action(slot, _monster_action_being_healed, 0);
    // The full update is used so that the healing timer runs down by itself. At one a tick 50 is
    // reached after 40 ticks, well inside the 75, and the rest pass at the cap. The limit of 200
    // stops the loop if the action never ends.
    for (int tick = 0; tick < 200 && unit(slot)->action == _monster_action_being_healed; ++tick) update_monsters();
    EXPECT_EQ(unit(slot)->action, _monster_action_idle);
    EXPECT_EQ(body(slot)->vitality, 50);
}

TEST_F(monster_actions_test, undead_lose_a_seventy_fifth_a_tick_and_die_crediting_the_healers_unit_type)
{
    struct row {
        short_fixed maximum, vitality;
        int32_t loss;
    };
    // 60 / 75 is 0: one a tick, so that the harm ends.
    for (const row &r : {row{7500, 1000, 100}, row{60, 20, 1}}) {
        SCOPED_TRACE(r.maximum);
        load(GAMEPLAY_VERSION_180);
        // A fraction of zero turns healing into harm: the unit's target is no vitality at all.
        definition()->healing_fraction = 0;
        // The worth is negative here, yet the healer is expected to gain 7, so its size counts and
        // not its sign.
        definition()->experience_point_value = -7;
        int16_t healer = make_unit(1024, 1024, NONE, 1);
        unit(healer)->unit_type = 5;
        int16_t slot = make_unit();
        // The healer is found through the aggressor index. Its unit type, 5, is what the damage
        // calls must carry, and its team differs from the victim's, so experience is due.
        unit(slot)->aggressor_monster_index = healer;
        body(slot)->maximum_vitality = r.maximum;
        body(slot)->vitality = r.vitality;
        set_monster_action(slot, _monster_action_being_healed, 0);
        EXPECT_TRUE(unit(slot)->flags & _monster_healing_cannot_be_stopped_flag);

        update_monsters();
        EXPECT_EQ(body(slot)->vitality, r.vitality - r.loss);
        const damage_statistics_call *calls = nullptr;
        int32_t ticks = 1;
        // The first update has already run, hence ticks starts at 1. The loop stops when the
        // newest recorded call is a death, or at 200 ticks if none comes.
        while (ticks < 200) {
            int32_t count = get_recorded_damage_statistics(&calls);
            if (count > 0 && calls[count - 1].died) break;
            update_monsters();
            ++ticks;
        }
        int32_t count = get_recorded_damage_statistics(&calls);
        ASSERT_GT(count, 1);
        // Every tick down to -1 credits what it took; once the healing time is over the death is asked.
        int32_t credited = 0;
        // Leaves out the last call, which is the death and carries no damage of its own.
        for (int32_t i = 0; i + 1 < count; ++i) {
            EXPECT_EQ(calls[i].aggressor_unit_type, 5);
            EXPECT_FALSE(calls[i].died);
            credited += calls[i].damage;
        }
        EXPECT_EQ(credited, r.vitality);
        // From 1000 at 100 a tick there are ten calls of 100, one of 0 as vitality passes from 0
        // to -1, and the death: 12. From 20 at 1 a tick there are 22.
        EXPECT_EQ(count, r.vitality / r.loss + 2);
        const damage_statistics_call &death = calls[count - 1];
        EXPECT_TRUE(death.died);
        EXPECT_EQ(death.aggressor_unit_type, 5);
        EXPECT_EQ(death.target_monster_index, slot);
        EXPECT_EQ(death.damage, 0);
        EXPECT_EQ(body(slot)->vitality, -1);
        // Vitality runs out long before this, after 11 ticks in the first row, but the death waits
        // for the whole healing time of 75 ticks and comes on the next.
        EXPECT_EQ(ticks, 76) << "the first tick with the healing time run out";
        EXPECT_EQ(unit(healer)->experience, 7) << "a healer of another team gains the unit's worth";
        EXPECT_TRUE(unit(healer)->display_dirty_flags & _monster_experience_dirty_flag);
    }
}

TEST_F(monster_actions_test, paralysis_lasts_its_drawn_time_scaled_by_the_modifier_the_version_chooses)
{
    struct row {
        int32_t version;
        bool of_the_object; // the unit's own object type rather than its definition's
    };
    const row rows[] = {{GAMEPLAY_VERSION_172, false}, {GAMEPLAY_VERSION_180_BETA, false},
        {GAMEPLAY_VERSION_180_BETA2, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        load(r.version);
        object_definition slow = plain_definition();
        slow.effect_modifiers[_effect_modifier_paralysis] = 512;
        int16_t slow_type = add_definition(slow);
        int16_t slot = make_unit();
        // The kind's object type is changed after the unit was made, so the body keeps the old
        // type while the definition names the slow one. Were the order reversed, both would agree
        // and the test could not tell which was read.
        definition()->object_type = slow_type;
        short_fixed own = get_object_definition(body(slot)->type)->effect_modifiers[_effect_modifier_paralysis];
        // If the two modifiers were equal, either choice would give the same time and the row
        // would prove nothing.
        ASSERT_NE(own, 512);
        int32_t modifier = r.of_the_object ? own : 512;

        set_monster_action(slot, _monster_action_paralyzed, _monster_action_permutation_being_paralyzed);
        EXPECT_EQ(body(slot)->color_table_permutation, 2);
        EXPECT_EQ(unit(slot)->attack_timer, 30);
        // Ends the 30 ticks of falling into paralysis at once; the next update moves on to the
        // paralyzed phase and draws its length.
        unit(slot)->attack_timer = -1;
        uint16_t draw = test::upcoming_draws(get_random_seed(), 1)[0];
        update_monster_action(slot);
        EXPECT_EQ(unit(slot)->action_permutation, _monster_action_permutation_paralyzed);
        // The unscaled time runs from 150 to 359 ticks. A draw of 32768 gives 150 + 105 = 255, and
        // a modifier of 512, twice the normal 256, makes it 510.
        EXPECT_EQ(unit(slot)->attack_timer, ((150 + ((draw * 210) >> 16)) * modifier) >> 8);

        unit(slot)->attack_timer = -1;
        update_monster_action(slot);
        // Recovery is a third phase of its own: the normal colours return at its start, but the
        // unit is idle only after another 30 ticks.
        EXPECT_EQ(unit(slot)->action_permutation, _monster_action_permutation_recovering_from_paralysis);
        EXPECT_EQ(body(slot)->color_table_permutation, 0);
        EXPECT_EQ(unit(slot)->attack_timer, 30);
        unit(slot)->attack_timer = -1;
        update_monster_action(slot);
        EXPECT_EQ(unit(slot)->action, _monster_action_idle);
    }
}

// An artifact that turns its holder into another kind lends its paralysis modifier from 1721 on; up to 1720 the
// unit prefers that override, so its own modifier stays in force.
TEST_F(monster_actions_test, a_held_artifact_scales_paralysis_from_1721_not_at_1720)
{
    // Two neighbouring version numbers, so the rule is checked exactly at its border.
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_172), int32_t(GAMEPLAY_VERSION_172 + 1)}) {
        SCOPED_TRACE(version);
        load(version);
        artifact_definition charm = *get_default_artifact_definition();
        charm.flags = _artifact_overrides_owner_monster_flag;
        // Every other modifier is set to one, so only the paralysis entry, four times normal, can
        // change a result.
        for (short_fixed &modifier : charm.bonus_effect_modifiers) modifier = SHORT_FIXED_ONE;
        charm.bonus_effect_modifiers[_effect_modifier_paralysis] = 1024;
        int16_t charm_type = new_definition(&artifact_definitions, make_tag("ar9p"), &charm);
        ASSERT_NE(charm_type, NONE);
        int16_t slot = make_unit();
        // The artifact is put on the unit directly, with no object in hand, so the scaling is seen
        // to depend on artifact_index alone.
        unit(slot)->artifact_index = charm_type;
        const int32_t own =
            get_object_definition(definition()->object_type)->effect_modifiers[_effect_modifier_paralysis];
        ASSERT_NE(own, 1024);
        const int32_t modifier = version > GAMEPLAY_VERSION_172 ? 1024 : own;

        set_monster_action(slot, _monster_action_paralyzed, _monster_action_permutation_being_paralyzed);
        unit(slot)->attack_timer = -1;
        uint16_t draw = test::upcoming_draws(get_random_seed(), 1)[0];
        update_monster_action(slot);
        // With a draw of 0 the artifact gives 150 * 1024 / 256 = 600 ticks at 1721, where the
        // unit's own modifier sets the time at 1720.
        EXPECT_EQ(unit(slot)->attack_timer, ((150 + ((draw * 210) >> 16)) * modifier) >> 8);
        unit(slot)->artifact_index = NONE;
    }
}

TEST_F(monster_actions_test, a_hold_ends_in_the_state_its_colours_show_from_1511)
{
    struct row {
        int32_t version;
        uint8_t colours;
        int8_t action, permutation;
    };
    // The first row has stone colours at the last version without the rule and still ends idle.
    // From the later version, 1 leads back to stone and 2 to paralysis, entered in its main phase
    // and not in the one that leads into it.
    const row rows[] = {
        {GAMEPLAY_VERSION_151, 1, _monster_action_idle, _monster_idle_primary},
        {GAMEPLAY_VERSION_160, 1, _monster_action_stoned, _monster_action_permutation_stoned},
        {GAMEPLAY_VERSION_160, 2, _monster_action_paralyzed, _monster_action_permutation_paralyzed},
        {GAMEPLAY_VERSION_160, 0, _monster_action_idle, _monster_idle_primary},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " " << int(r.colours));
        load(r.version);
        int16_t slot = make_unit();
        set_monster_action(slot, _monster_action_being_held, 0);
        EXPECT_EQ(unit(slot)->attack_timer, 1590);
        // Written after the hold has begun, so the row's colours are the ones present when it
        // ends, whatever the start of the hold did to them.
        body(slot)->color_table_permutation = r.colours;
        // With time left on the timer the unit goes on being held; the colours matter only once it
        // has run out.
        update_monster_action(slot);
        EXPECT_EQ(unit(slot)->action, _monster_action_being_held);
        unit(slot)->attack_timer = -1;
        update_monster_action(slot);
        EXPECT_EQ(unit(slot)->action, r.action);
        EXPECT_EQ(unit(slot)->action_permutation, r.permutation);
    }
}

TEST_F(monster_actions_test, celebrations_number_30_to_49_and_taunts_3_to_5_from_the_first_draw)
{
    load(GAMEPLAY_VERSION_180);
    struct row {
        const char *what;
        bool taunt;
        uint32_t seed;
        int8_t expected;
    };
    // The 65536 possible draws fall into 20 nearly equal shares for celebrations: 3275 * 20 is
    // still below 65536, giving 30, and 62260 * 20 reaches the twentieth share, giving 49. Taunts
    // have three shares, with borders near 21845 and 43691.
    const row rows[] = {
        {"celebration, low draw", false, seed_whose_draw([](uint16_t d) { return d < 3276; }), 30},
        {"celebration, high draw", false, seed_whose_draw([](uint16_t d) { return d >= 62260; }), 49},
        {"taunt, low draw", true, seed_whose_draw([](uint16_t d) { return d < 21845; }), 3},
        {"taunt, high draw", true, seed_whose_draw([](uint16_t d) { return d >= 43691; }), 5},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t slot = make_unit();
        // A waiting target and a waiting move are planted so that a taunt can be seen to cancel
        // both.
        unit(slot)->deferred_target_index = 3;
        unit(slot)->extra_flags |= _monster_has_deferred_movement_command_extra_flag;
        // Seeded after the unit is made, so nothing in its creation can use up the chosen draw.
        set_random_seed(r.seed);
        // The count, then the rate; the shape takes no draw.
        std::vector<uint16_t> draws = test::upcoming_draws(r.seed, 2);
        r.taunt ? make_monster_taunt(slot) : make_monster_celebrate(slot);
        EXPECT_EQ(unit(slot)->action, r.taunt ? _monster_action_taunting : _monster_action_celebrating);
        EXPECT_EQ(unit(slot)->action_permutation, r.expected);
        // The second draw stretches the frame time by a factor from 1 to just under 2, never below
        // one tick. A draw of 32768 gives 384 / 256, so a frame of 4 ticks would last 6.
        EXPECT_EQ(body(slot)->shape_ticks_per_frame, std::max(1, ((256 + (draws[1] >> 8)) * death_ticks()) >> 8));
        EXPECT_EQ(test::draws_between(r.seed, get_random_seed()), 2);
        EXPECT_EQ(unit(slot)->flags & _monster_has_celebrated_flag ? 1 : 0, r.taunt ? 0 : 1);
        if (r.taunt) {
            EXPECT_EQ(unit(slot)->deferred_target_index, NONE);
            EXPECT_FALSE(unit(slot)->extra_flags & _monster_has_deferred_movement_command_extra_flag);
        }
    }
    // A stoned unit neither celebrates nor taunts, and draws nothing.
    int16_t slot = make_unit();
    set_monster_action(slot, _monster_action_stoned, _monster_action_permutation_stoned);
    uint32_t seed = get_random_seed();
    make_monster_celebrate(slot);
    make_monster_taunt(slot);
    EXPECT_EQ(unit(slot)->action, _monster_action_stoned);
    EXPECT_EQ(get_random_seed(), seed);
}

TEST_F(monster_actions_test, a_celebration_counts_its_passes_and_restarts_between_them)
{
    load(GAMEPLAY_VERSION_180);
    int16_t slot = make_unit();
    // The permutation holds the passes still to play, here 2.
    set_monster_action(slot, _monster_action_celebrating, 2);
    update_monster_action(slot);
    EXPECT_EQ(unit(slot)->action_permutation, 2) << "no pass ended";
    // The flag is set by hand because updating the action does not advance the animation. It marks
    // the end of a pass, and restarting the sequence has to clear it, or the next update would
    // count another pass.
    body(slot)->flags |= _object_animation_last_frame_flag;
    uint32_t seed = get_random_seed();
    update_monster_action(slot);
    EXPECT_EQ(unit(slot)->action_permutation, 1);
    EXPECT_EQ(test::draws_between(seed, get_random_seed()), 1) << "a new rate for the next pass";
    EXPECT_FALSE(body(slot)->flags & _object_animation_last_frame_flag) << "the sequence restarted";
    body(slot)->flags |= _object_animation_last_frame_flag;
    // The second pass ends and no more are left, so the unit goes idle instead of starting a
    // third.
    update_monster_action(slot);
    EXPECT_EQ(unit(slot)->action, _monster_action_idle);
}

TEST_F(monster_actions_test, the_victors_celebrate_once_and_ambient_life_never)
{
    load(GAMEPLAY_VERSION_180);
    // Team 0 is the team make_unit gives by default, so both units below belong to the winners.
    game_.winning_team_index = 0;
    int16_t victor = make_unit();
    set_most_appropriate_monster_action(victor);
    EXPECT_EQ(unit(victor)->action, _monster_action_celebrating);
    EXPECT_EQ(unit(victor)->action_permutation, 0);
    // The same call with the same winner now gives idle: a unit remembers that it has celebrated.
    set_most_appropriate_monster_action(victor);
    EXPECT_EQ(unit(victor)->action, _monster_action_idle);

    // Changed on the second kind, so the bird is on the winning side too and differs from the
    // victor only in its class.
    get_monster_definition(second_type)->monster_class = _monster_class_ambient_life;
    int16_t bird = make_unit(2048, 2048, second_type);
    set_most_appropriate_monster_action(bird);
    EXPECT_EQ(unit(bird)->action, _monster_action_idle);
}

TEST_F(monster_actions_test, an_owner_change_takes_the_lowest_identifier_from_0x8000_no_unit_carries)
{
    load(GAMEPLAY_VERSION_180);
    struct row {
        std::vector<uint16_t> identifiers; // the last unit changes owner
        uint16_t expected;
    };
    // In the first row 0x8000 and 0x8001 are taken, so the gap at 0x8002 is used although higher
    // ones are in use. In the last row 0x8000 itself is free and wins over the gaps above 0x8001.
    const row rows[] = {
        {{0x8000, 0x8001, 0x8003, 0x8004}, 0x8002},
        {{0x8000, 0x8001, 0x8002}, 0x8003}, // its own identifier counts as taken
        {{0x8005, 0x8001}, 0x8000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.expected);
        load(GAMEPLAY_VERSION_180);
        std::vector<int16_t> slots;
        for (size_t i = 0; i < r.identifiers.size(); ++i) {
            slots.push_back(make_unit());
            // Identifiers are assigned in two passes. Moving all units to 0x9000 and up first
            // ensures that no wanted value is still held by another unit when the second pass sets
            // it.
            set_datum_identifier(&monster_data_globals, slots.back(), int16_t(0x9000 + i));
        }
        for (size_t i = 0; i < slots.size(); ++i)
            set_datum_identifier(&monster_data_globals, slots[i], int16_t(r.identifiers[i]));
        int16_t slot = slots.back();
        // A stoned unit keeps its action, so that only the owner change forgets the target.
        set_monster_action(slot, _monster_action_stoned, _monster_action_permutation_stoned);
        unit(slot)->target_monster_index = slots.front();
        unit(slot)->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        unit(slot)->last_target_location = {100, 200};
        int16_t old_identifier = unit(slot)->identifier;

        // Player 0 already owns the unit, and still the change gives it a new identifier and drops
        // its target.
        change_monster_owner(slot, 0, true);
        EXPECT_EQ(uint16_t(unit(slot)->identifier), r.expected);
        int16_t found[1];
        // The lookup returns how many identifiers it could match; zero means that an order issued
        // before the change no longer reaches this unit.
        EXPECT_EQ(monster_identifiers_to_monster_indexes(&old_identifier, found, 1), 0)
            << "a command naming the old identifier misses the unit";
        EXPECT_EQ(unit(slot)->target_monster_index, NONE);
        EXPECT_TRUE(unit(slot)->flags & _monster_attack_was_aborted_flag);
        EXPECT_EQ(unit(slot)->last_target_location.x, 100) << "the last target location stays";
        EXPECT_EQ(unit(slot)->action, _monster_action_stoned);
    }
}

TEST_F(monster_actions_test, the_most_numerous_kind_of_a_selection_speaks_in_its_multiple_form_from_three)
{
    load(GAMEPLAY_VERSION_180);
    monster_definition *archer = definition();
    monster_definition *soldier = get_monster_definition(second_type);
    // Every sound entry is emptied first, so the definitions list just the sounds set below.
    for (monster_definition *kind : {archer, soldier}) {
        for (int8_t &type : kind->sound_types) type = NONE;
        for (int16_t &index : kind->sound_indexes) index = NONE;
    }
    // The archer's sounds sit at entries 2 and 4 and the soldier's at 0 and 1, so the sound must
    // be found by its type and not by a fixed place.
    archer->sound_types[2] = _monster_sound_selection, archer->sound_indexes[2] = 11;
    archer->sound_types[4] = _monster_sound_multiple_selection, archer->sound_indexes[4] = 12;
    soldier->sound_types[0] = _monster_sound_selection, soldier->sound_indexes[0] = 21;
    soldier->sound_types[1] = _monster_sound_multiple_selection, soldier->sound_indexes[1] = 22;
    auto archer_unit = [&] { return make_unit(2048, 2048, subject_type); };
    auto soldier_unit = [&] { return make_unit(2048, 2048, second_type); };
    struct row {
        const char *what;
        std::vector<int16_t> selection;
        int16_t expected_sound;
        std::vector<int16_t> speakers; // positions in the selection
    };
    // In the first row a soldier leads, but the three archers outnumber the two soldiers and speak
    // with the multiple sound. In the second the kinds tie, the one met first speaks, and two are
    // too few for the multiple form.
    const row rows[] = {
        {"three archers and two soldiers",
            {soldier_unit(), archer_unit(), soldier_unit(), archer_unit(), archer_unit()}, 12, {1, 3, 4}},
        {"two archers before two soldiers", {archer_unit(), archer_unit(), soldier_unit(), soldier_unit()}, 11, {0, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_recorded_sound_requests();
        play_monsters_sound(r.selection.data(), int32_t(r.selection.size()), _monster_sound_selection);
        // Each speaker makes its own request, in selection order, and units of the other kind stay
        // silent.
        ASSERT_EQ(get_recorded_sound_request_count(), int32_t(r.speakers.size()));
        for (size_t i = 0; i < r.speakers.size(); ++i) {
            const recorded_sound_request *request = get_recorded_sound_request(int32_t(i));
            EXPECT_EQ(request->sound_index, r.expected_sound);
            // The source of a sound is the unit's object index, not its slot in the unit table.
            EXPECT_EQ(request->source_identifier, unit(r.selection[r.speakers[i]])->object_index);
        }
    }
    // A type the definition does not list plays nothing.
    clear_recorded_sound_requests();
    int16_t lone = archer_unit();
    play_monster_sound(lone, _monster_sound_move_order);
    EXPECT_EQ(get_recorded_sound_request_count(), 0);
}

TEST_F(monster_actions_test, a_second_crossfade_deletes_the_first_fading_copy)
{
    load(GAMEPLAY_VERSION_180);
    int16_t slot = make_unit();
    // Counted before any copy exists, so the final count can show that two crossfades leave one
    // extra object and not two.
    int32_t objects = live_objects();
    crossfade_monster_color_table_permutation(slot, 1, 45);
    // The fading copy is attached to the body as its parasitic object, and a projectile goes with
    // it, which is why the projectile count below is 1.
    int16_t first = body(slot)->parasitic_object_index;
    ASSERT_NE(first, NONE);
    // Kept because the second copy may reuse the same object slot; the index alone could not show
    // that the first copy is gone.
    int16_t first_identifier = get_object_data(first)->identifier;
    EXPECT_EQ(get_object_data(first)->color_table_permutation, 0) << "the copy keeps the old colours";
    EXPECT_EQ(body(slot)->color_table_permutation, 1);
    EXPECT_TRUE(unit(slot)->display_dirty_flags & _monster_headshot_dirty_flag);
    EXPECT_EQ(get_projectile_count(), 1);

    crossfade_monster_color_table_permutation(slot, 2, 30);
    int16_t second = body(slot)->parasitic_object_index;
    ASSERT_NE(second, NONE);
    // The second copy fades from colour 1, the colours shown when it was made, not from the
    // original 0.
    EXPECT_EQ(get_object_data(second)->color_table_permutation, 1);
    EXPECT_FALSE(object_exists(first, first_identifier)) << "the first copy is gone";
    EXPECT_EQ(live_objects(), objects + 1);
    EXPECT_EQ(get_projectile_count(), 1);
    EXPECT_EQ(body(slot)->color_table_permutation, 2);
    EXPECT_TRUE(cell_lists_hold());
}

TEST_F(monster_actions_test, relevant_experience_is_capped_at_five_unless_a_skittish_cap_says_otherwise)
{
    load(GAMEPLAY_VERSION_180);
    struct row {
        const char *what;
        uint32_t flags;
        int8_t cap;
        byte experience;
        short_fixed lost_vitality;
        uint32_t options;
        int32_t expected;
    };
    // The cap of 200 is stored in a signed byte as -56 and must be read back as unsigned to give
    // 200. In the damage rows 768 lost vitality is three whole points, so 1 becomes 4, and 2 once
    // halved.
    const row rows[] = {
        {"plain", 0, 0, 3, 0, 0, 3},
        {"capped", 0, 0, 9, 0, 0, 5},
        {"skittish cap 7", _monster_is_skittish_flag, 7, 9, 0, 0, 7},
        {"skittish cap 200", _monster_is_skittish_flag, int8_t(200), 250, 0, 0, 200},
        {"skittish without a cap", _monster_is_skittish_flag, 0, 9, 0, 0, 5},
        {"a cap without skittishness", 0, 7, 9, 0, 0, 5},
        {"damage counts", _monster_experience_proportional_to_damage_flag, 0, 1, 768, 0, 4},
        {"halved under the first game's rules", _monster_experience_proportional_to_damage_flag, 0, 1, 768,
            _game_option_uses_krv_flag, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        definition()->flags = r.flags;
        // The skittish cap is read from the tenth terrain cost. It is written in each row, so a
        // cap left by an earlier row cannot leak into the next.
        definition()->terrain_costs[9] = r.cap;
        game_.option_flags = r.options;
        int16_t slot = make_unit();
        unit(slot)->experience = r.experience;
        body(slot)->maximum_vitality = 2560;
        // Damage is given as vitality missing from the maximum: 2560 - 768 leaves 1792.
        body(slot)->vitality = short_fixed(2560 - r.lost_vitality);
        EXPECT_EQ(get_relevant_experience(slot), r.expected);
    }
}

TEST_F(monster_actions_test, a_captain_lends_its_bonus_to_friends_and_its_malus_to_enemies_within_its_radius)
{
    struct row {
        const char *what;
        world_distance friend_x, enemy_x; // 0 for no such captain
        uint32_t options;
        int32_t expected;
    };
    // The unit's own experience is 3. A friend adds 2, an enemy takes 3, and both together leave
    // 2. At 600 units away a captain is inside the radius of 1024, at 1100 it is outside.
    const row rows[] = {
        {"no captain", 0, 0, _game_option_has_captains_flag, 3},
        {"a friend within its radius", 2048 + 600, 0, _game_option_has_captains_flag, 5},
        {"a friend outside", 2048 + 1100, 0, _game_option_has_captains_flag, 3},
        {"an enemy within", 0, 2048 + 600, _game_option_has_captains_flag, 0},
        {"both", 2048 + 600, 2048 - 600, _game_option_has_captains_flag, 2},
        {"a game without captains", 2048 + 600, 0, 0, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh map for each row removes the captains of the row before, which would otherwise
        // still lend their bonus.
        load(GAMEPLAY_VERSION_180);
        game_.option_flags = r.options;
        // The unit needs its own flag to be affected by captains, and the captain's flag sits on
        // the other kind, so the two roles stay apart.
        definition()->flags = _monster_boosted_by_captain_flag;
        monster_definition *captain = get_monster_definition(second_type);
        captain->flags = _monster_is_captain_flag;
        captain->experience_kill_bonus = 2;
        captain->enemy_experience_kill_bonus = -3;
        captain->experience_bonus_radius = 2; // 1024 world units
        int16_t slot = make_unit();
        unit(slot)->experience = 3;
        // A coordinate of 0 means that no captain is placed. The team alone decides the effect: 0
        // is the unit's own, 1 the enemy's.
        if (r.friend_x) make_unit(r.friend_x, 2048, second_type, 0);
        if (r.enemy_x) make_unit(r.enemy_x, 2048, second_type, 1);
        EXPECT_EQ(get_relevant_experience(slot), r.expected);
    }
}

TEST_F(monster_actions_test, an_idle_unit_turns_to_its_secondary_pose_on_a_quarter_of_its_new_frames)
{
    struct row {
        const char *what;
        bool secondary;
        uint32_t seed;
        int8_t permutation;
        int16_t sequence;
        int draws;
    };
    // 16384 is a quarter of the 65536 possible draws, and the two seeds fall on either side of it.
    uint32_t low = seed_whose_draw([](uint16_t d) { return d < 16384; });
    uint32_t high = seed_whose_draw([](uint16_t d) { return d >= 16384; });
    // Without a secondary pose the low draw is still made and then has no effect, so the unit uses
    // three draws, as it does when it stays by a high draw. Changing the pose takes two.
    const row rows[] = {
        {"no secondary pose, low draw", false, low, _monster_idle_primary, WALK, 3},
        {"low draw", true, low, _monster_idle_transition_to_secondary, DEATH, 2},
        {"high draw", true, high, _monster_idle_primary, WALK, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(GAMEPLAY_VERSION_180);
        if (r.secondary) {
            definition()->sequence_indexes[_monster_sequence_secondary_idle] = WALK;
            definition()->sequence_indexes[_monster_sequence_transition_to_secondary_idle] = DEATH;
            definition()->sequence_indexes[_monster_sequence_transition_to_primary_idle] = DEATH;
        }
        int16_t slot = make_unit();
        set_random_seed(r.seed);
        update_monster_action(slot);
        EXPECT_EQ(get_random_seed(), r.seed) << "no new frame, no draw";
        // A unit considers changing its pose when a new frame starts, not on every tick; the flag
        // stands in for the animation reaching one.
        body(slot)->flags |= _object_animation_new_frame_flag;
        std::vector<uint16_t> draws = test::upcoming_draws(r.seed, 2);
        update_monster_action(slot);
        EXPECT_EQ(unit(slot)->action_permutation, r.permutation);
        EXPECT_EQ(body(slot)->shape_sequence_index, r.sequence);
        // The first draw chooses; staying draws the new rate, then the shape its random frame.
        EXPECT_EQ(test::draws_between(r.seed, get_random_seed()), r.draws);
        if (r.permutation == _monster_idle_primary) {
            // The 3 is the walk's own frame time. The factor runs from 768 to 895 over 256, so an
            // idle frame lasts 9 or 10 ticks, about three times as long as a walking one.
            EXPECT_EQ(body(slot)->shape_ticks_per_frame, ((768 + (draws[1] >> 9)) * 3) >> 8);
        }
    }
    // The transition ends on its last frame in the secondary pose.
    int16_t slot = make_unit();
    unit(slot)->action_permutation = _monster_idle_transition_to_secondary;
    update_monster_action(slot);
    EXPECT_EQ(unit(slot)->action_permutation, _monster_idle_transition_to_secondary);
    body(slot)->flags |= _object_animation_last_frame_flag;
    update_monster_action(slot);
    EXPECT_EQ(unit(slot)->action_permutation, _monster_idle_secondary);
    // The secondary pose starts at the sequence's own 3 ticks per frame, without the slowing seen
    // in the primary one.
    EXPECT_EQ(body(slot)->shape_ticks_per_frame, 3);
}

TEST_F(monster_actions_test, an_unknown_idle_permutation_or_action_is_logged_and_changes_nothing)
{
    load(GAMEPLAY_VERSION_180);
    int16_t slot = make_unit();
    // The body shows DEATH, so an unwanted fall back to the idle WALK would be seen at once.
    set_object_shape(unit(slot)->object_index, DEATH, SHORT_FIXED_ONE, _transfer_mode_none, 0, 0, false);
    // Both animation flags are raised so that an update acting on a new or last frame would have
    // its chance to change something.
    body(slot)->flags |= _object_animation_new_frame_flag | _object_animation_last_frame_flag;
    object_data before = *body(slot);
    uint32_t seed = get_random_seed();
    {
        test::log_capture log;
        unit(slot)->action_permutation = 5;
        update_monster_action(slot);
        EXPECT_TRUE(log.contains("what is idle action permutation #5?"));
    }
    EXPECT_EQ(body(slot)->shape_sequence_index, before.shape_sequence_index);
    EXPECT_EQ(body(slot)->shape_frame_index, before.shape_frame_index);
    EXPECT_EQ(unit(slot)->action_permutation, 5);
    // One number past the last action, one below the range, and the value for no action: each must
    // be logged and left as stored.
    for (int8_t action : {int8_t(NUMBER_OF_MONSTER_ACTIONS), int8_t(-3), int8_t(_monster_action_none)}) {
        SCOPED_TRACE(int(action));
        test::log_capture log;
        unit(slot)->action = action;
        update_monster_action(slot);
        EXPECT_TRUE(log.contains("what is monster action #" + std::to_string(action) + "?"));
        EXPECT_EQ(unit(slot)->action, action) << "the number stays as it was stored";
    }
    // Covers the idle case and the three actions together: no unknown number may use a draw.
    EXPECT_EQ(get_random_seed(), seed);
    // Switching into an unknown action stores it with the idle sequence.
    test::log_capture log;
    // Unlike an update, which leaves the body alone, setting an unknown action changes the pose
    // from DEATH to the idle WALK, while the action keeps the number 40.
    set_monster_action(slot, 40, 0);
    EXPECT_TRUE(log.contains("what is monster action #40?"));
    EXPECT_EQ(unit(slot)->action, 40);
    EXPECT_EQ(body(slot)->shape_sequence_index, WALK);
}

} // namespace
} // namespace vesk
