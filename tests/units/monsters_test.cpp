// monsters_test.cpp: how the local player stands to a unit, and whether it sees an object given its cell's bits.

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/datum_arrays.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "shell/vesk.h"
#include "units/alliances.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/objects.h"

namespace vesk {
namespace {

class monster_evaluation : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_game = game_;
        initialize_monsters();
        initialize_monsters_for_new_map();
    }
    void TearDown() override
    {
        dispose_monsters_from_old_map();
        set_local_player(0, NONE, false);
        game_ = saved_game;
    }
    int16_t unit(int8_t team, int8_t player, uint32_t flags = 0)
    {
        int32_t slot = new_datum(&monster_data_globals);
        monster_data *monster = get_monster_data(slot);
        monster->owner_team_index = team;
        monster->owner_player_index = player;
        monster->flags = flags;
        return int16_t(slot);
    }
    game_data saved_game = {};
};

TEST_F(monster_evaluation, friends_owners_and_control_follow_team_player_captaincy_and_replays)
{
    constexpr uint32_t C = _evaluate_monster_controllable_flag, F = _evaluate_monster_friendly_flag,
                       O = _evaluate_monster_owned_flag;
    struct row {
        const char *what;
        int16_t local_team;
        bool captain;
        int16_t game_type;
        int8_t team, player;
        uint32_t flags;
        uint32_t expected;
    } rows[] = {
        {"own unit", 0, false, _game_type_local, 0, 0, 0, C | F | O},
        {"own unit ignoring commands", 0, false, _game_type_local, 0, 0, _monster_ignores_user_commands_flag, F | O},
        {"a teammate's unit", 0, false, _game_type_local, 0, 1, 0, F},
        {"a teammate's unit under its captain", 0, true, _game_type_local, 0, 1, 0, C | F},
        {"an enemy's unit", 0, false, _game_type_local, 1, 1, 0, 0},
        {"an enemy's unit under a captain", 0, true, _game_type_local, 1, 0, 0, 0},
        {"own unit in a replay", 0, false, _game_type_replay, 0, 0, 0, F | O},
        {"no team sees a unit of no team as its own side", NONE, false, _game_type_networked, NONE, 1, 0, F},
        {"no team against a team", NONE, false, _game_type_networked, 0, 1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        set_local_player(0, r.local_team, r.captain);
        game_.type = r.game_type;
        EXPECT_EQ(evaluate_monster(unit(r.team, r.player, r.flags)), r.expected);
    }
    EXPECT_EQ(evaluate_monster(NONE), 0u);
}

TEST_F(monster_evaluation, the_class_is_read_from_the_unit_definition)
{
    int16_t slot = unit(0, 0);
    get_monster_data(slot)->type = 7;
    get_monster_definition(7)->monster_class = _monster_class_ambient_life;
    EXPECT_EQ(get_monster_definition_class(slot), _monster_class_ambient_life);
    get_monster_data(slot)->type = 8;
    EXPECT_EQ(get_monster_definition_class(slot), 0);
}

TEST(alliances, a_team_is_allied_with_itself_only)
{
    EXPECT_TRUE(teams_are_allied(2, 2));
    EXPECT_FALSE(teams_are_allied(2, 3));
    EXPECT_FALSE(teams_are_allied(NONE, 0));
}

TEST(object_visibility, the_cell_bits_decide_for_objects_that_respect_unit_visibility)
{
    constexpr uint32_t respects = _object_respects_monster_visibility_flag;
    constexpr uint32_t faint = _object_is_rendered_transparently_flag;
    constexpr uint32_t far_bit = _far_visibility_flag, close_bit = _close_visibility_flag;
    struct row {
        const char *what;
        uint32_t object_flags;
        uint32_t cell;
        bool visible, fully;
    } rows[] = {
        {"an ordinary object in an unseen cell", 0, 0, true, true},
        {"unseen cell", respects, 0, false, false},
        {"far only: faintly", respects, far_bit, true, false},
        {"close only: whole", respects, close_bit, true, true},
        {"far and close: whole", respects, far_bit | close_bit, true, true},
        {"drawn faintly anyway in a close cell", respects | faint, far_bit | close_bit, true, false},
        {"drawn faintly anyway with the close bit alone", respects | faint, close_bit, false, false},
        {"invisible", _object_is_invisible_flag, far_bit | close_bit, false, false},
        {"not rendered", _object_is_not_rendered_flag, far_bit | close_bit, false, false},
        {"a flag in an unseen cell", respects | _object_is_flag_flag, 0, true, true},
    };
    int16_t saved_scoring = game_.scoring;
    game_.scoring = _game_scoring_attrition;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        object_data object = {};
        object.flags = r.object_flags;
        bool fully = !r.fully;
        EXPECT_EQ(get_local_object_visibility_lowlevel(&object, r.cell, &fully), r.visible);
        EXPECT_EQ(fully, r.fully);
        EXPECT_EQ(get_local_object_visibility_lowlevel(&object, r.cell, nullptr), r.visible);
    }

    // Scavenger hunts show their flags only where the cell is seen, from gameplay 1511 on.
    object_data flag = {};
    flag.flags = respects | _object_is_flag_flag;
    int32_t saved_version = current_gameplay_version;
    game_.scoring = _game_scoring_scavenger_hunt;
    current_gameplay_version = 1511;
    EXPECT_FALSE(get_local_object_visibility_lowlevel(&flag, 0, nullptr));
    current_gameplay_version = 1510;
    EXPECT_TRUE(get_local_object_visibility_lowlevel(&flag, 0, nullptr));
    current_gameplay_version = saved_version;
    game_.scoring = saved_scoring;
}

} // namespace
} // namespace vesk
