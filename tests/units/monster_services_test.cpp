// monster_services_test.cpp: what the unit module tells the rest of the program: effect modifiers and attack
// records with and without an artifact in hand, names and spellings, the centre of a group, the terrain refresh
// around a changed cell, heights after an entrance, magical invisibility and the smooth velocity.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/demo_projectiles.h"
#include "content/object_writer.h"
#include "content/projectile_writer.h"
#include "content/string_list_writer.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "support/log_capture.h"
#include "support/monster_definition_slots.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "units/artifact_definitions.h"
#include "units/monster_collision.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/fire.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"

namespace vesk {
namespace {

// The first two tags name string lists loaded into the same map by the names test, and the other
// two do the same for the spelling test. Within each pair the tags must differ, because each list
// is looked up again by its tag through string_list_tag_to_string_index.
constexpr tag NAMES_TAG = make_tag("nam0");
constexpr tag OTHER_NAMES_TAG = make_tag("nam1");
constexpr tag SPELLING_TAG = make_tag("spl2");
constexpr tag ONE_SPELLING_TAG = make_tag("spl1");

// Fixture for tests that need units in a running map. A test calls start first, then fills
// definition slots, then places units with unit, since a unit refers to a definition and its
// object is put into the started map. TearDown takes this apart in the reverse order and puts the
// global game_ back.
class monster_services : public test::object_fixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything here and torn down after everything here, so
        // the map and object tables outlive the units and players built on them.
        object_fixture::SetUp();
        // The copy is taken before start overwrites option_flags and builds players, so that a
        // test's options and alliances do not leak into the next one.
        saved_game = game_;
        // The flag is static and so outlives the fixture object, which is new for each test:
        // initialize_monsters runs once per process, while the per-map setup in start runs for
        // every map.
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
    }
    void TearDown() override
    {
        players.reset();
        // The guard matters when start fails at start_map: the units' tables for the map were then
        // not set up and there is nothing of theirs to dispose of.
        if (units_started) dispose_monsters_from_old_map();
        game_ = saved_game;
        object_fixture::TearDown();
    }
    // A map of three teams (the local player captains team 0, team 2 is its ally) with the units' tables.
    void start(int32_t version = GAMEPLAY_VERSION_180, content_map map = test::flat_map(1, 1),
        std::vector<content_tag> tags = {})
    {
        // The palette entries go into the map before start_map receives it. Three are added
        // because the players built below belong to teams 0, 1 and 2.
        test::add_team_palette_entries(&map, 3);
        // A failed ASSERT in this helper returns from start, not from the test that called it.
        // units_started then stays false, which TearDown relies on.
        ASSERT_TRUE(start_map(version, map, std::move(tags)));
        initialize_monsters_for_new_map();
        units_started = true;
        // Plain assignment clears every other option bit, so tests begin with alliances allowed
        // and nothing else. Without this flag the alliance between teams 0 and 2 would have no
        // option to rest on.
        game_.option_flags = _game_option_allow_alliances_flag;
        players.emplace();
        players->build({test::joining_player(1, 0), test::joining_player(2, 1), test::joining_player(3, 2)}, 0);
        // The alliance is set from both sides, so a test gets the same answer whichever of the two
        // teams it starts from.
        ally_with_team(0, 2, true);
        ally_with_team(2, 0, true);
    }
    // An object definition whose modifiers are all the value, for units of a kind to stand on.
    int16_t object_type_with_modifiers(short_fixed value, uint16_t flags = 0)
    {
        object_definition definition = plain_definition(flags);
        // Every modifier gets the same value, so a test can read any one entry and tell from it
        // which object definition the table came from.
        for (short_fixed &modifier : definition.effect_modifiers) modifier = value;
        return add_definition(definition);
    }
    // A unit of the kind in definition slot type, with an object of the given object type at the point.
    int16_t unit(int16_t type, world_point3d p, int16_t object_type = NONE, int8_t team = 0)
    {
        int16_t slot = int16_t(new_datum(&monster_data_globals));
        monster_data *monster = get_monster_data(slot);
        // Both kinds start out equal. A test of a unit that has turned into another kind
        // overwrites orig_type after this helper returns.
        monster->type = monster->orig_type = type;
        monster->owner_team_index = team;
        // The owning player is the local one whatever the team argument says, so a unit of team 1
        // or 2 differs from the others by its team index alone.
        monster->owner_player_index = int8_t(local_player_index());
        // These indexes are set to NONE explicitly because 0 is a valid index: a zeroed field
        // would mean the first artifact, object or projectile group.
        monster->artifact_index = NONE;
        monster->carrying_object_index = NONE;
        monster->current_local_projectile_group_index = NONE;
        new_object_data data = at(p.x, p.y, p.z, object_type);
        // Unit and object refer to each other: the object carries the unit's slot as its owner
        // index, and the unit receives the object's index. That is why the slot is allocated
        // before the object is made.
        data.owner = _object_is_monster;
        data.owner_index = slot;
        monster->object_index = new_object(&data);
        return slot;
    }
    static monster_data *monster(int16_t slot) { return get_monster_data(slot); }
    static object_data *object_of(int16_t slot) { return get_object_data(get_monster_data(slot)->object_index); }
    static int16_t new_artifact(const artifact_definition &definition)
    {
        static int serial = 0;
        // The counter is static and runs on across tests, so successive artifacts get different
        // tags. It wraps after 64, when the first tag comes round again.
        return new_definition(&artifact_definitions, make_tag("ar00") + tag(serial++ % 64), &definition);
    }
    static artifact_definition artifact(uint32_t flags, short_fixed bonus)
    {
        // Starting from the default definition keeps the fields a test does not care about valid.
        // The restriction is then cleared to NONE in both its tag and its type, so an artifact
        // restricts nothing until a test fills them in.
        artifact_definition definition = *get_default_artifact_definition();
        definition.flags = flags;
        definition.monster_restriction_tag = tag(NONE);
        definition.monster_restriction_type = NONE;
        for (short_fixed &modifier : definition.bonus_effect_modifiers) modifier = bonus;
        return definition;
    }

    game_data saved_game = {};
    // Optional because the players can be built only once a map has started, and because TearDown
    // must end their scope before it restores game_.
    std::optional<test::players_scope> players;
    bool units_started = false;
};

// ---- effect modifiers

TEST_F(monster_services, effect_modifiers_come_from_the_artifact_in_hand_unless_the_unit_prefers_its_override)
{
    start();
    // Three distinct values mark the three possible sources: 100 for the unit's own object, 200
    // for the object of its kind and 300 for the artifact's bonus. The number that comes back
    // therefore names the table that was chosen.
    int16_t own_object = object_type_with_modifiers(100), kind_object = object_type_with_modifiers(200);
    monster_definition *kind = test::monster_definition_slot(0);
    kind->object_type = kind_object;
    kind->collection_tag = make_tag("col0");
    monster_definition *other = test::monster_definition_slot(1);
    other->collection_tag = make_tag("col1");
    monster_definition *same_look = test::monster_definition_slot(2);
    // Kinds 0 and 2 share a collection and kind 1 has another. This lets the rows separate a
    // restriction by kind from a restriction by collection.
    same_look->collection_tag = make_tag("col0");
    const tag kind_tag = get_definition_subgroup(&monster_definitions, 0);
    const tag other_tag = get_definition_subgroup(&monster_definitions, 1);
    int16_t subject = unit(0, {4000, 4000, 0}, own_object);

    constexpr uint32_t OVERRIDES = _artifact_overrides_owner_monster_flag;
    constexpr uint32_t RESTRICTED = OVERRIDES | _artifact_restrict_overrides_flag;
    constexpr short_fixed BONUS = 300, OWN = 100, KIND = 200;
    // One case: the artifact held and its restriction, the gameplay version, the three switches
    // passed to get_monster_effect_modifiers and the value that marks the expected source.
    struct row {
        const char *what;
        bool holds;
        uint32_t flags;
        tag restriction; // NONE: none
        int16_t restriction_type;
        int32_t version;
        bool use_artifact, prefer, default_to_object;
        short_fixed expected;
    };
    // With an override preferred, the artifact's bonus is passed over if its restriction fits the
    // unit. Take the last row: the tag names kind 1, but the type is 2, whose collection col0 is
    // also that of kind 0, so the restriction fits and the result is 200. With type 1 the
    // collections differ and the result is 300. A restriction flag with no tag restricts nothing,
    // so the override applies.
    const row rows[] = {
        {"no artifact: the kind's object", false, 0, tag(NONE), NONE, 1805, true, false, false, KIND},
        {"no artifact: the unit's own object", false, 0, tag(NONE), NONE, 1805, true, false, true, OWN},
        {"an artifact's bonus", true, 0, tag(NONE), NONE, 1805, true, false, false, BONUS},
        {"an artifact, not asked for", true, 0, tag(NONE), NONE, 1805, false, false, false, KIND},
        {"leaves the modifiers alone at 1601", true, _artifact_does_not_override_monster_effect_modifiers_flag,
            tag(NONE), NONE, 1601, true, false, false, KIND},
        {"that flag is not read at 1600", true, _artifact_does_not_override_monster_effect_modifiers_flag, tag(NONE),
            NONE, 1600, true, false, false, BONUS},
        {"an override preferred", true, OVERRIDES, tag(NONE), NONE, 1805, true, true, true, OWN},
        {"an override not preferred", true, OVERRIDES, tag(NONE), NONE, 1805, true, false, true, BONUS},
        {"preferred without overriding", true, 0, tag(NONE), NONE, 1805, true, true, true, BONUS},
        {"restricted without a tag", true, RESTRICTED, tag(NONE), NONE, 1805, true, true, false, KIND},
        {"restricted to the unit's first kind", true, RESTRICTED, kind_tag, 0, 1805, true, true, false, KIND},
        {"restricted to another kind", true, RESTRICTED, other_tag, 1, 1805, true, true, false, BONUS},
        {"by collection, another look", true, RESTRICTED | _artifact_restricted_by_collection_flag, other_tag, 1, 1805,
            true, true, false, BONUS},
        {"by collection, the same look", true, RESTRICTED | _artifact_restricted_by_collection_flag, other_tag, 2, 1805,
            true, true, false, KIND},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The version is a global read during the call, so it has to be set before the modifiers
        // are asked for. The rows at 1601 and 1600 use the same artifact and differ by this alone:
        // 200 against 300.
        current_gameplay_version = r.version;
        artifact_definition held = artifact(r.flags, BONUS);
        held.monster_restriction_tag = r.restriction;
        held.monster_restriction_type = r.restriction_type;
        monster(subject)->artifact_index = r.holds ? new_artifact(held) : int16_t(NONE);
        const short_fixed *modifiers = get_monster_effect_modifiers(subject, r.use_artifact, r.prefer,
            r.default_to_object);
        // A null table must stop the test here, because the next line indexes into it.
        ASSERT_NE(modifiers, nullptr);
        EXPECT_EQ(modifiers[_effect_modifier_magical_damage], r.expected);
    }
    // No unit gives no table, even with the artifact asked for, so callers that may hold NONE have
    // to check for null.
    EXPECT_EQ(get_monster_effect_modifiers(NONE, true, false, false), nullptr);
}

TEST_F(monster_services, a_fire_sends_away_units_that_magic_harms_and_leaves_those_it_cannot)
{
    start();
    // The returned definition is not needed here; the call is made so that the units of kind 0
    // below have a definition to refer to.
    test::monster_definition_slot(0);
    // The call below names cell (11, 11), and the first two units stand in its diagonal neighbour
    // (10, 10). Being equally near, they differ only in their modifiers, 256 against 0. The third
    // has 256 as well but stands in cell (20, 20), so distance alone keeps its flag clear.
    int16_t harmed = unit(0, {10 * WORLD_ONE + 100, 10 * WORLD_ONE + 100, 0}, object_type_with_modifiers(256));
    int16_t immune = unit(0, {10 * WORLD_ONE + 300, 10 * WORLD_ONE + 300, 0}, object_type_with_modifiers(0));
    int16_t far_away = unit(0, {20 * WORLD_ONE, 20 * WORLD_ONE, 0}, object_type_with_modifiers(256));
    tell_nearby_monsters_to_recalculate_paths(11, 11, true);
    EXPECT_TRUE(monster(harmed)->flags & _monster_needs_new_path_flag);
    EXPECT_FALSE(monster(immune)->flags & _monster_needs_new_path_flag);
    EXPECT_FALSE(monster(far_away)->flags & _monster_needs_new_path_flag);
}

// ---- attack records

TEST_F(monster_services, the_artifact_attack_is_the_artifacts_override_and_other_indexes_stay_inside_the_attacks)
{
    start();
    monster_definition *kind = test::monster_definition_slot(0);
    kind->number_of_attacks = 2;
    // Each record's minimum range is its own index, so the range read back tells which record was
    // returned. Records past number_of_attacks are filled too, because the older version can reach
    // them.
    for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER; ++i) kind->attacks[i].minimum_range = int16_t(i);
    int16_t subject = unit(0, {4000, 4000, 0});
    auto range_of = [&](int16_t attack_index) {
        return get_monster_attack_definition(subject, attack_index)->minimum_range;
    };
    struct row {
        int32_t version;
        int16_t attack_index;
        short_world_distance expected;
    };
    // From 1601 an index is held to the attacks the kind has: with two attacks, 7 becomes 1. At
    // 1600 it is held to the size of the array instead, so 7 becomes 3, and 2 is returned as it
    // stands although the kind has two attacks. Negative indexes become 0 in both. Asking for the
    // artifact attack with no artifact in hand also falls back to record 0.
    const row rows[] = {{1805, 1, 1}, {1601, 7, 1}, {1601, -3, 0}, {1600, 7, 3}, {1600, 2, 2}, {1600, -1, 0},
        {1805, ARTIFACT_ATTACK_INDEX, 0}};
    for (const row &r : rows) {
        current_gameplay_version = r.version;
        EXPECT_EQ(range_of(r.attack_index), r.expected) << r.version << " " << r.attack_index;
    }

    test::log_capture log;
    // This artifact has the override flag, so its own record answers the artifact index, while
    // index 1 still reaches the kind's own attack.
    artifact_definition held = artifact(_artifact_overrides_owner_attack_flag, 256);
    held.override_attack.minimum_range = 77;
    monster(subject)->artifact_index = new_artifact(held);
    EXPECT_EQ(range_of(ARTIFACT_ATTACK_INDEX), 77);
    EXPECT_EQ(range_of(1), 1);
    // The check for silence must come before the next case, which logs an assertion on purpose
    // into the same capture.
    EXPECT_FALSE(log.contains("assert")) << log.text();
    // Without the flag the override record is still returned, but the broken precondition is
    // logged. The range changes from 77 to 78 so that a record left over from the first artifact
    // would be noticed.
    held.flags = 0;
    held.override_attack.minimum_range = 78;
    monster(subject)->artifact_index = new_artifact(held);
    EXPECT_EQ(range_of(ARTIFACT_ATTACK_INDEX), 78);
    EXPECT_TRUE(log.contains("artifact_definition->flags&_artifact_overrides_owner_attack_flag")) << log.text();
}

// ---- names and spellings

TEST_F(monster_services, a_unit_is_named_by_its_player_or_else_by_its_kinds_names_list)
{
    start(GAMEPLAY_VERSION_180, test::flat_map(1, 1),
        {make_string_list_tag(NAMES_TAG, "names", {"Ardo", "Bren", "Cael"}),
            make_string_list_tag(OTHER_NAMES_TAG, "other names", {"Zed"})});
    // The lists can be looked up only after start, which loads them with the map. A lookup that
    // gave NONE would turn the rows about lists into rows about kinds without one, hence the two
    // assertions.
    int16_t names = string_list_tag_to_string_index(NAMES_TAG);
    int16_t other_names = string_list_tag_to_string_index(OTHER_NAMES_TAG);
    ASSERT_NE(names, NONE);
    ASSERT_NE(other_names, NONE);
    // Kinds 0, 1 and 3 share collection col0 and kind 2 has col1. Kind 0 has the long list, kind 1
    // none, and kinds 2 and 3 the list with one name.
    monster_definition *named = test::monster_definition_slot(0);
    named->names_string_list_index = names;
    named->collection_tag = make_tag("col0");
    monster_definition *unnamed = test::monster_definition_slot(1);
    unnamed->names_string_list_index = NONE;
    unnamed->collection_tag = make_tag("col0");
    monster_definition *other_look = test::monster_definition_slot(2);
    other_look->names_string_list_index = other_names;
    other_look->collection_tag = make_tag("col1");
    monster_definition *same_look = test::monster_definition_slot(3);
    same_look->names_string_list_index = other_names;
    same_look->collection_tag = make_tag("col0");

    struct row {
        const char *what;
        int16_t type, orig_type;
        const char *own_name;
        int8_t name_index;
        std::string expected;
    };
    // The last two rows show how a changed unit picks its list. Kind 2 has another collection than
    // the original kind 0, so the list of kind 0 is used and index 2 gives Cael. Kind 3 shares the
    // collection, so its own list is used and index 0 gives Zed. Indexes outside the list, such as
    // 9 and -2, give an empty name.
    const row rows[] = {
        {"from the list", 0, 0, "", 1, "Bren"},
        {"its player's name first", 0, 0, "Hold", 1, "Hold"},
        {"an index past the list", 0, 0, "", 9, ""},
        {"a negative index", 0, 0, "", -2, ""},
        {"no list: its own name", 1, 1, "Solo", 0, "Solo"},
        {"no list and no name", 1, 1, "", 0, ""},
        {"turned into another look: the first kind's list", 2, 0, "", 2, "Cael"},
        {"turned into the same look: the current kind's list", 3, 0, "", 0, "Zed"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t subject = unit(r.type, {4000, 4000, 0});
        // unit made both kinds equal, so the original kind has to be replaced afterwards.
        monster(subject)->orig_type = r.orig_type;
        monster(subject)->original_name_string_index = r.name_index;
        strlcpy(monster(subject)->name, r.own_name, sizeof(monster(subject)->name));
        // The expected value is a std::string, so the comparison is by characters and not by
        // address.
        EXPECT_EQ(get_monster_name(subject), r.expected);
    }
}

TEST_F(monster_services, a_kind_is_spelt_in_the_plural_unless_one_or_its_list_has_one_word)
{
    start(GAMEPLAY_VERSION_180, test::flat_map(1, 1),
        {make_string_list_tag(SPELLING_TAG, "spelling", {"archer", "archers", "no arrows"}),
            make_string_list_tag(ONE_SPELLING_TAG, "one spelling", {"sheep"})});
    test::monster_definition_slot(0)->spelling_string_list_index = string_list_tag_to_string_index(SPELLING_TAG);
    test::monster_definition_slot(1)->spelling_string_list_index = string_list_tag_to_string_index(ONE_SPELLING_TAG);
    test::monster_definition_slot(2)->spelling_string_list_index = NONE;
    struct row {
        int16_t type, count;
        std::string expected;
    };
    // Only a count of exactly 1 takes the first word; 0 and -1 take the second, like 2. A list of
    // one word serves every count, so five are still sheep. A kind without a list, or the index 9
    // that this test gives no spelling, yields an empty string.
    const row rows[] = {{0, 1, "archer"}, {0, 2, "archers"}, {0, 0, "archers"}, {0, -1, "archers"}, {1, 1, "sheep"},
        {1, 5, "sheep"}, {2, 3, ""}, {9, 1, ""}};
    for (const row &r : rows) EXPECT_EQ(get_monster_spelling(r.type, r.count), r.expected) << r.type << " " << r.count;
}

// ---- centres

TEST_F(monster_services, the_centre_of_units_is_their_average_and_the_radius_the_largest_half_extent)
{
    start();
    test::monster_definition_slot(0);
    // Starting from (5, 5) shows that the function writes the centre even for an empty group,
    // where it gives (-1, -1) and accepts a null list.
    world_point2d center = {5, 5};
    EXPECT_EQ(get_centerpoint_of_monster_indexes(0, nullptr, &center), 0);
    EXPECT_EQ(center.x, -1);
    EXPECT_EQ(center.y, -1);

    // The radius is measured along one axis at a time and is not a straight-line distance. The
    // third unit lies 2000 from the centre in x and 133 in y, which would be about 2004 in a
    // straight line, yet 2000 is expected.
    int16_t units[] = {unit(0, {1000, 2000, 0}), unit(0, {1001, 2600, 0}), unit(0, {4000, 2100, 0})};
    EXPECT_EQ(get_centerpoint_of_monster_indexes(1, units, &center), 0);
    EXPECT_EQ(center.x, 1000);
    EXPECT_EQ(center.y, 2000);
    // x: 6001 / 3 = 2000 (truncated), y: 6700 / 3 = 2233; the farthest is 4000 - 2000 along x.
    EXPECT_EQ(get_centerpoint_of_monster_indexes(3, units, &center), 2000);
    EXPECT_EQ(center.x, 2000);
    EXPECT_EQ(center.y, 2233);
    // Along y alone: 2600 - 2300 against 2300 - 2000, both 300.
    int16_t column[] = {unit(0, {500, 2000, 0}), unit(0, {500, 2600, 0})};
    EXPECT_EQ(get_centerpoint_of_monster_indexes(2, column, &center), 300);
}

// ---- the terrain refresh

TEST_F(monster_services, a_changed_cell_refreshes_the_units_in_the_three_by_three_cells_around_it)
{
    start();
    test::monster_definition_slot(0);
    auto cell_point = [](int32_t x, int32_t y) { return world_point3d{x * WORLD_ONE + 256, y * WORLD_ONE + 256, 0}; };
    struct placed {
        int32_t x, y;
        bool refreshed;
    };
    // Seen from cell (10, 10), the first four lie within one cell in both directions, corners
    // included. (12, 10) and (10, 8) are two cells off along one axis, which pins the edge of the
    // block. The unit at (0, 0) is used again at the end, as units[6].
    const placed cells[] = {{10, 10, true}, {11, 10, true}, {9, 9, true}, {11, 11, true}, {12, 10, false},
        {10, 8, false}, {0, 0, false}};
    std::vector<int16_t> units;
    for (const placed &c : cells) {
        int16_t slot = unit(0, cell_point(c.x, c.y));
        // Marsh is made the terrain these units cannot enter, and the cell flags start at 0. A
        // unit that was not refreshed is then recognised by its 0.
        monster(slot)->terrain_impassability_flags = 1u << _terrain_marsh;
        monster(slot)->cell_impassability_flags = 0;
        units.push_back(slot);
    }
    // Cell (10, 10) becomes marsh: it is its own cell to one unit and a neighbour's to others.
    mesh_cell *cell = get_mesh_cell(10, 10);
    // The low byte holds two terrain values of four bits, one for each triangle, and both become
    // marsh. The mask keeps the high byte, which carries other flags of the cell.
    cell->flags = uint16_t((cell->flags & ~0xFF) | (_terrain_marsh << 4) | _terrain_marsh);
    // Clearing the record here makes the count at the end cover exactly the two updates of this
    // test.
    reset_recorded_impassability_cells();
    update_monster_impassability_for_cell(10, 10);
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cells[i].x << ", " << cells[i].y);
        const monster_data *m = monster(units[i]);
        world_point2d p = {object_of(units[i])->location.position.x, object_of(units[i])->location.position.y};
        // The expected flags are rebuilt from the unit's own position, since the same marsh cell
        // lies on a different side of each unit. The fixed values 3 and 32 after the loop keep
        // this from merely comparing the function with itself.
        byte expected = cells[i].refreshed ? build_cell_impassability_flags(m->terrain_impassability_flags, &p) : 0;
        EXPECT_EQ(m->cell_impassability_flags, expected);
        EXPECT_EQ(bool(m->flags & _monster_needs_new_path_flag), cells[i].refreshed);
    }
    EXPECT_EQ(monster(units[0])->cell_impassability_flags, 3);  // both triangles of its own cell
    EXPECT_EQ(monster(units[1])->cell_impassability_flags, 32); // the triangle across its edge towards lower x

    // At the corner of the mesh the block is cut to the cells inside it.
    test::log_capture log;
    // Setting the whole low byte changes both triangles' terrain. The unit in this cell had no
    // new-path flag after the first update, as the loop has checked, so finding it set below is
    // the work of the second call.
    get_mesh_cell(0, 0)->flags |= 0xFF;
    update_monster_impassability_for_cell(0, 0);
    EXPECT_TRUE(monster(units[6])->flags & _monster_needs_new_path_flag);
    EXPECT_FALSE(log.contains("assert")) << log.text();
    int32_t recorded[4];
    // The buffer has room for four, so a cell recorded twice or a neighbour recorded by mistake
    // would raise the count above 2. An entry packs both coordinates, one of them in the upper 16
    // bits.
    ASSERT_EQ(get_recorded_impassability_cells(recorded, 4), 2);
    EXPECT_EQ(recorded[0], (10 << 16) | 10);
}

// ---- heights and entrances

TEST_F(monster_services, an_entrance_ends_with_the_unit_shown_and_from_1710_set_on_the_ground_again)
{
    // The ground lies at 100 everywhere, and the loops lay a pond with its surface at 300 over the
    // entries from 10 to 12 in both directions. Both media arrays are first filled with zeros to
    // the size of the height array, because they are indexed by row in the same way.
    content_map map = test::flat_map(1, 1, 100);
    size_t width = size_t(content_map_width(map));
    map.media_heights.assign(map.heights.size(), 0);
    map.media_triangles.assign(map.heights.size(), 0);
    for (size_t y = 10; y <= 12; ++y) {
        for (size_t x = 10; x <= 12; ++x) {
            map.media_heights[y * width + x] = 300;
            map.media_triangles[y * width + x] = _content_first_triangle_media | _content_second_triangle_media;
        }
    }
    start(GAMEPLAY_VERSION_180, map);
    test::monster_definition_slot(0);
    int16_t hovering = object_type_with_modifiers(256, _maintains_constant_height_above_ground_flag);
    // The starting height of 900 matches neither the ground at 100 nor the pond at 300, so a
    // height that was not recomputed stands out.
    const world_point3d pond = {10 * WORLD_ONE + 200, 10 * WORLD_ONE + 300, 900};
    struct row {
        const char *what;
        int32_t version;
        bool floats;
        int16_t object_type;
        world_distance z;
    };
    // At 1709 the unit keeps its 900. From 1710 a walking unit goes to the ground at 100 and a
    // floating one to the surface at 300. An object that keeps a constant height adds the unit's
    // height_over_mesh to the surface, 300 + 40 = 340, without the floating flag.
    const row rows[] = {
        {"before 1710 the height stays", 1709, true, NONE, 900},
        {"walking under the pond", 1710, false, NONE, 100},
        {"floating on it", 1710, true, NONE, 300},
        {"40 over its surface", 1805, false, hovering, 340},
    };
    constexpr uint32_t absent = _monster_is_teleporting_in_flag | _monster_has_left_the_mesh_flag;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        current_gameplay_version = r.version;
        int16_t subject = unit(0, pond, r.object_type);
        // The standing-ground flag is set beside the two absence flags, and the solid flag beside
        // invisibility below, to show that the entrance clears its own bits and leaves the others.
        monster(subject)->flags = absent | _monster_standing_ground_flag;
        monster(subject)->height_over_mesh = 40;
        object_of(subject)->flags |= _object_is_invisible_flag | _object_is_solid_flag;
        if (r.floats) object_of(subject)->flags |= _object_floats_on_media_flag;
        finish_monster_entrance(subject);
        EXPECT_EQ(monster(subject)->flags, _monster_standing_ground_flag);
        EXPECT_FALSE(object_of(subject)->flags & _object_is_invisible_flag);
        EXPECT_TRUE(object_of(subject)->flags & _object_is_solid_flag);
        EXPECT_EQ(object_of(subject)->location.position.z, r.z);
        EXPECT_EQ(object_of(subject)->location.position.x, pond.x);
    }
}

TEST_F(monster_services, a_projectile_that_shows_its_owner_ends_the_owners_entrance)
{
    constexpr tag SHOWS = make_tag("shw0");
    projectile_definition shows = *get_default_projectile_definition();
    shows.object_tag = DEMO_FLOATING_OBJECT_TAG;
    // Detonating immediately lets the whole life of the projectile pass inside new_projectile, so
    // the effect on the owner can be checked straight after the call without running the game.
    shows.flags = _projectile_definition_detonates_immediately_flag | _projectile_makes_owner_monster_visible_flag;
    std::vector<content_tag> tags = demo_object_definition_tags();
    // The projectile refers to an object by tag, so the object definitions have to be loaded with
    // it. Of the demo projectile tags, just those of the object group are taken.
    for (content_tag &content : demo_projectile_tags()) {
        if (content.group_tag == OBJECT_GROUP_TAG) tags.push_back(content);
    }
    tags.push_back(make_projectile_tag(SHOWS, "shows its owner", shows));
    start(GAMEPLAY_VERSION_180, test::flat_map(1, 1), tags);
    test::monster_definition_slot(0);
    int16_t subject = unit(0, {4000, 4000, 0});
    monster(subject)->flags = _monster_is_teleporting_in_flag | _monster_has_left_the_mesh_flag;
    object_of(subject)->flags |= _object_is_invisible_flag;

    test::log_capture log;
    new_projectile_data data = {};
    // The tag can be turned into an index only after start has loaded the definitions. The log is
    // captured beforehand so that a failed lookup prints its reason.
    data.type = try_definition_tag_to_index(&projectile_definitions, SHOWS, true, false);
    ASSERT_NE(data.type, NONE) << log.text();
    data.location.position = {4000, 4000, 0};
    data.damage_scale = SHORT_FIXED_ONE;
    data.owner_monster_index = subject;
    // The data was zeroed, and 0 would name a real projectile, object or unit, so the references
    // that do not apply are set to NONE.
    data.owner_projectile_index = NONE;
    data.owner_object_index = NONE;
    data.target_monster_index = NONE;
    EXPECT_EQ(new_projectile(&data), NONE); // it detonates at once
    EXPECT_EQ(monster(subject)->flags, 0u);
    EXPECT_FALSE(object_of(subject)->flags & _object_is_invisible_flag);
}

// ---- allies walking past each other

TEST_F(monster_services, allies_keep_their_pathfinding_radii_unless_one_aims_at_a_place_or_an_attack_is_in_the_way)
{
    start();
    test::monster_definition_slot(0);
    constexpr uint32_t AT_PLACE = _monster_has_valid_target_flag | _monster_has_valid_target_location_flag;
    constexpr uint32_t AT_UNIT = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
    // The slots of the units are not known while the table is written, so a row names its target
    // by one of these negative values, which cannot be a slot. The loop replaces them once the
    // units exist.
    enum : int16_t { B = -2, C = -3 }; // the target named by the row: the obstruction or a third unit
    struct row {
        const char *what;
        uint32_t options;
        int8_t b_team;
        uint32_t a_flags, b_flags, b_extra_flags;
        int8_t a_action, b_action;
        int16_t a_target;
        bool expected;
    };
    // Being allies is not enough for a true result. A unit or ally going to a place makes it
    // false. An attack on a third unit leaves it true, while one on the ally itself does not. When
    // the ally is aiming, the result depends on whether the other unit has a target: true with
    // one, false without.
    const row rows[] = {
        {"two allies", 0, 2, 0, 0, 0, _monster_action_idle, _monster_action_moving, NONE, true},
        {"the first game's rules", _game_option_uses_krv_flag, 0, 0, 0, 0, _monster_action_idle, _monster_action_idle,
            NONE, false},
        {"enemies", 0, 1, 0, 0, 0, _monster_action_idle, _monster_action_idle, NONE, false},
        {"a berserk ally", 0, 0, 0, 0, _monster_is_berserk_extra_flag, _monster_action_idle, _monster_action_idle, NONE,
            false},
        {"the unit goes to a place", 0, 0, AT_PLACE, 0, 0, _monster_action_moving, _monster_action_idle, NONE, false},
        {"the ally goes to a place", 0, 0, 0, AT_PLACE, 0, _monster_action_idle, _monster_action_moving, NONE, false},
        {"attacking a third unit", 0, 0, AT_UNIT, 0, 0, _monster_action_attacking, _monster_action_idle, C, true},
        {"attacking the ally itself", 0, 0, AT_UNIT, 0, 0, _monster_action_attacking, _monster_action_idle, B, false},
        {"holding without a target", 0, 0, 0, 0, 0, _monster_action_holding_for_attack, _monster_action_idle, NONE,
            false},
        {"the ally aims, the unit has a target", 0, 0, AT_UNIT, 0, 0, _monster_action_moving,
            _monster_action_aiming_attack, C, true},
        {"the ally aims, the unit has none", 0, 0, 0, 0, 0, _monster_action_moving, _monster_action_aiming_attack, NONE,
            false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The options are assigned afresh for each row, so the alliance flag has to be repeated;
        // the row's own option then cannot stay on for the next.
        game_.option_flags = _game_option_allow_alliances_flag | r.options;
        int16_t a = unit(0, {4000, 4000, 0}), b = unit(0, {4100, 4000, 0}, NONE, r.b_team);
        int16_t c = unit(1, {6000, 4000, 0});
        monster(a)->flags = r.a_flags;
        monster(a)->action = r.a_action;
        monster(a)->target_monster_index = r.a_target == B ? b : r.a_target == C ? c : int16_t(NONE);
        monster(b)->flags = r.b_flags;
        monster(b)->extra_flags = r.b_extra_flags;
        monster(b)->action = r.b_action;
        // The order of the arguments matters: the first is the unit that moves, the second the one
        // in its way, and the rows treat the two differently.
        EXPECT_EQ(use_monster_pathfinding_radius(a, b), r.expected);
    }
}

// ---- magical invisibility

TEST_F(monster_services, a_magically_invisible_unit_shimmers_for_its_own_team_and_is_not_drawn_for_others)
{
    start();
    test::monster_definition_slot(0);
    // Invisibility sets these three flags together: such a unit neither picks targets by itself
    // nor is picked, besides being unseen.
    constexpr uint32_t extra = _monster_is_invisible_extra_flag | _monster_does_not_autotarget_extra_flag
        | _monster_cannot_be_autotargeted_extra_flag;
    struct row {
        const char *what;
        int8_t team;
        uint32_t drawn_as;
        bool seen;
    };
    // An alliance does not help here: team 2 is allied with the local team and still gets the same
    // result as the enemy.
    const row rows[] = {
        {"own team", 0, _object_is_rendered_transparently_flag, true},
        {"an ally", 2, _object_is_not_rendered_flag, false},
        {"an enemy", 1, _object_is_not_rendered_flag, false},
    };
    // The cell counts as visible both near and far, so an object that is not seen can owe that to
    // its invisibility alone.
    constexpr uint32_t seen_cell = _far_visibility_flag | _close_visibility_flag;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t subject = unit(0, {4000, 4000, 0}, NONE, r.team);
        // The berserk flag is set beforehand to show that switching invisibility on and off leaves
        // the other extra flags as they were.
        monster(subject)->extra_flags = _monster_is_berserk_extra_flag;
        object_of(subject)->flags |= _object_respects_monster_visibility_flag;
        set_monster_magical_invisibility(subject, true);
        EXPECT_EQ(monster(subject)->extra_flags, extra | _monster_is_berserk_extra_flag);
        uint32_t drawing = object_of(subject)->flags
            & (_object_has_no_shadow_flag | _object_is_rendered_transparently_flag | _object_is_not_rendered_flag);
        EXPECT_EQ(drawing, _object_has_no_shadow_flag | r.drawn_as);
        // The variable starts as true so that the call has to clear it. For its own team the unit
        // is seen but not fully, which is a separate answer from the return value. After
        // invisibility ends, the same variable enters as false and has to be set again.
        bool fully = true;
        EXPECT_EQ(get_local_object_visibility_lowlevel(object_of(subject), seen_cell, &fully), r.seen);
        EXPECT_FALSE(fully);

        set_monster_magical_invisibility(subject, false);
        EXPECT_EQ(monster(subject)->extra_flags, _monster_is_berserk_extra_flag);
        EXPECT_TRUE(object_of(subject)->flags & _object_respects_monster_visibility_flag);
        EXPECT_TRUE(get_local_object_visibility_lowlevel(object_of(subject), seen_cell, &fully));
        EXPECT_TRUE(fully);
    }
}

// ---- smooth velocity

TEST_F(monster_services, a_moving_unit_shows_its_speed_over_the_terrain_along_its_facing)
{
    start();
    monster_definition *kind = test::monster_definition_slot(0);
    // The modifiers scale the base speed of 40: 255 gives the full 40 and 127 gives 20. A
    // truncated 40 * 127 / 256 would be 19, so the exact result matters here.
    kind->movement_modifiers[_terrain_grass] = 127;
    kind->movement_modifiers[_terrain_marsh] = 255;
    struct row {
        const char *what;
        int8_t action;
        int32_t terrain;
        angle yaw;
        world_vector3d expected;
    };
    // Yaw 0 points along positive x, 16384 is a quarter turn to positive y, and 32768 a half turn
    // to negative x. The idle unit has the same base speed and terrain as others, so its zero
    // comes from the action.
    const row rows[] = {
        {"east on grass at half speed", _monster_action_moving, _terrain_grass, 0, {20, 0, 0}},
        {"north in the marsh at full speed", _monster_action_moving, _terrain_marsh, 16384, {0, 40, 0}},
        {"west", _monster_action_moving, _terrain_marsh, 32768, {-40, 0, 0}},
        {"idle", _monster_action_idle, _terrain_marsh, 0, {0, 0, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        mesh_cell *cell = get_mesh_cell(8, 8);
        // Both triangles get the row's terrain, so the result does not depend on which of them the
        // unit stands on. The cell keeps the previous row's terrain until this line.
        cell->flags = uint16_t((cell->flags & ~0xFF) | (r.terrain << 4) | r.terrain);
        int16_t subject = unit(0, {8 * WORLD_ONE + 100, 8 * WORLD_ONE + 100, 0});
        monster(subject)->action = r.action;
        monster(subject)->base_movement_speed = 40;
        object_of(subject)->location.yaw = r.yaw;
        // The nonzero start shows that all three components are written, the zeros included.
        world_vector3d velocity = {9, 9, 9};
        find_monster_smooth_velocity(monster(subject)->object_index, &velocity);
        EXPECT_EQ(velocity.i, r.expected.i);
        EXPECT_EQ(velocity.j, r.expected.j);
        EXPECT_EQ(velocity.k, 0);
    }
    world_vector3d velocity = {9, 9, 9};
    // This object belongs to no unit, so there is no movement to report and the velocity is zero
    // instead of staying at 9.
    find_monster_smooth_velocity(make_object(1000, 1000, 0), &velocity);
    EXPECT_EQ(velocity.i, 0);
}

} // namespace
} // namespace vesk
