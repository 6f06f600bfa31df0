// monster_attacks_test.cpp: which attack a unit picks in each mode, what an attack spends, the attack animation by
// pitch and its draw, and the attempt to attack with its delays.

#include <gtest/gtest.h>

#include <vector>

#include "content/projectile_writer.h"
#include "support/units_fixture.h"
#include "units/artifact_definitions.h"
#include "units/monster_attacks.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk {
namespace {

// Both coordinates of the subject's marker. The target's marker lies 4096 further along x, and
// start_with then closes that gap.
constexpr world_distance HOME = 15616;

// Every field starts at zero, and the references to other data are then set to NONE, since 0 is a
// valid index. What is not a parameter, such as repetitions, mana cost and velocity, stays 0 until
// a test fills it in.
monster_attack_definition attack_of(uint16_t flags, world_distance minimum, world_distance maximum)
{
    monster_attack_definition attack = {};
    attack.projectile_tag = file_tag(NONE);
    attack.flags = flags;
    attack.minimum_range = minimum;
    attack.maximum_range = maximum;
    attack.projectile_type = NONE;
    // Slots that a test does not fill keep NONE. The sequence test relies on such slots not
    // counting as a match.
    for (monster_attack_sequence &sequence : attack.sequences) sequence.sequence_index = NONE;
    return attack;
}

// An attack whose flags lack this one is what the tests below call a secondary attack.
constexpr uint16_t PRIMARY = _monster_attack_is_primary_flag;
constexpr uint16_t SPECIAL = _monster_attack_is_special_ability_flag;
constexpr uint16_t REFLEXIVE = _monster_attack_is_reflexive_flag;
constexpr uint16_t AMMUNITION = _monster_attack_uses_ammunition_flag;

// The target stands on the subject's spot, so that the range to it is 0: an attack with a minimum above 0 is under
// its minimum, one with a negative maximum over its maximum.
class monster_attacks : public test::units_fixture {
protected:
    ::testing::AssertionResult start_with(int32_t version, std::vector<monster_attack_definition> attacks,
        int16_t monster_class = _monster_class_melee, short_fixed maximum_mana = 0, std::vector<content_tag> extra = {})
    {
        // One kind serves both units, so the target has the same attacks as the subject. The count
        // must agree with the slots filled, and the caller keeps the list within the size of
        // kind.attacks.
        monster_definition kind = plain_kind();
        kind.monster_class = monster_class;
        kind.activation_distance = 0;
        kind.maximum_mana = maximum_mana;
        kind.number_of_attacks = int16_t(attacks.size());
        for (size_t i = 0; i < attacks.size(); ++i) kind.attacks[i] = attacks[i];
        auto started = start_units(version, {kind}, {{0, 0}, {0, 1}},
            {test::unit_marker(HOME, HOME, 0, 0), test::unit_marker(HOME + 4096, HOME, 0, 1)}, std::move(extra));
        // The failed result is passed on as it is, so that the ASSERT_TRUE around start_with
        // prints its message.
        if (!started) return started;
        game_.winning_team_index = NONE;
        subject = place(0);
        target = place(1);
        if (subject == NONE || target == NONE)
            return ::testing::AssertionFailure()
                << "the units were not placed " << subject << " " << target << " " << kind_type(0);
        // Units are not placed on top of each other: the target is moved onto the spot.
        body_of(target)->location.position = body_of(subject)->location.position;
        // The two flags and the index belong together: a test that wants no target clears the
        // flags rather than the index.
        unit(subject)->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        unit(subject)->target_monster_index = target;
        // The unit starts without ammunition or mana, even when its kind has a maximum above 0. A
        // test that needs either must set it after this call, or it is wiped here.
        unit(subject)->ammunition_count = 0;
        unit(subject)->mana = 0;
        return ::testing::AssertionSuccess();
    }
    // Works on the current subject, so start_with must have succeeded first.
    int16_t choose(int16_t mode) { return choose_monster_attack_index(subject, mode); }
    static int16_t new_artifact(const artifact_definition &definition)
    {
        // The counter gives each definition its own tag and is shared by the tests of the program.
        // It wraps after 64 definitions; one run of the two tests that use it makes 14.
        static int serial = 0;
        return new_definition(&artifact_definitions, make_tag("ta00") + tag(serial++ % 64), &definition);
    }
    // A bare object standing for an item: its owner index is its projectile type, its state its charges.
    static int16_t item(int16_t projectile_type, int16_t charges)
    {
        // The object belongs to the caller, which removes it with delete_datum when its row is
        // done.
        int16_t object = int16_t(new_datum(&object_data_globals));
        get_object_data(object)->owner_index = projectile_type;
        get_object_data(object)->state = charges;
        return object;
    }
    // Both are replaced by each start_with, so a pointer got from unit or body_of before that call
    // must not be used after it.
    int16_t subject = NONE, target = NONE;
};

TEST_F(monster_attacks, no_usable_attack_gives_none_in_every_mode)
{
    // The second case fails on ammunition alone: start_with leaves the count at 0, and with
    // repetitions at 0 the last-resort rule for negative repetitions does not apply.
    const std::vector<std::vector<monster_attack_definition>> cases = {
        {},
        {attack_of(PRIMARY | AMMUNITION, 0, 1000), attack_of(SPECIAL | REFLEXIVE | AMMUNITION, 0, 1000)},
        // A missile unit's secondary attack needs it to close on its target.
        {attack_of(0, 0, 1000)},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        ASSERT_TRUE(start_with(GAMEPLAY_VERSION_180, cases[c], _monster_class_missile));
        // The loop walks the mode values from the first to the last by counting, so it covers them
        // only while they stay consecutive.
        for (int16_t mode = _choose_best_possible_attack_index; mode <= _choose_reflexive_special_ability_attack_index;
             ++mode) {
            EXPECT_EQ(choose(mode), NONE) << "case " << c << " mode " << mode;
        }
    }
    // The secondary attack is the missile unit's once it closes.
    unit(subject)->flags |= _monster_should_close_on_target_flag;
    // This uses the units left by the last pass of the loop, so the secondary attack has to remain
    // the last case.
    EXPECT_EQ(choose(_choose_best_immediate_attack_index), 0);
}

TEST_F(monster_attacks, the_immediate_mode_takes_the_first_in_range_and_the_possible_mode_the_last_out_of_range)
{
    struct row {
        std::vector<monster_attack_definition> attacks;
        int16_t immediate, possible;
    };
    // In the first row attack 0 is under its minimum (0 < 100) and attack 1 is in range, so both
    // modes stop at 1 and never prefer attack 2. In the second row both are under their minimum:
    // the immediate mode finds nothing, while the possible mode replaces 0 by the later 1.
    const std::vector<row> rows = {
        {{attack_of(PRIMARY, 100, 1000), attack_of(PRIMARY, 0, 1000), attack_of(PRIMARY, 0, 500)}, 1, 1},
        {{attack_of(PRIMARY, 100, 1000), attack_of(PRIMARY, 200, 1000)}, NONE, 1},
        // Under the minimum after one over the maximum is refused.
        {{attack_of(PRIMARY, 0, -1), attack_of(PRIMARY, 200, 1000)}, NONE, 0},
        {{attack_of(PRIMARY, 200, 1000), attack_of(PRIMARY, 0, -1)}, NONE, 1},
        // The special ability only while the unit means to use it.
        {{attack_of(SPECIAL | PRIMARY, 0, 1000), attack_of(PRIMARY, 0, 1000)}, 1, 1},
    };
    // Units are started afresh for each row because the attacks are part of the kind's definition.
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_TRUE(start_with(GAMEPLAY_VERSION_180, rows[r].attacks));
        EXPECT_EQ(choose(_choose_best_immediate_attack_index), rows[r].immediate) << "row " << r;
        EXPECT_EQ(choose(_choose_best_possible_attack_index), rows[r].possible) << "row " << r;
    }
}

TEST_F(monster_attacks, the_special_modes_and_queries_find_the_special_ability)
{
    // The three attacks differ only in flags, so the index shows which flags a mode looks at: the
    // special mode takes the first special ability, and the reflexive mode passes over 1, which is
    // not reflexive, to reach 2.
    ASSERT_TRUE(start_with(GAMEPLAY_VERSION_180,
        {attack_of(PRIMARY, 0, 1000), attack_of(SPECIAL, 0, 1000), attack_of(SPECIAL | REFLEXIVE, 0, 1000)}));
    EXPECT_EQ(choose(_choose_special_ability_attack_index), 1);
    EXPECT_EQ(choose(_choose_reflexive_special_ability_attack_index), 2);
    // An arbitrary starting value: the check below is only that the call writes a prompt, not
    // which one. The calls further down pass nullptr, so the prompt is optional.
    int16_t prompt = 1234;
    EXPECT_EQ(get_monster_special_ability_mode(subject, &prompt), 1);
    EXPECT_NE(prompt, 1234);
    EXPECT_FALSE(special_ability_can_be_used_against_friendlies(subject));
    // Will use it: the special ability is the one chosen and nothing else is.
    unit(subject)->flags |= _monster_will_use_special_ability_flag;
    // Without the flag this mode would give 0, the primary attack in range. With it the primary
    // attack is passed over although nothing else about it has changed.
    EXPECT_EQ(choose(_choose_best_immediate_attack_index), 1);

    // The only special ability now needs ammunition, which start_with leaves at 0. The query
    // therefore reports NONE until one round is given, so it looks at whether the ability can be
    // used and not just whether the kind has one.
    ASSERT_TRUE(start_with(GAMEPLAY_VERSION_180, {attack_of(SPECIAL | REFLEXIVE | AMMUNITION, 0, 1000)}));
    EXPECT_EQ(get_monster_special_ability_mode(subject, nullptr), NONE);
    unit(subject)->ammunition_count = 1;
    EXPECT_EQ(get_monster_special_ability_mode(subject, nullptr), _special_ability_immediate);
}

TEST_F(monster_attacks, ammunition_and_mana_decide_whether_an_attack_is_usable)
{
    // One row is a version, the cost of the attack and what the unit holds. The flags get PRIMARY
    // added in the loop, so that a refusal cannot come from the attack being a secondary one.
    struct row {
        int32_t version;
        uint16_t flags;
        int16_t repetitions;
        short_fixed mana_cost;
        int8_t ammunition;
        short_fixed mana;
        bool usable;
    };
    // The rows that give mana are built around this maximum: 448 + 64 = 512 still fits, while 449
    // + 64 = 513 would go over and is refused. The 130 row is at the full 512 and is accepted all
    // the same.
    const short_fixed maximum = 512;
    const row rows[] = {
        {GAMEPLAY_VERSION_180, AMMUNITION, 1, 0, 0, 0, false},
        {GAMEPLAY_VERSION_180, AMMUNITION, 1, 0, 1, 0, true},
        // Negative repetitions: the last resort once the ammunition is gone, unless it is the special ability.
        {GAMEPLAY_VERSION_180, AMMUNITION, -1, 0, 0, 0, true},
        {GAMEPLAY_VERSION_180, AMMUNITION, -1, 0, 3, 0, false},
        {GAMEPLAY_VERSION_180, AMMUNITION | SPECIAL, -1, 0, 3, 0, true},
        {GAMEPLAY_VERSION_130, AMMUNITION, -1, 0, 0, 0, false},
        {GAMEPLAY_VERSION_180, 0, 1, 100, 0, 99, false},
        {GAMEPLAY_VERSION_180, 0, 1, 100, 0, 100, true},
        // Giving mana: refused within its amount of the maximum from 1301.
        {GAMEPLAY_VERSION_180, 0, 1, -64, 0, 448, true},
        {GAMEPLAY_VERSION_180, 0, 1, -64, 0, 449, false},
        {GAMEPLAY_VERSION_130, 0, 1, -64, 0, 512, true},
    };
    for (const row &r : rows) {
        monster_attack_definition attack = attack_of(r.flags | PRIMARY, 0, 1000);
        attack.repetitions = r.repetitions;
        attack.mana_cost = r.mana_cost;
        ASSERT_TRUE(start_with(r.version, {attack}, _monster_class_melee, maximum));
        // Set after start_with, which clears both.
        unit(subject)->ammunition_count = r.ammunition;
        unit(subject)->mana = r.mana;
        // The count is an int8_t, which a stream would print as a character without the cast.
        EXPECT_EQ(validate_monster_attack_use(subject, 0), r.usable)
            << r.version << " ammunition " << int(r.ammunition) << " mana " << r.mana << " cost " << r.mana_cost;
        // The choice takes only usable attacks; a special ability is chosen in its own mode.
        int16_t mode = (r.flags & SPECIAL) ? _choose_special_ability_attack_index : _choose_best_immediate_attack_index;
        // The kind has a single attack, so the choice is either index 0 or nothing, and it must
        // agree with the validation above.
        EXPECT_EQ(choose(mode), r.usable ? 0 : NONE);
    }
}

// The hook is a plain function without arguments, so its count has to live outside the test. Each
// check sets it back to 0 first.
int32_t draws = 0;
void count_draw()
{
    ++draws;
}

TEST_F(monster_attacks, the_attack_sequence_follows_the_pitch_with_one_draw_among_the_matching)
{
    monster_attack_definition attack = attack_of(PRIMARY, 0, 1000);
    // The second value of each entry is the sequence index that the rows expect back: 5 for
    // normal, 6 for elevated and 7 for declinated.
    attack.sequences[0] = {_sequence_normal_flag, 5, 0, 0};
    attack.sequences[1] = {_sequence_elevated_flag, 6, 0, 0};
    attack.sequences[2] = {_sequence_declinated_flag, 7, 0, 0};
    struct row {
        angle pitch;
        int16_t sequence;
    };
    // The pitch is unsigned and wraps, so 64512 stands for 65536 - 1024, a pitch of -1024. The
    // normal band thus runs from -1024 to 4095 and is not symmetric; 4096 to 32767 is elevated and
    // 32768 to 64511 declinated. The rows sit on both sides of each border.
    const row rows[] = {{0, 5}, {4095, 5}, {4096, 6}, {32767, 6}, {32768, 7}, {64511, 7}, {64512, 5}, {65535, 5}};
    set_vesk_random_draw_hook(count_draw);
    for (const row &r : rows) {
        draws = 0;
        EXPECT_EQ(get_monster_attack_sequence_index(&attack, r.pitch), r.sequence) << r.pitch;
        // One draw is spent even when a single sequence matches. Skipping it as needless would
        // shift every later number drawn from the same seed.
        EXPECT_EQ(draws, 1) << r.pitch;
    }
    // No matching sequence of either kind: sequence 0 and no draw.
    monster_attack_definition bare = attack_of(PRIMARY, 0, 1000);
    bare.sequences[0] = {_sequence_elevated_flag, 9, 0, 0};
    draws = 0;
    // A pitch of 64000 is in the declinated band, and the only sequence here is an elevated one,
    // with no normal one to fall back on. The answer is then 0, neither NONE nor the 9 of the
    // sequence that does not fit.
    EXPECT_EQ(get_monster_attack_sequence_index(&bare, 64000), 0);
    EXPECT_EQ(draws, 0);

    // Two elevated sequences: the draw picks one by its remainder.
    attack.sequences[3] = {_sequence_elevated_flag, 8, 0, 0};
    // The seed is set twice so that the test's own draw and the one inside the call give the same
    // number. An even number picks the first elevated sequence in slot order, 6, and an odd one
    // picks 8 from slot 3.
    set_random_seed(777);
    const int16_t expected = (vesk_random() % 2) == 0 ? 6 : 8;
    set_random_seed(777);
    EXPECT_EQ(get_monster_attack_sequence_index(&attack, 8000), expected);
    // The hook outlives the test unless it is removed. The checks above are all EXPECT, which do
    // not leave the test early, so this line is reached even when one fails.
    set_vesk_random_draw_hook(nullptr);
}

TEST_F(monster_attacks, a_failed_attempt_waits_longer_for_cooperative_computer_players_on_the_easy_levels)
{
    struct row {
        uint32_t options;
        int16_t player_type;
        int16_t difficulty;
        int16_t timer;
    };
    // The base delay is 15. It is tripled to 45 on kindergarten and doubled to 30 on easy, but
    // only when the game is cooperative and the owner is a computer player: the first two rows
    // each lack one of these and stay at 15.
    const row rows[] = {
        {0, _player_is_computer, _difficulty_kindergarten, 15},
        {_game_option_cooperative_flag, _player_is_human, _difficulty_kindergarten, 15},
        {_game_option_cooperative_flag, _player_is_computer, _difficulty_kindergarten, 45},
        {_game_option_cooperative_flag, _player_is_computer, _difficulty_easy, 30},
        {_game_option_cooperative_flag, _player_is_computer, _difficulty_normal, 15},
    };
    // A strike from under water at a unit on land has no solution, so the attempt fails.
    constexpr tag strike_tag = make_tag("tpms");
    projectile_definition strike = plain(DEMO_FLOATING_OBJECT_TAG);
    strike.flags |= _projectile_is_melee_attack_flag;
    monster_attack_definition attack = attack_of(PRIMARY, 0, 1000);
    // The attack names the projectile by tag, so the definition under the same tag must be among
    // the extra content passed to start_with.
    attack.projectile_tag = strike_tag;
    for (const row &r : rows) {
        ASSERT_TRUE(start_with(GAMEPLAY_VERSION_180, {attack}, _monster_class_melee, 0,
            {make_projectile_tag(strike_tag, "strike", strike)}));
        // These two flags are what makes the attempt fail. Everything else would allow it: the
        // attack is primary, costs nothing and is in range.
        body_of(subject)->flags |= _object_wholly_under_media_flag;
        body_of(target)->flags |= _object_on_ground_flag;
        game_.option_flags = r.options;
        game_.difficulty_level = r.difficulty;
        // Looked up again in each row, since start_with has set up the players anew.
        player_data *owner = try_and_get_player_data(unit(subject)->owner_player_index);
        ASSERT_NE(owner, nullptr);
        owner->type = r.player_type;
        // Cleared so that the value checked below can only be the delay set by the failed attempt.
        unit(subject)->attack_timer = 0;
        EXPECT_FALSE(try_monster_attack(subject));
        EXPECT_EQ(unit(subject)->attack_timer, r.timer) << r.options << " " << r.player_type << " " << r.difficulty;
        EXPECT_TRUE(unit(subject)->extra_flags & _monster_failed_to_attack_extra_flag);
    }
    // A unit evading an obstacle does not try at all.
    unit(subject)->attack_timer = 3;
    // Assigned rather than added, so that the exact comparison below holds. It shows that even an
    // attempt given up at once clears the chain lightning flag and sets the failed one, while the
    // timer keeps its 3.
    unit(subject)->extra_flags = _monster_chain_lightning_prevention_extra_flag;
    unit(subject)->flags |= _monster_is_evading_obstacle_to_attack_flag;
    EXPECT_FALSE(try_monster_attack(subject));
    EXPECT_EQ(unit(subject)->attack_timer, 3);
    EXPECT_EQ(unit(subject)->extra_flags, _monster_failed_to_attack_extra_flag);
}

TEST_F(monster_attacks, the_attacking_action_repeats_while_repetitions_remain_then_ends_and_drops_deferred_targets)
{
    // A row gives the repetitions left and the flags before the call, and then whether the action
    // goes on. The flags expected afterwards are compared only when it ends.
    struct row {
        int32_t version;
        int16_t repetitions_left;
        uint32_t flags, extra_flags;
        bool goes_on;
        uint32_t target_flags_after; // of valid target, target index and target location
    };
    constexpr uint32_t TARGET = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
    constexpr uint32_t ALL = TARGET | _monster_has_valid_target_location_flag;
    constexpr uint32_t DEFERRED = _monster_has_deferred_movement_command_extra_flag;
    // With 3 left and a target the action goes on; with 1 left, an aborted attack or no target it
    // ends. A deferred movement command then decides what becomes of the target: 180 drops all
    // three flags, 170 beta keeps only the valid target flag, and 160 keeps them all.
    const row rows[] = {
        {GAMEPLAY_VERSION_180, 3, TARGET, 0, true, TARGET},
        {GAMEPLAY_VERSION_180, 1, TARGET, 0, false, TARGET},
        {GAMEPLAY_VERSION_180, 3, TARGET | _monster_attack_was_aborted_flag, 0, false, TARGET},
        {GAMEPLAY_VERSION_180, 3, 0, 0, false, 0},
        {GAMEPLAY_VERSION_180, 1, ALL, DEFERRED, false, 0},
        {GAMEPLAY_VERSION_170_BETA, 1, ALL, DEFERRED, false, _monster_has_valid_target_flag},
        {GAMEPLAY_VERSION_160, 1, ALL, DEFERRED, false, ALL},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_with(r.version, {attack_of(PRIMARY, 0, 1000)}));
        monster_data *monster = unit(subject);
        monster->action = _monster_action_attacking;
        monster->action_permutation = 0;
        // While a unit attacks, this field holds the repetitions left: 3 becomes 2 and the attack
        // is repeated, while 1 was the last.
        monster->repeated_obstruction_count = r.repetitions_left;
        // The target flags set by start_with are masked out first, or the row without a target
        // would still have one. The attacked flag is set beforehand so that the check below can
        // tell that a new repetition clears it and an end leaves it.
        monster->flags = (monster->flags & ~(ALL | _monster_attack_was_aborted_flag)) | r.flags
            | _monster_has_attacked_flag;
        monster->extra_flags = r.extra_flags;
        // Puts the unit at the end of its attack animation, where the action either repeats or
        // ends.
        body_of(subject)->flags |= _object_animation_last_frame_flag;
        monster_attacking(subject);
        monster = unit(subject);
        EXPECT_EQ(monster->action == _monster_action_attacking, r.goes_on) << r.version << " " << r.flags;
        EXPECT_EQ(bool(monster->flags & _monster_has_attacked_flag), !r.goes_on);
        if (!r.goes_on) {
            EXPECT_EQ(monster->flags & ALL, r.target_flags_after) << r.version << " " << r.flags;
            // Above version 130 the deferred flag must be gone once the action ends, even at 160,
            // where the target flags are kept.
            EXPECT_EQ(bool(monster->extra_flags & DEFERRED), r.version <= GAMEPLAY_VERSION_130 && r.extra_flags);
        } else {
            EXPECT_EQ(monster->repeated_obstruction_count, r.repetitions_left - 1);
        }
    }
}

constexpr tag ARROW = make_tag("tarw");

TEST_F(monster_attacks, a_missile_reaches_further_downhill_and_lobs_at_units_well_above_it_from_close)
{
    ASSERT_TRUE(start_with(GAMEPLAY_VERSION_180, {attack_of(PRIMARY, 0, 1000)}, _monster_class_missile, 0,
        {make_projectile_tag(ARROW, "arrow", plain(DEMO_PROJECTILE_OBJECT_TAG))}));
    // The type index is known only after the content is loaded, so it is looked up here and put
    // into the attack by hand in each row.
    const int16_t arrow = type_of(ARROW);
    ASSERT_NE(arrow, NONE);
    // 13369344 / 256 = 52224: 1024 below gives (1024 x 52224) >> 16 = 816 more.
    struct row {
        const char *what;
        uint16_t flags;
        world_distance minimum, velocity_delta;
        world_distance h; // the unit's height over the target point
        int32_t range;
        bool ignores_height;
        int32_t expected_minimum, expected_maximum;
    };
    constexpr uint16_t LOB = _monster_attack_lob_to_hit_lower_nearby_units_flag;
    // The change in range is (h x 52224) >> 16, added to the maximum of 1000. For h = -1024 it is
    // -816, which gives 184, raised to 300 where that is the minimum. The lob rows put their
    // border at a range of 2048 and need more than 768 of height. For h = -100 the floor turns
    // -79.7 into -80, hence 920 and not 921.
    const row rows[] = {
        {"downhill", 0, 100, 56, 1024, 3000, false, 100, 1816},
        {"uphill", 0, 100, 56, -1024, 3000, false, 100, 184},
        {"uphill, never under the minimum", 0, 300, 56, -1024, 3000, false, 300, 300},
        {"lob from close", LOB, 300, 56, -1024, 2047, false, 0, 300},
        {"lob from too far", LOB, 300, 56, -1024, 2048, false, 300, 300},
        {"lob, not high enough", LOB, 300, 56, -768, 100, false, 300, 388},
        // The shift floors: 100 x 52224 / 65536 is 79.7.
        {"a little downhill", 0, 0, 56, 100, 3000, false, 0, 1079},
        {"a little uphill", 0, 0, 56, -100, 3000, false, 0, 920},
        {"ignoring height", 0, 100, 56, 1024, 3000, true, 100, 1000},
        {"no velocity", 0, 100, -200, 1024, 3000, false, 100, 1000},
    };
    for (const row &r : rows) {
        monster_attack_definition attack = attack_of(PRIMARY | r.flags, r.minimum, 1000);
        attack.projectile_type = arrow;
        // The speed used is the lower bound plus the delta: 200 + 56 = 256, the divisor in the
        // note above. The last row has 200 - 200 = 0, and the range must then stay as it is
        // instead of being divided by zero.
        attack.initial_velocity_lower_bound = 200;
        attack.initial_velocity_delta = r.velocity_delta;
        // The definition is shared by all rows, so the flag is written both ways. Setting it only
        // where wanted would leave it on for the row after.
        get_monster_definition(unit(subject)->type)->hack_flags = r.ignores_height
            ? uint16_t(_monster_hack_missile_attack_ignores_height_flag)
            : uint16_t(0);
        world_point3d point = body_of(subject)->location.position;
        // A positive h puts the point below the unit, which is a shot downhill.
        point.z = world_distance(point.z - r.h);
        // No row expects -1, so a result that the call fails to write shows up as a mismatch.
        int32_t minimum = -1, maximum = -1;
        monster_attack_ranges_for_height(subject, &attack, &point, r.range, &minimum, &maximum);
        EXPECT_EQ(minimum, r.expected_minimum) << r.what;
        EXPECT_EQ(maximum, r.expected_maximum) << r.what;
    }
}

TEST_F(monster_attacks, the_closest_range_preference_limits_the_choice_from_1301)
{
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_130), int32_t(GAMEPLAY_VERSION_180)}) {
        // Both attacks are in range, so the first wins without the preference. With it, 180 takes
        // the shorter reach of 500 at index 1, while 130 ignores the flag and stays at 0.
        ASSERT_TRUE(start_with(version, {attack_of(PRIMARY, 0, 2000), attack_of(PRIMARY, 0, 500)}));
        EXPECT_EQ(choose(_choose_best_immediate_attack_index), 0) << version;
        unit(subject)->extra_flags |= _monster_should_use_closest_range_attack_extra_flag;
        EXPECT_EQ(choose(_choose_best_immediate_attack_index), version > GAMEPLAY_VERSION_130 ? 1 : 0) << version;
    }
    // A secondary attack of the shortest range gives way to the primary one once the target is past its minimum.
    ASSERT_TRUE(start_with(GAMEPLAY_VERSION_180, {attack_of(PRIMARY, 0, 2000), attack_of(0, 0, 500)}));
    unit(subject)->extra_flags |= _monster_should_use_closest_range_attack_extra_flag;
    EXPECT_EQ(choose(_choose_best_immediate_attack_index), 0);
}

TEST_F(monster_attacks, attacking_a_spot_passes_over_reflexive_attacks_except_a_special_ability_from_1720)
{
    struct row {
        int32_t version;
        int16_t mode;
        int8_t action;
        int16_t expected;
    };
    // The same attack is asked for in every row. Only the special mode of an idle unit in 180
    // still gives it; the reflexive mode, a unit already attacking and the older version each
    // refuse it.
    const row rows[] = {
        {GAMEPLAY_VERSION_180, _choose_reflexive_special_ability_attack_index, _monster_action_idle, NONE},
        {GAMEPLAY_VERSION_180, _choose_special_ability_attack_index, _monster_action_idle, 0},
        {GAMEPLAY_VERSION_180, _choose_special_ability_attack_index, _monster_action_attacking, NONE},
        {GAMEPLAY_VERSION_172_BETA2, _choose_special_ability_attack_index, _monster_action_idle, NONE},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_with(r.version, {attack_of(SPECIAL | REFLEXIVE, 0, 1000)}));
        // Asked first without a spot, so that a NONE below can only come from the spot or the
        // action. It also shows that the special mode accepts a reflexive ability.
        EXPECT_EQ(choose(r.mode), 0) << "without a spot";
        unit(subject)->flags |= _monster_has_valid_target_location_flag;
        unit(subject)->action = r.action;
        EXPECT_EQ(choose(r.mode), r.expected) << r.version << " mode " << r.mode << " action " << int(r.action);
    }
}

constexpr tag WAND = make_tag("twnd"), BOLT = make_tag("tblt"), OTHER = make_tag("toth");

TEST_F(monster_attacks, a_picked_up_projectile_refills_the_artifact_in_hand_first_then_a_held_one)
{
    ASSERT_TRUE(start_with(GAMEPLAY_VERSION_180, {attack_of(PRIMARY, 0, 1000)}, _monster_class_melee, 0,
        {make_projectile_tag(WAND, "wand", plain()), make_projectile_tag(BOLT, "bolt", plain()),
            make_projectile_tag(OTHER, "other", plain())}));
    const int16_t wand = type_of(WAND), bolt = type_of(BOLT);
    ASSERT_NE(wand, NONE);
    // Copied by value, so that the changes below do not reach the shared default definition.
    artifact_definition charged = *get_default_artifact_definition();
    charged.flags = _artifact_projectile_pickup_adds_charges_flag;
    charged.maximum_charges = 5;
    // The projectile whose pickup adds charges. The row that picks up another type gets no answer
    // although there is room in hand.
    charged.projectile_types[0] = bolt;
    struct row {
        const char *what;
        uint32_t extra_flags;
        int16_t maximum;
        int16_t in_hand, held; // charges
        tag picked_up;
        int answer; // 0 none, 1 the one in hand, 2 the held one
    };
    // With a maximum of 5, 3 charges leave room and 5 do not. A maximum of NONE means no limit, so
    // even 30000 has room, whereas charges of NONE mean an item that keeps none. An artifact that
    // cannot be put away is looked for only in hand: the held one with 2 charges is passed over.
    const row rows[] = {
        {"room in hand", 0, 5, 3, 2, BOLT, 1},
        {"hand full", 0, 5, 5, 2, BOLT, 2},
        {"both full", 0, 5, 5, 5, BOLT, 0},
        {"no charges kept", 0, 5, NONE, NONE, BOLT, 0},
        {"unlimited", 0, NONE, 30000, 2, BOLT, 1},
        {"cannot be put away", _artifact_cannot_be_holstered_flag, 5, 5, 2, BOLT, 0},
        {"another projectile", 0, 5, 3, 2, OTHER, 0},
    };
    for (const row &r : rows) {
        artifact_definition definition = charged;
        definition.flags |= r.extra_flags;
        definition.maximum_charges = r.maximum;
        int16_t artifact = new_artifact(definition);
        ASSERT_NE(artifact, NONE);
        // An item leads to its artifact through its projectile type, so the wand's definition has
        // to name the artifact made for this row.
        get_projectile_definition(wand)->artifact_index = artifact;
        monster_data *monster = unit(subject);
        int16_t hand = item(wand, r.in_hand), held = item(wand, r.held);
        monster->artifact_index = artifact;
        // The object in hand is also the first in the list of held ones, so the list alone does
        // not tell the two answers apart.
        monster->carrying_object_index = hand;
        monster->held_object_count = 2;
        monster->held_object_indexes[0] = hand;
        monster->held_object_indexes[1] = held;
        int16_t expected = r.answer == 1 ? hand : r.answer == 2 ? held : int16_t(NONE);
        EXPECT_EQ(find_matching_charges_artifact(monster, type_of(r.picked_up)), expected) << r.what;
        // The units are started only once in this test, so each row removes its own items instead
        // of letting them pile up.
        delete_datum(&object_data_globals, hand);
        delete_datum(&object_data_globals, held);
    }
}

TEST_F(monster_attacks, a_charged_artifact_attack_comes_first_and_may_hide_the_units_own_from_1511)
{
    struct row {
        int32_t version;
        uint32_t flags;
        world_distance artifact_minimum;
        int16_t charges;
        int16_t immediate;
    };
    constexpr uint32_t OVERRIDES = _artifact_overrides_owner_attack_flag;
    constexpr uint32_t HIDES = OVERRIDES | _artifact_override_attack_hides_other_monster_attacks_flag;
    // The target is at range 0, so an artifact minimum of 100 puts its attack out of range. The
    // choice then falls to the unit's own attack 0, unless the artifact hides it, which gives NONE
    // in 180 but still 0 in 151.
    const row rows[] = {
        {GAMEPLAY_VERSION_180, OVERRIDES, 0, 1, ARTIFACT_ATTACK_INDEX},
        {GAMEPLAY_VERSION_180, OVERRIDES | _artifact_restrict_overrides_flag, 0, 1, 0}, // for another kind
        {GAMEPLAY_VERSION_180, OVERRIDES, 0, 0, 0},                                     // out of charges
        {GAMEPLAY_VERSION_180, OVERRIDES, 100, 1, 0},                                   // out of range: the unit's own
        {GAMEPLAY_VERSION_180, HIDES, 100, 1, NONE}, {GAMEPLAY_VERSION_151, HIDES, 100, 1, 0},
        {GAMEPLAY_VERSION_180, 0, 0, 1, 0}, // lends no attack
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_with(r.version, {attack_of(PRIMARY, 0, 1000)}, _monster_class_melee, 0,
            {make_projectile_tag(WAND, "wand", plain())}));
        artifact_definition definition = *get_default_artifact_definition();
        definition.flags = r.flags;
        // A tag that does not match the unit's kind. It is set in every row but counts only
        // together with the restrict flag, as the first two rows show.
        definition.monster_restriction_tag = make_tag("tzzz");
        definition.monster_restriction_type = NONE;
        // The same in every row: whether the attack can be used depends on the charges of the item
        // in hand, which are set below.
        definition.initial_charges_lower_bound = 1;
        definition.override_attack = attack_of(PRIMARY, r.artifact_minimum, 1000);
        int16_t artifact = new_artifact(definition);
        ASSERT_NE(artifact, NONE);
        unit(subject)->artifact_index = artifact;
        unit(subject)->carrying_object_index = item(type_of(WAND), r.charges);
        EXPECT_EQ(choose(_choose_best_immediate_attack_index), r.immediate) << r.version << " " << r.flags;
        delete_datum(&object_data_globals, unit(subject)->carrying_object_index);
        // The unit must not go on referring to the deleted item, or to the artifact, when the next
        // row starts.
        unit(subject)->carrying_object_index = NONE;
        unit(subject)->artifact_index = NONE;
    }
}

} // namespace
} // namespace vesk
