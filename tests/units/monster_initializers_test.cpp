// monster_initializers_test.cpp: veterans (their stored form, refused imports, which veteran a new unit gets, the
// game-over build and the cooperative hand-over) and unit trading (the placement list, leftover points, when a trade
// is taken and from whom).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/orders_fixture.h"
#include "units/monster_initializers.h"
#include "units/player_statistics.h"

namespace vesk {
namespace {

using test::joining_player;

// One stored veteran as written by hand: a flag beyond the used bit, an owner wider than 16 bits, negative battles
// and two pad bytes that are never swapped.
const std::vector<byte> STORED_VETERAN = {
    0x80, 0x00, 0x00, 0x03,                                       // flags, used
    0x00, 0x01, 0xFF, 0xFF,                                       // owner
    't', 'u', 'k', '1', 't', 'u', 'm', '0',                       // unit and monster tags
    7, 0xFE, 2, 5,                                                // experience, battles, colour, name index
    0xAB, 0xCD,                                                   // pad
    'H', 'a', 'r', 'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // name
};

// The record starts as all zeroes, so flags, battles, colour and name index stay 0 unless a test
// sets them afterwards. Unit and monster kinds are given apart, which lets a test build a veteran
// whose two tags disagree. A name longer than the field is cut and still terminated by strlcpy.
monster_initializer make_veteran(uint32_t owner, int16_t unit_kind, int16_t monster_kind, uint8_t experience,
    const char *name = "")
{
    monster_initializer veteran = {};
    veteran.owner_player_identifier = owner;
    veteran.unit_tag = test::unit_kind_tag(unit_kind);
    veteran.monster_tag = test::unit_kind_monster_tag(monster_kind);
    veteran.experience = experience;
    strlcpy(veteran.name, name, sizeof(veteran.name));
    return veteran;
}

// Exports in two calls: the first passes no buffer and only asks for the size, the second fills a
// buffer of that size. The size starts at -1, and the clamp to 0 keeps a negative answer from
// turning into a huge vector length.
std::vector<byte> exported()
{
    int32_t size = -1;
    export_monster_initializers(nullptr, &size);
    std::vector<byte> bytes(size_t(std::max(size, 0)));
    export_monster_initializers(bytes.data(), &size);
    return bytes;
}

int16_t veteran_count()
{
    int16_t count = 0;
    get_monster_initializers(&count);
    return count;
}

class veterans : public test::orders_fixture {};

TEST_F(veterans, a_veteran_is_stored_as_40_big_endian_bytes_and_read_back_unused)
{
    std::vector<byte> stored = STORED_VETERAN;
    std::vector<byte> second = STORED_VETERAN;
    // Byte 16 is the experience (4 of flags, 4 of owner, 8 of tags come before it) and byte 22 the
    // first letter of the name. With these two changed, the second record reads as 9 and "Marl"
    // only if records are taken 40 bytes apart.
    second[16] = 9;
    second[22] = 'M';
    stored.insert(stored.end(), second.begin(), second.end());
    ASSERT_TRUE(import_monster_initializers(stored.data(), int32_t(stored.size())));
    ASSERT_EQ(veteran_count(), 2);
    const monster_initializer &first = veteran(0);
    // Stored as 0x80000003, read as 0x80000002: the import clears bit 0, the used bit, and leaves
    // the unknown high bit alone.
    EXPECT_EQ(first.flags, 0x80000002u);
    // The low half is 0xFFFF, so an owner squeezed into 16 bits would read as -1 or 65535 instead
    // of 0x0001FFFF.
    EXPECT_EQ(first.owner_player_identifier, 0x0001FFFFu);
    EXPECT_EQ(first.unit_tag, test::unit_kind_tag(1));
    EXPECT_EQ(first.monster_tag, test::unit_kind_monster_tag(0));
    EXPECT_EQ(first.experience, 7);
    EXPECT_EQ(first.battles_survived, -2);
    EXPECT_EQ(first.color_table_permutation, 2);
    EXPECT_EQ(first.original_name_string_index, 5);
    // The pad is looked at byte by byte, in memory order. Read as a 16-bit number it would give a
    // different value on hosts of different byte order and could hide a swap.
    const byte *pad = reinterpret_cast<const byte *>(&first.pad);
    EXPECT_EQ(pad[0], 0xAB);
    EXPECT_EQ(pad[1], 0xCD);
    EXPECT_STREQ(first.name, "Harl");
    EXPECT_EQ(veteran(1).experience, 9);
    EXPECT_STREQ(veteran(1).name, "Marl");

    // Written back: the same bytes, but for the used bit the import cleared.
    std::vector<byte> expected = stored;
    // The flags are big-endian, so their lowest byte is the fourth of a record: index 3 in the
    // first and 43 in the second. Both go from 3 to 2, and every other byte must come back as it
    // was stored.
    expected[3] = expected[40 + 3] = 0x02;
    EXPECT_EQ(exported(), expected);
}

TEST_F(veterans, an_import_of_a_bad_size_is_refused_and_keeps_the_veterans)
{
    ASSERT_TRUE(give_veterans({make_veteran(1, 0, 0, 4, "Kept")}));
    // The buffer is larger than the largest size tried, so even a reader that accepted 16040 bytes
    // would stay inside it.
    std::vector<byte> big(16040 + 40, 0);
    struct row {
        int32_t size;
        const char *assertion;
    };
    // Each size can fail for one reason. -40 is a whole number of records, so only its sign is
    // wrong; 41 is positive and small but not a multiple of 40; 16040 divides evenly into 401
    // records, one above the limit.
    const row rows[] = {
        {-40, "size>=0 && count<=MAXIMUM_MONSTER_INITIALIZERS_PER_MAP"},
        {41, "!(size%sizeof(struct monster_initializer))"},
        {16040, "size>=0 && count<=MAXIMUM_MONSTER_INITIALIZERS_PER_MAP"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.size);
        test::log_capture log;
        EXPECT_FALSE(import_monster_initializers(big.data(), r.size));
        // Cleared in each row, so that an error raised by one refused import is not carried into
        // the next.
        reset_error_state();
        EXPECT_TRUE(log.contains(r.assertion)) << log.text();
        ASSERT_EQ(veteran_count(), 1);
        EXPECT_STREQ(veteran(0).name, "Kept");
    }
    // 400 records is the most a film holds.
    EXPECT_TRUE(import_monster_initializers(big.data(), 16000));
    EXPECT_EQ(veteran_count(), 400);
}

TEST_F(veterans, a_backup_is_what_a_replayed_map_starts_with)
{
    ASSERT_TRUE(give_veterans({make_veteran(1, 0, 0, 4, "First"), make_veteran(1, 0, 0, 2, "Second")}));
    backup_monster_initializers();
    // Replaces the list after the backup was taken. The restore must therefore bring back two
    // records in their old order; if it added to the current list, the count would be 3.
    ASSERT_TRUE(give_veterans({make_veteran(1, 0, 0, 9, "Later")}));
    restore_monster_initializers_from_backup();
    ASSERT_EQ(veteran_count(), 2);
    EXPECT_STREQ(veteran(0).name, "First");
    EXPECT_STREQ(veteran(1).name, "Second");
}

// Players: identity 1 (player 0) and 3 on team 0, identity 2 alone on team 1. Kinds 0 and 1 are loaded.
class veteran_lookup : public veterans {
protected:
    // No markers are passed, so no unit takes part in these lookups. Kind 1 has no palette entry
    // but is loaded all the same, which the lookups for it rely on. The third argument given for
    // identity 3 names identity 1 as its captain.
    void SetUp() override
    {
        veterans::SetUp();
        ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {plain_kind(), plain_kind()}, {{0, 0}, {0, 1}}, {}));
        players->build({joining_player(1, 0), joining_player(2, 1), joining_player(3, 0, 1)}, 0);
        game_.option_flags |= _game_option_allow_veterans_flag;
    }
    // Asks with the unit and monster tags of the same kind and copies the name out, so the answer
    // stays valid whatever later happens to the record. A successful lookup uses the veteran up,
    // so the order of calls within a test matters.
    static std::string lookup(int16_t unit_kind, int16_t player_index = 0)
    {
        const monster_initializer *found = get_monster_initializer(test::unit_kind_tag(unit_kind),
            test::unit_kind_monster_tag(unit_kind), player_index);
        return found ? found->name : "none";
    }
};

TEST_F(veteran_lookup, the_first_of_the_most_experienced_that_belongs_is_given_once)
{
    ASSERT_TRUE(give_veterans({
        make_veteran(2, 0, 0, 9, "Enemy's best"),
        make_veteran(1, 0, 0, 3, "Third"),
        make_veteran(1, 0, 0, 5, "First of two"),
        make_veteran(3, 0, 0, 5, "Teammate's"),
        make_veteran(7, 0, 0, 8, "Of no one here"),
        make_veteran(1, 1, 1, 6, "Other kind"),
    }));
    std::vector<std::string> given;
    // Player 0 may take veterans of identities 1 and 3, both on team 0. Of their 3, 5 and 5 the
    // earlier 5 goes first, then the other 5, then the 3, and the fourth call finds nothing. The 9
    // belongs to the other team, the 8 to an identity not in the game, the 6 to another kind.
    for (int i = 0; i < 4; ++i) given.push_back(lookup(0));
    EXPECT_EQ(given, (std::vector<std::string>{"First of two", "Teammate's", "Third", "none"}));
    // The same record the four calls above passed over is still there for its own owner, so being
    // skipped does not use a veteran up.
    EXPECT_EQ(lookup(0, player_identifier_to_player_index(2)), "Enemy's best");
    EXPECT_EQ(lookup(1), "Other kind");
}

TEST_F(veteran_lookup, a_veteran_matches_by_unit_or_monster_and_none_is_given_without_the_option_or_a_player)
{
    // Its unit tag is of kind 1 and its monster tag of kind 0, so a lookup for kind 0 can match it
    // by the monster tag alone.
    ASSERT_TRUE(give_veterans({make_veteran(1, 1, 0, 4, "Kind 1 on 0's")}));
    game_.option_flags &= ~_game_option_allow_veterans_flag;
    EXPECT_EQ(lookup(0), "none");
    game_.option_flags |= _game_option_allow_veterans_flag;
    EXPECT_EQ(lookup(0, NONE), "none");
    EXPECT_EQ(get_monster_initializer(TAG_NONE, test::unit_kind_monster_tag(0), 0), nullptr);
    // Comes last on purpose: it succeeds only if none of the refused lookups before it marked the
    // veteran as used.
    EXPECT_EQ(lookup(0), "Kind 1 on 0's");
}

TEST_F(veteran_lookup, from_1721_a_veteran_of_a_kind_the_map_lacks_is_passed_over)
{
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_172), GAMEPLAY_VERSION_172 + 1}) {
        SCOPED_TRACE(version);
        current_gameplay_version = version;
        monster_initializer missing = make_veteran(1, 0, 0, 9, "Of a lost kind");
        // No loaded unit has this tag, but the monster tag still matches kind 0. At 1720 that is
        // enough and its 9 experience beats 2; one version later it is skipped and the weaker
        // veteran is given.
        missing.unit_tag = make_tag("gone");
        ASSERT_TRUE(give_veterans({missing, make_veteran(1, 0, 0, 2, "Present")}));
        EXPECT_EQ(lookup(0), version > GAMEPLAY_VERSION_172 ? "Present" : "Of a lost kind");
    }
}

TEST_F(veterans, at_game_over_unused_veterans_with_experience_stay_and_human_survivors_join_best_first)
{
    // The first three markers use palette entry 0, for the human's team, and the fourth uses entry
    // 1, for the computer's team.
    ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {plain_kind()}, {{0, 0}, {0, 1}},
        {test::unit_marker(4096, 4096, 0, 0), test::unit_marker(5120, 4096, 0, 0), test::unit_marker(6144, 4096, 0, 0),
            test::unit_marker(7168, 4096, 0, 1)}));
    players->build({joining_player(1, 0), joining_player(2, 1, test::OWN_CAPTAIN, _player_is_computer)}, 0);
    game_.option_flags |= _game_option_allow_veterans_flag;
    ASSERT_TRUE(give_veterans({make_veteran(1, 0, 0, 0, "No experience"), make_veteran(1, 0, 0, 3, "Kept"),
        make_veteran(1, 0, 0, 6, "Used")}));
    // Takes the most experienced match, "Used" with 6, so the build below must drop it although
    // its experience is the highest of the three.
    ASSERT_NE(get_monster_initializer(test::unit_kind_tag(0), test::unit_kind_monster_tag(0), 0), nullptr);
    int16_t slots[4];
    for (int i = 0; i < 4; ++i) ASSERT_NE(slots[i] = place(i), NONE);
    // The lookup took "Used"; these palettes use no veterans, so placing takes none.
    unit(slots[0])->experience = 5;
    unit(slots[0])->battles_survived = 2;
    unit(slots[0])->original_name_string_index = 4;
    strlcpy(unit(slots[0])->name, "Survivor", sizeof(unit(slots[0])->name));
    unit(slots[1])->experience = 1;
    unit(slots[2])->action = _monster_action_stoned;
    unit(slots[3])->experience = 9; // the computer's

    // From the old list "Kept" stays with 3, while the one without experience and the used one go.
    // The human's units add 5 and 1; the stoned unit and the computer's unit with 9 add nothing.
    // Sorted by experience, that gives 5, 3, 1.
    build_monster_initializers();
    ASSERT_EQ(veteran_count(), 3);
    EXPECT_STREQ(veteran(0).name, "Survivor");
    EXPECT_STREQ(veteran(1).name, "Kept");
    // The second survivor was given no name here, so it is recognised by its experience of 1.
    EXPECT_EQ(veteran(2).experience, 1);
    const monster_initializer &survivor = veteran(0);
    EXPECT_EQ(survivor.owner_player_identifier, 1u);
    EXPECT_EQ(survivor.unit_tag, test::unit_kind_tag(0));
    EXPECT_EQ(survivor.monster_tag, test::unit_kind_monster_tag(0));
    EXPECT_EQ(survivor.experience, 5);
    // The unit had 2 battles behind it and the one just ended counts as another, which makes 3.
    EXPECT_EQ(survivor.battles_survived, 3);
    EXPECT_EQ(survivor.original_name_string_index, 4);
    EXPECT_EQ(survivor.color_table_permutation, 0);
    EXPECT_EQ(survivor.flags, 0u);

    // With 400 unused veterans kept, no survivor is added.
    std::vector<monster_initializer> full(400, make_veteran(1, 0, 0, 2, "Old"));
    ASSERT_TRUE(give_veterans(full));
    build_monster_initializers();
    ASSERT_EQ(veteran_count(), 400);
    for (int16_t i = 0; i < 400; ++i) ASSERT_STREQ(veteran(i).name, "Old") << i;
}

TEST_F(veterans, the_cooperative_hand_over_keeps_102_for_the_first_captain_by_its_whole_identifier)
{
    constexpr uint32_t WIDE = 0x0001FFFF; // wider than 16 bits, its low half all ones
    std::vector<monster_initializer> many;
    // Experience runs from 200 down to 91, so each record can be told apart and the cast to 8 bits
    // loses nothing. Owner 5 appears in none of the rows, which means that an expected owner found
    // later was written by the hand-over.
    for (int i = 0; i < 110; ++i) many.push_back(make_veteran(5, 0, 0, uint8_t(200 - i)));
    new_player_data observer = joining_player(8, 0);
    observer.flags |= _player_is_observer_flag;
    struct row {
        const char *what;
        std::vector<new_player_data> players;
        int16_t kept;
        uint32_t owner;
    };
    // In the first row the observer and a member stand before the captain, and a second captain
    // stands behind, so the first real captain must be picked. In the last row the member's
    // captain, 4, is not among the players, and the list ends up empty.
    const std::vector<row> rows = {
        {"an observer and a member pass to the captain",
            {observer, joining_player(9, 0, WIDE), joining_player(WIDE, 0), joining_player(4, 1)}, 102, WIDE},
        {"a player without a captain takes them", {joining_player(6, 0, NO_TEAM_CAPTAIN_IDENTIFIER)}, 102, 6},
        {"no one to take them", {observer, joining_player(9, 0, 4)}, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(give_veterans(many));
        adjust_monster_initializers_for_coop(int16_t(r.players.size()), r.players.data(),
            MAXIMUM_COOPERATIVE_MONSTER_INITIALIZERS);
        ASSERT_EQ(veteran_count(), r.kept);
        for (int16_t i = 0; i < r.kept; ++i) {
            EXPECT_EQ(veteran(i).owner_player_identifier, r.owner) << i;
            // The kept ones are the first 102 in their old order, with experience 200 down to 99;
            // the last eight are dropped.
            EXPECT_EQ(veteran(i).experience, 200 - i) << i;
        }
    }
}

// Team 0 (player 0, identity 1, captain; identity 3 its teammate) has kind 0 (cost 10) on three markers, two placed,
// and kind 1 (cost 5) on two, one placed; both may be traded. Team 1 has one kind-0 unit. The points are 25.
class trading : public veterans {
protected:
    void SetUp() override
    {
        veterans::SetUp();
        ASSERT_TRUE(start());
    }
    ::testing::AssertionResult start(int32_t version = GAMEPLAY_VERSION_180)
    {
        monster_definition dear = plain_kind(), cheap = plain_kind();
        dear.cost = 10;
        cheap.cost = 5;
        constexpr uint16_t TRADED = 1u << _marker_palette_may_be_traded_bit;
        // The fourth argument of a marker is the index of its palette entry. Markers 0 to 2 are
        // kind 0 and markers 3 and 4 kind 1, both for team 0; marker 5 belongs to team 1. Numbers
        // 2 and 4 are invisible and stand for units not placed, so team 0 holds 2 * 10 + 1 * 5 =
        // 25 points.
        auto started = start_units(version, {dear, cheap}, {{0, 0, TRADED}, {1, 0, TRADED}, {0, 1}},
            {test::unit_marker(4096, 4096, 0, 0), test::unit_marker(5120, 4096, 0, 0),
                test::unit_marker(6144, 4096, 0, 0, _marker_is_invisible_flag), test::unit_marker(4096, 5120, 0, 1),
                test::unit_marker(5120, 5120, 0, 1, _marker_is_invisible_flag), test::unit_marker(8192, 8192, 0, 2)});
        if (!started) return started;
        players->build({joining_player(1, 0), joining_player(2, 1), joining_player(3, 0, 1)}, 0);
        captain = player_identifier_to_player_index(1);
        teammate = player_identifier_to_player_index(3);
        // The trading rules depend on who is captain, so a wrong set-up is reported here instead
        // of as a puzzling trade result later.
        if (get_team_data(0)->captain_player_index != captain) return ::testing::AssertionFailure() << "no captain";
        for (int32_t i = 0; marker(i); ++i) place(i);
        // Leaves the game in a state where a trade is accepted. Tests that need another option or
        // time state must change it after this call, because a new start sets both again.
        game_.option_flags |= _game_option_allow_unit_trading_flag;
        game_.time_state = _game_time_pregame;
        return ::testing::AssertionSuccess();
    }
    // Team 0's live units of a kind.
    static int16_t units_of(int16_t kind)
    {
        // Walks the slots up to the global count and skips those without a unit. Type is compared
        // with the loaded kind, so both kinds can be counted with the same loop.
        int16_t count = 0;
        for (int16_t i = 0; i < monster_data_globals.count; ++i) {
            const monster_data *u = unit(i);
            if (u && u->owner_team_index == 0 && u->type == kind_type(kind)) count++;
        }
        return count;
    }
    static std::vector<int16_t> team_units() { return {units_of(0), units_of(1)}; }
    // Passes one count for each entry of team 0's placement list, in list order: kind 0 first,
    // then kind 1. The vector is taken by value, so the call works on a copy of its own.
    static void trade(std::vector<int16_t> counts) { adjust_unit_placement(0, int16_t(counts.size()), counts.data()); }
    int16_t captain = NONE, teammate = NONE;
};

TEST_F(trading, the_placement_list_puts_tradeable_dear_types_first_with_their_counts)
{
    int16_t count = 0;
    monster_placement *list = get_monster_placement_data(0, &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 2);
    struct expected {
        int16_t kind, count, minimum, maximum, cost;
    };
    const expected rows[] = {{0, 2, 0, 3, 10}, {1, 1, 0, 2, 5}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(list[i].flags & _placement_can_be_traded_flag);
        // Compared through the parent tag, because the listed unit type need not be the index of
        // the kind's own definition.
        EXPECT_EQ(get_unit_definition(list[i].unit_type)->parent_unit_tag, test::unit_kind_tag(rows[i].kind));
        EXPECT_EQ(list[i].count, rows[i].count);
        EXPECT_EQ(list[i].minimum_count, rows[i].minimum);
        EXPECT_EQ(list[i].maximum_count, rows[i].maximum);
        EXPECT_EQ(list[i].cost_per_unit, rows[i].cost);
    }
    // The list belongs to the caller, who has to release it with free.
    free(list);
    EXPECT_EQ(get_monster_placement_data(NONE, &count), nullptr);
}

TEST_F(trading, points_left_over_are_spent_on_the_first_tradeable_types_in_list_order)
{
    ASSERT_EQ(team_units(), (std::vector<int16_t>{2, 1}));
    // Two of kind 1 use 10 of 25 points: one more of kind 0 takes 10, the 5 left buy nothing.
    trade({0, 2});
    EXPECT_EQ(team_units(), (std::vector<int16_t>{1, 2}));
    // The markers follow: kind 0 keeps its first, kind 1 places its second.
    EXPECT_FALSE(marker(0)->flags & _marker_is_invisible_flag);
    EXPECT_TRUE(marker(1)->flags & _marker_is_invisible_flag);
    EXPECT_FALSE(marker(4)->flags & _marker_is_invisible_flag);
    // Goes through the units of both teams: after a trade none may still carry the mark of being
    // traded, and team 0's units, new ones included, must belong to the captain.
    for (int16_t i = 0; i < monster_data_globals.count; ++i) {
        if (const monster_data *u = unit(i)) {
            EXPECT_FALSE(u->extra_flags & _monster_is_being_traded_extra_flag) << i;
            if (u->owner_team_index == 0) {
                EXPECT_EQ(u->owner_player_index, captain) << i;
            }
        }
    }
}

TEST_F(trading, a_trade_is_taken_only_in_the_pregame_or_the_first_450_ticks_of_a_countdown_and_within_its_budget)
{
    struct row {
        const char *what;
        int16_t time_state;
        int32_t ticks_into_countdown;
        std::vector<int16_t> counts;
        bool taken;
    };
    // {3, 1} would cost 35 of 25 points. {0, 3} costs only 15 but asks for three units where kind
    // 1 has two markers. {0} gives one count where the list has two entries.
    const row rows[] = {
        {"in the pregame", _game_time_pregame, 0, {0, 2}, true},
        {"tick 449 of a countdown", _game_time_countdown, 449, {0, 2}, true},
        {"tick 450 of a countdown", _game_time_countdown, 450, {0, 2}, false},
        {"a game without a countdown", _game_time_no_countdown, 0, {0, 2}, false},
        {"more points than the team has", _game_time_pregame, 0, {3, 1}, false},
        {"more of a type than its markers", _game_time_pregame, 0, {0, 3}, false},
        {"a count for each shown type only", _game_time_pregame, 0, {0}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row needs a fresh start, since a trade taken in one row would change the units the
        // next one begins with.
        ASSERT_TRUE(start());
        game_.time_state = r.time_state;
        game_.original_time_limit = 1000;
        game_.time_remaining = 1000 - r.ticks_into_countdown;
        trade(r.counts);
        // A taken {0, 2} shows as {1, 2}, because the leftover points buy one unit of kind 0 back;
        // a refused one leaves the starting {2, 1}.
        EXPECT_EQ(team_units(), r.taken ? (std::vector<int16_t>{1, 2}) : (std::vector<int16_t>{2, 1}));
    }
    ASSERT_TRUE(start());
    game_.option_flags &= ~_game_option_allow_unit_trading_flag;
    trade({0, 2});
    EXPECT_EQ(team_units(), (std::vector<int16_t>{2, 1})) << "trading not allowed";
}

TEST_F(trading, a_trade_takes_back_the_statistics_of_the_units_it_removes)
{
    const int16_t kind0 = unit(0)->unit_type;
    // Copied before the trade, since the statistics behind the pointer change in place. Kind 0
    // goes from two units to one, so the count falls by 1 and the vitality by the 256 of the
    // removed unit.
    const unit_statistics before = *get_unit_statistics(kind0);
    trade({0, 2});
    EXPECT_EQ(get_unit_statistics(kind0)->current_count, before.current_count - 1);
    EXPECT_EQ(get_unit_statistics(kind0)->current_vitality, before.current_vitality - 256);
}

TEST_F(trading, only_the_captains_first_trade_is_carried_out)
{
    command_unit_adjustment_data command = {0};
    struct row {
        int16_t sender;
        std::vector<int16_t> counts;
        std::vector<int16_t> units_after;
    };
    // The rows build on one another without a new start. The teammate's order changes nothing and
    // does not use up the captain's turn. The last order costs exactly 25 points and would fit the
    // budget, so it fails only because the captain has already traded.
    const row rows[] = {
        {teammate, {0, 2}, {2, 1}},
        {captain, {0, 2}, {1, 2}},
        {captain, {2, 1}, {1, 2}},
    };
    for (const row &r : rows) {
        queue_unit_adjustment_command(&command, int16_t(r.counts.size()), r.counts.data());
        send_as(r.sender);
        EXPECT_EQ(team_units(), r.units_after) << r.sender;
    }
}

TEST_F(trading, the_map_start_stops_the_tradeable_units_of_every_team_from_1701)
{
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_170), GAMEPLAY_VERSION_170 + 1}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start(version));
        initialize_monster_placements_for_new_map();
        // Visits the markers rather than the unit slots, and passes over those without a unit. The
        // traded mark and both stop flags must agree: set together from 1701, all clear at 1700.
        for (int32_t i = 0; marker(i); ++i) {
            const monster_data *u = unit(marker(i)->data_index);
            if (!u) continue;
            bool traded = version > GAMEPLAY_VERSION_170;
            EXPECT_EQ(bool(u->extra_flags & _monster_is_being_traded_extra_flag), traded) << i;
            EXPECT_EQ(bool(u->flags & _monster_needs_to_stop_flag), traded) << i;
            EXPECT_EQ(bool(u->flags & _monster_was_stopped_flag), traded) << i;
        }
    }
}

} // namespace
} // namespace vesk
