// monsters_test.cpp: the unit table: identifiers and slots, the filters, how the local player stands to a unit,
// the died procedures, what a unit gives what it throws and whether it sees an object given its cell's bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "content/demo_projectiles.h"
#include "foundation/datum_arrays.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "shell/vesk.h"
#include "support/log_capture.h"
#include "support/monster_definition_slots.h"
#include "support/players_fixture.h"
#include "support/projectile_fixture.h"
#include "units/alliances.h"
#include "units/monster_creation.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/objects.h"
#include "world/projectiles.h"

namespace vesk {
namespace {

// The plain lookup the table's own is measured against: each identifier's lowest slot, scanned for in turn.
std::vector<int16_t> scanned_slots(const std::vector<int16_t> &identifiers)
{
    // An identifier that no slot holds adds nothing, so the result can be shorter than the list
    // asked for, just as the table's own lookup drops it. Slots are tried from 0 upward and the
    // scan stops at the first match, which is what makes the lowest slot win when two units share
    // an identifier. A null from the lookup marks a free slot and is passed over.
    std::vector<int16_t> slots;
    for (int16_t identifier : identifiers) {
        for (int16_t slot = 0; slot < monster_data_globals.count; ++slot) {
            const monster_data *monster = try_and_get_monster_data(slot);
            if (monster && monster->identifier == identifier) {
                slots.push_back(slot);
                break;
            }
        }
    }
    return slots;
}

// Gives each test an empty unit table without a map or players. Tests may therefore count on slots
// being handed out from 0 and on the first identifier being 0x8000.
class unit_table : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The one-time set-up runs for the first test of this fixture only, while the new-map call
        // runs for each test and is paired with the disposal in TearDown.
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
        initialize_monsters_for_new_map();
    }
    void TearDown() override { dispose_monsters_from_old_map(); }
    static int16_t unit() { return int16_t(new_datum(&monster_data_globals)); }
    static int16_t identifier_of(int16_t slot) { return get_monster_data(slot)->identifier; }
    static std::vector<int16_t> slots_of(const std::vector<int16_t> &identifiers)
    {
        // One element more than the list needs is allocated and filled with 0x7777. If the lookup
        // writes beyond as many slots as it was given identifiers, that last element changes and
        // the check below reports it.
        std::vector<int16_t> slots(identifiers.size() + 1, int16_t(0x7777));
        int32_t count = monster_identifiers_to_monster_indexes(identifiers.data(), slots.data(),
            int32_t(identifiers.size()));
        EXPECT_EQ(slots[identifiers.size()], 0x7777) << "written past the count";
        // The lookup returns how many units it found, which may be fewer than were asked for.
        // Cutting the vector to that count drops the filler left behind the found slots.
        slots.resize(size_t(count));
        return slots;
    }
};

TEST_F(unit_table, identifiers_name_units_in_the_order_asked_and_missing_ones_are_dropped)
{
    int16_t a = unit(), b = unit();
    // The two units get 0x8000 and 0x8001, so this is 0x8008, an identifier not handed out yet.
    int16_t missing = int16_t(identifier_of(b) + 7);
    EXPECT_EQ(identifier_of(a), int16_t(0x8000));
    EXPECT_EQ(slots_of({identifier_of(a), missing, identifier_of(b)}), (std::vector<int16_t>{a, b}));
    // A repeated identifier is answered once per mention and not merged, so the result can be as
    // long as the list but no longer.
    EXPECT_EQ(slots_of({identifier_of(b), identifier_of(b)}), (std::vector<int16_t>{b, b}));
    // Identifiers in use have their top bit set, running from 0x8000 to 0xFFFF, so 0 names no
    // unit. A list with no match at all gives a count of zero.
    EXPECT_TRUE(slots_of({0, missing}).empty());

    // The slots are given in descending order so that a conversion which followed the table's
    // order instead of the caller's would be caught.
    int16_t slots[2] = {b, a}, identifiers[2] = {};
    monster_indexes_to_monster_identifiers(slots, identifiers, 2);
    EXPECT_EQ(identifiers[0], identifier_of(b));
    EXPECT_EQ(identifiers[1], identifier_of(a));
}

TEST_F(unit_table, four_hundred_units_fit_and_the_lookup_of_a_long_list_agrees_with_the_plain_scan)
{
    // Each new unit must land in the slot equal to the loop counter. The identifiers then run in
    // step with the slots, slot i holding 0x8000 + i, which the arithmetic below relies on.
    for (int i = 0; i < MAXIMUM_MONSTERS_PER_MAP; ++i) ASSERT_EQ(unit(), i);
    // A full table answers NONE and does not reuse a slot in use.
    EXPECT_EQ(new_datum(&monster_data_globals), NONE);
    // Holes, a missing identifier, repeats and an identifier given to a later slot as well.
    for (int16_t slot : {3, 17, 200, 399}) delete_datum(&monster_data_globals, slot);
    // Slots 5 and 250 now both hold 0x8005, and the lookup has to answer 5.
    set_datum_identifier(&monster_data_globals, 250, identifier_of(5));
    std::vector<int16_t> asked;
    // The step of 37 scatters the identifiers over 0x8000 to 0x8000 + 419, while units reach only
    // 399, so some name no unit. The last entry is the shared one: 125 * 37 = 4625, and 4625 % 420
    // = 5, which gives 0x8005.
    for (int i = 0; i < 126; ++i) asked.push_back(int16_t(0x8000 + (i * 37) % 420));
    // Entry 11 is 0x8000 + 407, above the last unit's 399, so after the copy two neighbouring
    // entries name no unit and both must be dropped.
    asked[10] = asked[11];
    std::vector<int16_t> expected = scanned_slots(asked);
    // Makes sure the list really holds missing identifiers. Without any, the comparison below
    // would say nothing about dropping them.
    EXPECT_LT(expected.size(), asked.size());
    EXPECT_EQ(slots_of(asked), expected);
    // Short lists have to agree with the scan as well, among them one of eight and its neighbours
    // on either side.
    for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(9)}) {
        std::vector<int16_t> head(asked.begin(), asked.begin() + long(n));
        EXPECT_EQ(slots_of(head), scanned_slots(head)) << n << " identifiers";
    }
}

TEST_F(unit_table, identifiers_wrap_after_0xffff_and_the_count_shrinks_past_free_slots_at_the_end)
{
    int16_t first = unit();
    // Slot 0 stays taken while slot 1 is filled and freed again and again, so each turn uses up
    // one identifier without filling the table. Turn i hands out 0x8000 + i. The last turn, i =
    // 0x7FFF, gets 0xFFFF and its unit is kept, which leaves slots 0 and 1 in use.
    for (int i = 1; i < 0x8000; ++i) {
        int16_t slot = unit();
        if (i != 0x7FFF) delete_datum(&monster_data_globals, slot);
        else EXPECT_EQ(identifier_of(slot), int16_t(0xFFFF));
    }
    // After 0xFFFF the numbering goes back to 0x8000 and not to 0, so the top bit stays set. It
    // does so even though the unit in slot 0 still holds that identifier.
    int16_t wrapped = unit();
    EXPECT_EQ(identifier_of(wrapped), int16_t(0x8000));
    // Slot 0 and the one after keep the same identifier: the lowest slot answers.
    EXPECT_EQ(identifier_of(first), int16_t(0x8000));
    EXPECT_EQ(slots_of({int16_t(0x8000)}), (std::vector<int16_t>{first}));

    // This unit takes slot 3, making the count 4. The count is one past the highest slot in use,
    // not the number of units.
    int16_t last = unit();
    EXPECT_EQ(monster_data_globals.count, last + 1);
    delete_datum(&monster_data_globals, last);
    // With slots 3 and 2 both free the count falls to 2, since slot 1 still holds the unit kept by
    // the loop.
    delete_datum(&monster_data_globals, wrapped);
    EXPECT_EQ(monster_data_globals.count, 2);
}

TEST_F(unit_table, the_filters_keep_the_order_of_the_units_left)
{
    // In a fresh table the six units take slots 0 to 5, which lets the rows below name the
    // survivors by plain slot number.
    int16_t slots[6];
    for (int16_t &slot : slots) slot = unit();
    get_monster_data(slots[1])->action = _monster_action_stoned;
    get_monster_data(slots[2])->flags = _monster_has_received_user_command_flag;
    // Slot 4 carries both flags, so two different filters must each drop it on their own account.
    get_monster_data(slots[4])->flags = _monster_has_left_the_mesh_flag | _monster_has_received_user_command_flag;
    struct row {
        const char *what;
        int32_t (*filter)(int16_t *, int32_t);
        std::vector<int16_t> left;
    } rows[] = {
        {"stoned units", remove_incapacitated_monster_indexes, {0, 2, 3, 4, 5}},
        {"units a player commands", remove_monster_indexes_under_user_control, {0, 1, 3, 5}},
        {"units off the mesh", remove_monsters_that_have_left_the_mesh, {0, 1, 2, 3, 5}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The list starts with slot 5 so that it is not in ascending order. For the stoned row the
        // result must be 5, 0, 2, 3, 4; a filter that sorted the units or filled a gap from the
        // end would fail.
        std::vector<int16_t> list = {slots[5], slots[0], slots[1], slots[2], slots[3], slots[4]};
        std::vector<int16_t> expected;
        for (int16_t slot : list)
            if (std::count(r.left.begin(), r.left.end(), slot)) expected.push_back(slot);
        // A filter works in place: it moves the units it keeps to the front and returns their
        // number. What lies behind that count is cut off here.
        list.resize(size_t(r.filter(list.data(), int32_t(list.size()))));
        EXPECT_EQ(list, expected);
    }
}

TEST_F(unit_table, unmarking_traded_units_clears_only_that_mark)
{
    int16_t a = unit(), b = unit();
    // Unit a carries a second mark beside the traded one, so clearing the whole word instead of
    // the single bit would show.
    get_monster_data(a)->extra_flags = _monster_is_being_traded_extra_flag | _monster_is_berserk_extra_flag;
    get_monster_data(b)->extra_flags = _monster_is_being_traded_extra_flag;
    unmark_monsters_being_traded();
    EXPECT_EQ(get_monster_data(a)->extra_flags, _monster_is_berserk_extra_flag);
    EXPECT_EQ(get_monster_data(b)->extra_flags, 0u);
}

// ---- died procedures

std::vector<std::pair<int, uint16_t>> died_calls;
// Each n makes a separate function with its own address, so one template supplies as many
// procedures as the test needs. Procedure and unit are packed into one number: procedure 2 called
// for unit 5 records 2005.
template <int n> void record_died(int16_t monster_index, uint16_t flags)
{
    died_calls.push_back({n * 1000 + monster_index, flags});
}

TEST(monster_died_procs, run_in_registration_order_with_their_flags_and_a_ninth_is_refused)
{
    // In a child: the registry is the program's, and filling it must not be left behind. What the test program
    // registered before stays ahead of these, so only their order among themselves and the limit are checked.
    test::child_result child = test::run_in_child(
        [] {
            test::log_capture log;
            initialize_monsters();
            // The value returned is used as the number of procedures registered so far. The next
            // registration must therefore return one more, which is the "first 1" in the expected
            // output.
            int16_t before = register_monster_died_proc(monster_died);
            int16_t first = register_monster_died_proc(record_died<1>);
            register_monster_died_proc(record_died<2>);
            std::printf("first %d\n", int(first - before));
            // Each call runs the whole list once, so every flags value must appear first under
            // 1005 and then under 2005, passed on unchanged.
            for (uint16_t flags : {0, 2, 3}) call_monster_died_procs(5, flags);
            for (auto [who, flags] : died_calls) std::printf("%d %d\n", who, int(flags));
            // Six more are enough to reach the limit of eight whatever was registered before: the
            // count is at least 1 after the first registration above, and so at least 3 when the
            // loop starts.
            monster_died_proc more[] = {record_died<3>, record_died<4>, record_died<5>, record_died<6>, record_died<7>,
                record_died<8>};
            int16_t count = int16_t(first + 1);
            for (monster_died_proc proc : more)
                if (count < MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS) count = register_monster_died_proc(proc);
            // Read before the ninth attempt, to show that the registrations up to the limit logged
            // no complaint and that the message found afterwards belongs to the refused one.
            bool refused_quietly = !log.contains("monster_died procedures");
            // A refusal returns the unchanged count, 8, and logs both the message and the
            // condition that failed.
            int16_t ninth = register_monster_died_proc(record_died<9>);
            std::printf("ninth %d %d %d\n", int(ninth), int(refused_quietly),
                int(log.contains("tried to register more than #8 monster_died procedures.")
                    && log.contains("number_of_monster_died_procs<MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS")));
            // The parent compares the child's printed text, so it is pushed out of the stdio
            // buffer before the child ends.
            std::fflush(stdout);
        },
        60);
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, "first 1\n1005 0\n2005 0\n1005 2\n2005 2\n1005 3\n2005 3\nninth 8 1 1\n");
}

// ---- evaluation

class monster_evaluation : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        // Taken after the base fixture has set up and put back before it tears down, so the base
        // finds the game data as it left it.
        saved_game = game_;
        content_map map = test::flat_map(1, 1);
        test::add_team_palette_entries(&map, 2);
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
        initialize_monsters_for_new_map();
    }
    void TearDown() override
    {
        // Undone in the reverse order of the set-up: the players a test added go first, then the
        // units, then the game data and the map.
        players.reset();
        dispose_monsters_from_old_map();
        game_ = saved_game;
        object_fixture::TearDown();
    }
    // Makes a unit with just the three fields that the evaluation rows vary. The unit is not freed
    // here; the disposal in TearDown clears them all together.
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
    std::optional<test::players_scope> players;
};

TEST_F(monster_evaluation, friends_owners_and_control_follow_team_player_captaincy_alliances_and_replays)
{
    constexpr uint32_t C = _evaluate_monster_controllable_flag, F = _evaluate_monster_friendly_flag,
                       O = _evaluate_monster_owned_flag;
    // A player controls their own units unless the unit ignores commands, and a captain also
    // controls those of teammates and allies. A replay takes control away but leaves friendship
    // and ownership. Friendship follows the team, or an alliance, so the unit with team NONE is
    // friendly to a local player who also has team NONE.
    struct row {
        const char *what;
        int16_t local_team;
        bool captain;
        bool allied; // team 0 holds team 1 an ally
        int16_t game_type;
        int8_t team, player;
        uint32_t flags;
        uint32_t expected;
    } rows[] = {
        {"own unit", 0, false, false, _game_type_local, 0, 0, 0, C | F | O},
        {"own unit ignoring commands", 0, false, false, _game_type_local, 0, 0, _monster_ignores_user_commands_flag,
            F | O},
        {"a teammate's unit", 0, false, false, _game_type_local, 0, 1, 0, F},
        {"a teammate's unit under its captain", 0, true, false, _game_type_local, 0, 1, 0, C | F},
        {"an enemy's unit", 0, false, false, _game_type_local, 1, 1, 0, 0},
        {"an enemy's unit under a captain", 0, true, false, _game_type_local, 1, 0, 0, 0},
        {"an ally's unit to a captain", 0, true, true, _game_type_local, 1, 1, 0, C | F},
        {"own unit in a replay", 0, false, false, _game_type_replay, 0, 0, 0, F | O},
        {"a teammate's unit to a captain in a replay", 0, true, false, _game_type_replay, 0, 1, 0, F},
        {"no team sees a unit of no team as its own side", NONE, false, false, _game_type_networked, NONE, 1, 0, F},
        {"no team against a team", NONE, false, false, _game_type_networked, 0, 1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.type = r.game_type;
        game_.option_flags = _game_option_allow_alliances_flag;
        // Replacing the scope first destroys that of the previous row, so each row sets up its own
        // local player.
        players.emplace();
        players->local_player_on(r.local_team, r.captain);
        // Confirms that the fixture placed the local player as the row asks, so that a mismatch
        // below can be put down to the evaluation. A player without a team is not expected to be a
        // captain.
        ASSERT_EQ(local_player_team_index(), r.local_team);
        ASSERT_EQ(local_player_is_team_captain(), r.captain && r.local_team != NONE);
        if (r.allied) ally_with_team(0, 1, true);
        EXPECT_EQ(evaluate_monster(unit(r.team, r.player, r.flags)), r.expected);
    }
    // NONE stands for no unit and is answered with no flags, so a caller may pass it on without a
    // check.
    EXPECT_EQ(evaluate_monster(NONE), 0u);
}

TEST_F(monster_evaluation, the_class_is_read_from_the_unit_definition)
{
    int16_t slot = unit(0, 0);
    get_monster_data(slot)->type = 7;
    test::monster_definition_slot(7)->monster_class = _monster_class_ambient_life;
    EXPECT_EQ(get_monster_definition_class(slot), _monster_class_ambient_life);
    // Only the unit's type changes, and the answer changes with it: the class is looked up through
    // the type at each call and not stored with the unit.
    get_monster_data(slot)->type = 8;
    EXPECT_EQ(get_monster_definition_class(slot), 0);
}

// The fire asks whether a unit may step aside: no path, not standing its ground; it ends at its final facing.
TEST_F(monster_evaluation, a_unit_steps_aside_only_without_a_path_or_a_stand_and_keeps_its_final_facing)
{
    int16_t slot = unit(0, 0);
    monster_data *monster = get_monster_data(slot);
    monster->path_index = NONE;
    // The present and the final facing differ, so the result shows which of the two was read.
    monster->desired_yaw = 100;
    monster->final_desired_yaw = 30000;
    angle facing = 0;
    EXPECT_TRUE(monster_is_free_to_step_aside(slot, &facing));
    EXPECT_EQ(facing, 30000);
    // Each refusal is tested with the other condition met. Here there is still no path, and below,
    // where a path is set, the flag has been cleared again.
    monster->flags = _monster_standing_ground_flag;
    EXPECT_FALSE(monster_is_free_to_step_aside(slot, &facing));
    monster->flags = 0;
    monster->path_index = 3;
    EXPECT_FALSE(monster_is_free_to_step_aside(slot, &facing));
}

TEST(gameplay_gates, above_is_greater_than_and_at_most_its_negation)
{
    // The version is a global shared with other tests, so it is kept and put back at the end.
    int32_t saved = current_gameplay_version;
    for (int32_t threshold : {1300, 1500, 1720, 1805}) {
        SCOPED_TRACE(threshold);
        // The comparison is strict. For 1300, versions 1299 and 1300 are not above it and 1301 is,
        // so a gate written with this function first opens one version after the number it names.
        current_gameplay_version = threshold;
        EXPECT_FALSE(gameplay_version_above(threshold));
        current_gameplay_version = threshold + 1;
        EXPECT_TRUE(gameplay_version_above(threshold));
        current_gameplay_version = threshold - 1;
        EXPECT_FALSE(gameplay_version_above(threshold));
    }
    current_gameplay_version = saved;
}

// ---- what a unit gives what it throws

class thrown_by_a_unit : public test::projectile_fixture {
protected:
    void TearDown() override
    {
        // Units are disposed of while the base fixture's map is still up.
        dispose_monsters_from_old_map();
        projectile_fixture::TearDown();
    }
};

TEST_F(thrown_by_a_unit, a_projectile_carries_the_units_origins_type_and_player_asleep_and_woken)
{
    static bool monsters_started = false;
    if (!monsters_started) initialize_monsters();
    monsters_started = true;
    projectile_definition item = plain(DEMO_PROJECTILE_OBJECT_TAG);
    // The item has to be able to lie dormant once it comes to rest, because each row puts it to
    // sleep and wakes it again.
    item.flags = _projectile_becomes_dormant_at_rest_flag;
    item.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    item.sequence_indexes[0] = _demo_item_sequence;
    ASSERT_TRUE(start(GAMEPLAY_VERSION_180, {make_projectile_tag(make_tag("itm0"), "item", item)}));
    int16_t type = type_of(make_tag("itm0"));
    ASSERT_NE(type, NONE);
    initialize_monsters_for_new_map();

    // The origin bits are gathered from two separate flag words of the unit: 32 comes from its
    // flags, 64 and 128 from its extra flags. With all three set the sum is 32 + 64 + 128 = 224.
    struct row {
        const char *what;
        uint32_t flags, extra_flags;
        uint16_t origins;
    } rows[] = {
        {"an ordinary unit", 0, 0, 0},
        {"ambient life", 0, _monster_is_ambient_life_extra_flag, 64},
        {"uncontrollable", _monster_ignores_user_commands_flag, 0, 32},
        {"without visibility", 0, _monster_has_no_visibility_extra_flag, 128},
        {"all three", _monster_ignores_user_commands_flag,
            _monster_is_ambient_life_extra_flag | _monster_has_no_visibility_extra_flag, 224},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t thrower = int16_t(new_datum(&monster_data_globals));
        monster_data *monster = get_monster_data(thrower);
        // The thrower has no object on the map. What the projectile takes over must come from the
        // unit's own record.
        monster->object_index = NONE;
        monster->flags = r.flags;
        monster->extra_flags = r.extra_flags;
        // Type 12 and player 3 are different numbers, so a mix-up between the two fields would
        // show.
        monster->unit_type = 12;
        monster->owner_player_index = 3;
        new_projectile_data data = request(type, {3000, 3000, 0});
        data.owner_monster_index = thrower;
        int16_t slot = new_projectile(&data);
        ASSERT_NE(slot, NONE);
        const projectile_data *projectile = get_projectile_data(slot);
        // The mask leaves only the origin bits, so other flags the projectile may have do not
        // disturb the comparison.
        EXPECT_EQ(projectile->flags & _projectile_origin_flags, r.origins);
        EXPECT_EQ(projectile->owner_unit_index, 12);
        EXPECT_EQ(projectile->original_owner_player_index, 3);

        // The object lasts through both changes, from projectile to dormant item and back. Its
        // index is what the test follows, because waking may give the item a different projectile
        // slot.
        int16_t object_index = projectile->object_index;
        sleep_projectile(slot);
        const object_data *item_object = get_object_data(object_index);
        ASSERT_EQ(item_object->owner, _object_is_dormant_projectile);
        EXPECT_EQ(item_object->original_owner_player_index, 3);
        // While asleep, the origin bits are kept in the object itself, shifted down to fit its
        // smaller field. Shifting them up again must give the same value as the live projectile
        // had.
        EXPECT_EQ(uint16_t(item_object->dormant_proj_flags << PROJECTILE_ORIGIN_FLAGS_SHIFT), r.origins);

        // An explosion wakes the item. Its centre lies 300 units to one side in x, 2700 against
        // 3000, and it has no owner, so the player found on the woken projectile can only come
        // from what the object kept.
        damage_definition damage = {};
        damage.type = _damage_explosion;
        damage.damage_lower_bound = 64;
        damage.damage_to_velocity = 16 * SHORT_FIXED_ONE;
        damage_data hit = {};
        hit.owner_unit_index = NONE;
        hit.owner_monster_index = NONE;
        hit.detonation_projectile_group_type = NONE;
        hit.epicenter = {2700, 3000, 0};
        hit.scale = SHORT_FIXED_ONE;
        cause_damage(object_index, &damage, &hit);
        const object_data *woken = get_object_data(object_index);
        // The owner index may be read as a projectile slot only once the owner kind says so, which
        // is why this check stops the test on failure.
        ASSERT_EQ(woken->owner, _object_is_projectile);
        const projectile_data *again = get_projectile_data(woken->owner_index);
        EXPECT_EQ(again->flags & _projectile_origin_flags, r.origins);
        EXPECT_EQ(again->original_owner_player_index, 3);
        // Every row throws from the same point, so the item is removed before the next one.
        delete_object(object_index);
    }
}

// ---- object visibility

TEST(object_visibility, the_cell_bits_decide_for_objects_that_respect_unit_visibility)
{
    constexpr uint32_t respects = _object_respects_monster_visibility_flag;
    constexpr uint32_t faint = _object_is_rendered_transparently_flag;
    constexpr uint32_t far_bit = _far_visibility_flag, close_bit = _close_visibility_flag;
    // The cell's bits count only for objects with the respects flag; the first row shows that any
    // other object is visible even with no bits set. For an object drawn faintly it is the far bit
    // that shows it: far and close together make it visible but not whole, and close alone leaves
    // it unseen.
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
    // The scoring must be something other than a scavenger hunt here, since the last row expects a
    // flag to show in an unseen cell.
    game_.scoring = _game_scoring_attrition;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        object_data object = {};
        object.flags = r.object_flags;
        // Starts as the opposite of the expected value, so the check passes only if the function
        // writes it, also for objects that are not visible.
        bool fully = !r.fully;
        EXPECT_EQ(get_local_object_visibility_lowlevel(&object, r.cell, &fully), r.visible);
        EXPECT_EQ(fully, r.fully);
        // A caller that needs only the visibility may pass null, and the answer must stay the
        // same.
        EXPECT_EQ(get_local_object_visibility_lowlevel(&object, r.cell, nullptr), r.visible);
    }

    // Scavenger hunts show their flags only where the cell is seen, from gameplay 1511 on.
    object_data flag = {};
    flag.flags = respects | _object_is_flag_flag;
    int32_t saved_version = current_gameplay_version;
    game_.scoring = _game_scoring_scavenger_hunt;
    current_gameplay_version = 1511;
    EXPECT_FALSE(get_local_object_visibility_lowlevel(&flag, 0, nullptr));
    // At 1510, one version earlier, the same flag in the same unseen cell is still shown, which
    // pins the change to exactly this step.
    current_gameplay_version = 1510;
    EXPECT_TRUE(get_local_object_visibility_lowlevel(&flag, 0, nullptr));
    // No fixture stands behind this test, so it puts both globals back itself.
    current_gameplay_version = saved_version;
    game_.scoring = saved_scoring;
}

} // namespace
} // namespace vesk
