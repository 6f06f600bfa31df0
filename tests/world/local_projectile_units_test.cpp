// local_projectile_units_test.cpp: the unit side of local projectile groups: from 1601 a group a unit carries is
// shown only to the players its definition names (owner, team, allies, enemies), and a group turned off leaves
// its unit.

#include <gtest/gtest.h>

#include <optional>

#include "game/game.h"
#include "support/effects_fixture.h"
#include "support/players_fixture.h"
#include "units/alliances.h"
#include "units/monsters.h"
#include "units/players.h"

namespace vesk {
namespace {

// Gives units of three teams a local projectile group each, runs a frame, and reads back whether
// the group is shown and whether unit and group still name each other. The fixture loads one group
// definition on a new map, seats four players and allies teams 0 and 2; the helpers then fill in
// bare units and tie groups to them. A test calls start_with first, because units, players and the
// definition index all belong to the map it loads. The game record is global, so it is saved
// before each test and put back afterwards.
constexpr tag GROUP_TAG = make_tag("lpu0");

class local_projectile_units_test : public test::effects_fixture {
protected:
    void SetUp() override
    {
        effects_fixture::SetUp();
        saved_game = game_;
        // The static flag outlives the fixture object, so the unit system is initialised once per
        // program however many tests run, while the map's units are set up anew by start_with.
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
    }
    void TearDown() override
    {
        // The players go first, then the map's units, then the saved game record, and the base
        // fixture comes last. Units are disposed only if start_with got far enough to create them.
        players.reset();
        if (units_started) dispose_monsters_from_old_map();
        game_ = saved_game;
        effects_fixture::TearDown();
    }
    // Three teams: the local player's 0, the enemy 1 and the ally 2; one group definition of the visibility type.
    int16_t start_with(int8_t visibility_type)
    {
        local_projectile_group_definition definition = *get_default_local_projectile_group_definition();
        definition.collection_reference_tag = test::EFFECTS_REFERENCE_TAG;
        definition.physics_tag = tag(NONE);
        // A lower bound of 1 with a delta of 0 leaves nothing to chance: each group aims at
        // exactly one sprite, which the current_number check relies on.
        definition.target_number_lower_bound = 1;
        definition.target_number_delta = 0;
        definition.visibility_type = visibility_type;
        content_map map = test::flat_map(1, 1);
        test::add_team_palette_entries(&map, 3);
        // The visibility test calls this once per row, so whatever the previous map left is taken
        // down before the next one loads. Clearing units_started before start means that a failed
        // load does not make TearDown dispose the units a second time.
        players.reset();
        if (units_started) dispose_monsters_from_old_map();
        units_started = false;
        if (!start({make_local_projectile_group_tag(GROUP_TAG, "group", definition)}, map)) return NONE;
        initialize_monsters_for_new_map();
        units_started = true;
        game_.option_flags = _game_option_allow_alliances_flag;
        // Four players for three teams: the second one on team 0 is the local player's teammate.
        players.emplace();
        players->build({test::joining_player(1, 0), test::joining_player(2, 1), test::joining_player(3, 2),
                           test::joining_player(4, 0, 1)},
            0);
        // The alliance is declared from both sides, once for each order of the two teams.
        ally_with_team(0, 2, true);
        ally_with_team(2, 0, true);
        return index_of(&local_projectile_group_definitions, GROUP_TAG);
    }
    // Fills in a unit slot directly, without an object on the map or a group.
    static int16_t unit(int8_t team, int16_t player, uint32_t flags = 0)
    {
        int16_t slot = int16_t(new_datum(&monster_data_globals));
        monster_data *monster = get_monster_data(slot);
        monster->owner_team_index = team;
        monster->owner_player_index = int8_t(player);
        monster->flags = flags;
        monster->object_index = NONE;
        monster->current_local_projectile_group_index = NONE;
        return slot;
    }
    // A group at the middle of the map carried by the unit (NONE for none).
    static int16_t group_of(int16_t type, int16_t monster_index)
    {
        new_local_projectile_group_data request = {};
        request.type = type;
        request.center = {8 * WORLD_ONE, 8 * WORLD_ONE, 0};
        request.central_object_index = NONE;
        request.central_object_identifier = NONE;
        request.bounds_object_index = NONE;
        request.bounds_object_identifier = NONE;
        request.group_opacity = 65535;
        request.color_table_index = NONE;
        int16_t group = new_local_projectile_group(&request);
        if (group != NONE) get_local_projectile_group(group)->monster_index = monster_index;
        // The link has two ends, the group's monster_index and the unit's current group. A second
        // group for the same unit overwrites only the unit's end, so the older group goes on
        // naming the unit.
        if (monster_index != NONE) get_monster_data(monster_index)->current_local_projectile_group_index = group;
        return group;
    }
    static int16_t other_player_on(int16_t team)
    {
        for (int16_t i = 0; i < MAXIMUM_PLAYERS_PER_MAP; ++i) {
            const player_data *player = try_and_get_player_data(i);
            // Skipping the local player makes team 0 yield the teammate; a team with nobody else
            // gives NONE.
            if (player && player->team_index == team && i != local_player_index()) return i;
        }
        return NONE;
    }

    game_data saved_game = {};
    std::optional<test::players_scope> players;
    bool units_started = false;
};

TEST_F(local_projectile_units_test, from_1601_a_units_group_shows_only_to_the_players_its_definition_names)
{
    // SUBJECTS comes last and so equals the number of subjects, 6, which sizes the arrays below.
    // The order here is the column order of the rows.
    enum : int { own, own_ignoring_commands, teammate, ally, enemy, no_unit, SUBJECTS };
    struct row {
        int8_t visibility_type;
        bool shown[SUBJECTS];
    };
    // A group without a unit is shown in every row. The local player's own unit that ignores
    // commands counts as a team unit but not as an owned one: owner_only hides it, owner_team_only
    // shows it.
    const row rows[] = {
        {_visible_to_everyone, {true, true, true, true, true, true}},
        {_visible_to_owner_only, {true, false, false, false, false, true}},
        {_visible_to_owner_team_only, {true, true, true, false, false, true}},
        {_visible_to_owner_allies_only, {true, true, true, true, false, true}},
        {_visible_to_owner_enemies_only, {false, false, false, false, true, true}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(int(r.visibility_type));
        int16_t type = start_with(r.visibility_type);
        ASSERT_NE(type, NONE);
        ASSERT_EQ(local_player_team_index(), 0);
        ASSERT_TRUE(teams_are_allied(0, 2));
        const int16_t me = local_player_index();
        const int16_t units[SUBJECTS] = {unit(0, me), unit(0, me, _monster_ignores_user_commands_flag),
            unit(0, other_player_on(0)), unit(2, other_player_on(2)), unit(1, other_player_on(1)), int16_t(NONE)};
        int16_t groups[SUBJECTS];
        for (int i = 0; i < SUBJECTS; ++i) groups[i] = group_of(type, units[i]);
        // The same groups go through both versions, the older first. A group shown in the first
        // pass must therefore be hidden by the second update, which shows that visibility is
        // worked out again each frame.
        for (int32_t version : {int32_t(GAMEPLAY_VERSION_160), GAMEPLAY_VERSION_160 + 1}) {
            SCOPED_TRACE(version);
            current_gameplay_version = version;
            update_local_projectiles(1);
            for (int i = 0; i < SUBJECTS; ++i) {
                const local_projectile_group_data *group = get_local_projectile_group(groups[i]);
                ASSERT_NE(group, nullptr);
                bool expected = version == GAMEPLAY_VERSION_160 || r.shown[i];
                EXPECT_EQ(bool(group->visible), expected) << "subject " << i;
                // Hidden or not, the group runs: what it shows is presentation only.
                EXPECT_EQ(group->current_number, 1) << "subject " << i;
            }
        }
    }
}

TEST_F(local_projectile_units_test, a_group_turned_off_leaves_the_unit_that_carries_it)
{
    int16_t type = start_with(_visible_to_everyone);
    ASSERT_NE(type, NONE);
    int16_t carrier = unit(0, local_player_index());
    int16_t group = group_of(type, carrier);
    ASSERT_NE(group, NONE);
    // Turning off cuts both ends of the link at once but only starts the ending; the group can
    // still be looked up afterwards.
    turn_local_projectile_group_off(group);
    EXPECT_EQ(get_monster_data(carrier)->current_local_projectile_group_index, NONE);
    EXPECT_EQ(get_local_projectile_group(group)->monster_index, NONE);
    EXPECT_EQ(get_local_projectile_group(group)->state, _state_ending);

    // A unit that has moved on to another group keeps it when the old one is turned off.
    int16_t old_group = group_of(type, carrier);
    // From here the carrier names new_group while old_group still names the carrier, so turning
    // the old one off must compare indexes before it clears the unit's end.
    int16_t new_group = group_of(type, carrier);
    get_local_projectile_group(old_group)->monster_index = carrier;
    turn_local_projectile_group_off(old_group);
    EXPECT_EQ(get_monster_data(carrier)->current_local_projectile_group_index, new_group);
    EXPECT_EQ(get_local_projectile_group(old_group)->monster_index, NONE);
    EXPECT_EQ(get_local_projectile_group(new_group)->monster_index, carrier);
}

} // namespace
} // namespace vesk
