// unit_control_action_test.cpp: "ctrl" on units of a small field: its fields' effects and their order, the ones
// read only from a gameplay version on, the random ranges, the carry-over of mana and the hand-over to players.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "action_rows.h"
#include "content/map_action_world_writer.h"
#include "map_actions/world_action_procs.h"
#include "spatial_field_fixture.h"
#include "units/monster_entrances.h"
#include "units/players.h"
#include "world/markers.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// Builds one "ctrl" action at a time from parameter rows, runs it over units of a freshly started
// field and checks what it left behind. The field must be started before an action is made,
// because the slots and identifiers that name its subjects come from it. Tests write a unit's
// starting state straight into its monster or object data, run the action, then fetch the unit
// again and compare. The gameplay version is chosen when the field starts, so a test of a version
// boundary starts a new field on each side of it.
constexpr world_distance CELL = 512;

constexpr auto integer = test::integer_row;
// The values go in raw, without scaling: 65536 stands for 1.0, so 32768 in a "hefr" row is one
// half.
content_map_action_parameter fixed(const char *name, std::vector<int32_t> values)
{
    return content_fixed_parameter(test::name_tag(name), std::move(values));
}
// Carries an explicit on or off, so a test can send false; the flag rows below take only a name
// and cannot say "off".
content_map_action_parameter byte_flag(const char *name, bool on)
{
    return content_byte_flag_parameter(test::name_tag(name), on);
}
constexpr auto flag = test::flag_row;

class unit_control : public test::spatial_field_fixture {
protected:
    // n units of team 0 in a row, then m of team 1.
    ::testing::AssertionResult field(int n, int m = 0, int32_t version = GAMEPLAY_VERSION_180,
        std::vector<monster_definition> kinds = {soldier_kind(_monster_class_melee)})
    {
        std::vector<soldier_at> soldiers;
        for (int i = 0; i < n; ++i) soldiers.push_back({0, 0, 4 * CELL + i * 300, 4 * CELL});
        for (int i = 0; i < m; ++i) soldiers.push_back({0, 1, 30 * CELL + i * 300, 30 * CELL});
        return start_field(std::move(kinds), soldiers, version);
    }
    // Takes slots and turns them into identifiers, so the units must still be in their slots when
    // this is called. The result is kept in a local because the action is deleted before
    // returning; nothing an action stores can reach the next call.
    uint32_t control(const std::vector<int16_t> &of_slots, std::vector<content_map_action_parameter> rows)
    {
        int16_t action = make_action(content_unit_control_action(identifiers(of_slots), std::move(rows)));
        uint32_t result = unit_control_action_proc(action);
        delete_map_action(action);
        return result;
    }
    // Same run as control(), but the identifiers are passed on as given. It serves tests that hold
    // marker identifiers rather than slots, such as the one that hides its unit first.
    uint32_t control_markers(const std::vector<int16_t> &marker_identifiers,
        std::vector<content_map_action_parameter> rows)
    {
        int16_t action = make_action(content_unit_control_action(marker_identifiers, std::move(rows)));
        uint32_t result = unit_control_action_proc(action);
        delete_map_action(action);
        return result;
    }
};

// Table test: each row starts its own field at its own version, prepares the unit, runs the rows
// and checks the result. Fields that are not read at a version must leave the prepared value
// alone, and the action still has to report success.
TEST_F(unit_control, each_field_sets_what_it_names_and_the_action_always_succeeds)
{
    // before may be null when the fresh unit will do as it is; check is called without a test for
    // null, so a row must supply it.
    struct row {
        const char *what;
        int32_t version;
        std::vector<content_map_action_parameter> rows;
        std::function<void(monster_data *, object_data *)> before;
        std::function<void(const monster_data *, const object_data *)> check;
    };
    // The two "exp+" limits come from a start of 10: 10 - 300 = -290 is held at 0, and 10 + 300 =
    // 310 is held at 255. Rows in pairs, such as "amm+" at 1300 and at the default version, show
    // the same input with and without the version gate.
    const row rows[] = {
        {"amm+ 100 on 50 wraps negative and gives 0", GAMEPLAY_VERSION_180, {integer("amm+", 100)},
            [](monster_data *m, object_data *) { m->ammunition_count = 50; },
            [](const monster_data *m, const object_data *) {
                // 50 + 100 = 150, which in a signed byte is -106; the negative count then becomes
                // 0. This differs from "exp+", where a sum that is too large stops at the top of
                // its range.
                EXPECT_EQ(m->ammunition_count, 0);
                EXPECT_TRUE(m->display_dirty_flags & _monster_ammunition_dirty_flag);
            }},
        {"amm+ 5 on 50", GAMEPLAY_VERSION_180, {integer("amm+", 5)},
            [](monster_data *m, object_data *) { m->ammunition_count = 50; },
            [](const monster_data *m, const object_data *) { EXPECT_EQ(m->ammunition_count, 55); }},
        {"amm+ is not read at 1300", GAMEPLAY_VERSION_130, {integer("amm+", 5)},
            [](monster_data *m, object_data *) { m->ammunition_count = 50; },
            [](const monster_data *m, const object_data *) { EXPECT_EQ(m->ammunition_count, 50); }},
        {"exp+ -300 gives 0", GAMEPLAY_VERSION_180, {integer("exp+", -300)},
            [](monster_data *m, object_data *) { m->experience = 10; },
            [](const monster_data *m, const object_data *) { EXPECT_EQ(m->experience, 0); }},
        {"exp+ 300 gives 255", GAMEPLAY_VERSION_180, {integer("exp+", 300)},
            [](monster_data *m, object_data *) { m->experience = 10; },
            [](const monster_data *m, const object_data *) { EXPECT_EQ(m->experience, 255); }},
        {"exp+ is not read at 1510", GAMEPLAY_VERSION_151, {integer("exp+", 300)},
            [](monster_data *m, object_data *) { m->experience = 10; },
            [](const monster_data *m, const object_data *) { EXPECT_EQ(m->experience, 10); }},
        {"lhfr larger than the vitality leaves 1", GAMEPLAY_VERSION_180, {fixed("lhfr", {100 * 65536})},
            [](monster_data *, object_data *o) { o->vitality = 40; },
            [](const monster_data *m, const object_data *o) {
                // The loss is 100.0 against a vitality of 40, so plain subtraction would go below
                // zero. The unit is left with 1, and its identifier shows that it was not removed.
                EXPECT_EQ(o->vitality, 1);
                EXPECT_NE(m->identifier, 0);
            }},
        {"rhfr is held to the maximum", GAMEPLAY_VERSION_180, {fixed("rhfr", {100 * 65536})},
            [](monster_data *, object_data *o) { o->vitality = 40; },
            [](const monster_data *, const object_data *o) { EXPECT_EQ(o->vitality, o->maximum_vitality); }},
        {"hefr 0.5 gives half the maximum", GAMEPLAY_VERSION_180, {fixed("hefr", {32768})},
            [](monster_data *, object_data *o) { o->vitality = 3; },
            [](const monster_data *, const object_data *o) { EXPECT_EQ(o->vitality, o->maximum_vitality / 2); }},
        {"ammo keeps the low byte", GAMEPLAY_VERSION_180, {integer("ammo", 0x107)}, nullptr,
            [](const monster_data *m, const object_data *) { EXPECT_EQ(m->ammunition_count, 7); }},
        {"igno 0 restores visibility and autotargeting", GAMEPLAY_VERSION_180, {byte_flag("igno", false)},
            [](monster_data *m, object_data *) {
                // Sets the three bits that "igno" 0 should clear; without this the checks would
                // pass on a unit that never had them.
                m->flags |= _monster_ignores_user_commands_flag;
                m->extra_flags |= _monster_has_no_visibility_extra_flag | _monster_does_not_autotarget_extra_flag;
            },
            [](const monster_data *m, const object_data *) {
                EXPECT_FALSE(m->flags & _monster_ignores_user_commands_flag);
                EXPECT_FALSE(m->extra_flags & _monster_has_no_visibility_extra_flag);
                EXPECT_FALSE(m->extra_flags & _monster_does_not_autotarget_extra_flag);
            }},
        {"igno 0 with dnat 1 keeps autotargeting off", GAMEPLAY_VERSION_180,
            {byte_flag("igno", false), byte_flag("dnat", true)},
            [](monster_data *m, object_data *) { m->extra_flags |= _monster_has_no_visibility_extra_flag; },
            [](const monster_data *m, const object_data *) {
                // The autotargeting bit was not set beforehand, so finding it now shows that
                // "dnat" 1 took effect and that "igno" 0 in the same action did not clear it.
                EXPECT_FALSE(m->extra_flags & _monster_has_no_visibility_extra_flag);
                EXPECT_TRUE(m->extra_flags & _monster_does_not_autotarget_extra_flag);
            }},
        {"igno 0 at 1300 leaves autotargeting", GAMEPLAY_VERSION_130, {byte_flag("igno", false)},
            [](monster_data *m, object_data *) {
                m->extra_flags |= _monster_has_no_visibility_extra_flag | _monster_does_not_autotarget_extra_flag;
            },
            [](const monster_data *m, const object_data *) {
                // At 1300 "igno" 0 already gives visibility back, but the autotargeting bit set
                // above has to survive.
                EXPECT_FALSE(m->extra_flags & _monster_has_no_visibility_extra_flag);
                EXPECT_TRUE(m->extra_flags & _monster_does_not_autotarget_extra_flag);
            }},
        {"unco 1 sets the uncontrollable bits", GAMEPLAY_VERSION_180, {byte_flag("unco", true)}, nullptr,
            [](const monster_data *m, const object_data *) {
                EXPECT_TRUE(m->flags & _monster_ignores_user_commands_flag);
                // Compares against the whole mask because 0x80002 holds two bits; a plain truth
                // test would pass with only one of them set.
                EXPECT_EQ(m->extra_flags & 0x80002u, 0x80002u);
            }},
        {"ngtf is read above 1800 only", GAMEPLAY_VERSION_180_BETA, {byte_flag("ngtf", true)}, nullptr,
            [](const monster_data *m, const object_data *) {
                // This row runs at 1800 itself, the last version that ignores the field; the next
                // row runs the same input at 1801.
                EXPECT_FALSE(m->extra_flags & _monster_is_netgame_target_extra_flag);
            }},
        {"ngtf at 1801", GAMEPLAY_VERSION_180_BETA2, {byte_flag("ngtf", true)}, nullptr,
            [](const monster_data *m, const object_data *) {
                EXPECT_TRUE(m->extra_flags & _monster_is_netgame_target_extra_flag);
            }},
        {"held freezes as stone", GAMEPLAY_VERSION_180, {byte_flag("held", true)}, nullptr,
            [](const monster_data *m, const object_data *) {
                EXPECT_TRUE(m->extra_flags & _monster_immobile_extra_flag);
                // The immobile bit alone is not enough: the unit's action and its permutation must
                // both change to the stoned ones.
                EXPECT_EQ(m->action, _monster_action_stoned);
                EXPECT_EQ(m->action_permutation, _monster_action_permutation_stoned);
            }},
        {"nena, expe and lesu keep their low bytes", GAMEPLAY_VERSION_180,
            {integer("nena", 3), integer("expe", 0x1FE), integer("lesu", 4)}, nullptr,
            [](const monster_data *m, const object_data *) {
                EXPECT_EQ(m->original_name_string_index, 3);
                // 0x1FE is 510, and its low byte is 0xFE, or 254. Setting the experience with
                // "expe" cuts the value to a byte, whereas "exp+" holds a sum at 255.
                EXPECT_EQ(m->experience, 0xFE);
                EXPECT_EQ(m->battles_survived, 4);
                EXPECT_TRUE(m->display_dirty_flags & _monster_name_dirty_flag);
            }},
        {"tran 1 draws the body transparently", GAMEPLAY_VERSION_180, {byte_flag("tran", true)}, nullptr,
            [](const monster_data *, const object_data *o) {
                EXPECT_TRUE(o->flags & _object_is_rendered_transparently_flag);
            }},
        {"onii 1 from half a disappearance turns it round", GAMEPLAY_VERSION_180, {byte_flag("onii", true)},
            [](monster_data *, object_data *o) {
                // Puts the body 10 ticks into a disappearance, so that "onii" meets a transfer
                // already under way.
                o->transfer_mode = _transfer_mode_transparent_disappearing;
                o->transfer_phase = 10;
            },
            [](const monster_data *, const object_data *o) {
                EXPECT_EQ(o->transfer_mode, _transfer_mode_transparent_appearing);
                // 10 ticks gone out of a period of 30 become 30 - 10 = 20 ticks into the
                // appearance, so the body carries on from the matching point instead of starting
                // again at 0.
                EXPECT_EQ(o->transfer_phase, 20);
                EXPECT_EQ(o->transfer_period, 30);
            }},
        {"smht below the ground stands on it", GAMEPLAY_VERSION_180, {integer("smht", -500)}, nullptr,
            [](const monster_data *m, const object_data *o) {
                // The ground is read at the body's own x and y after the action, so the check
                // holds whatever the slope there is. A height of -500 is raised to the ground,
                // which makes the height over the mesh 0.
                const world_point2d at = {o->location.position.x, o->location.position.y};
                EXPECT_EQ(o->location.position.z, get_mesh_height(&at, _true_height));
                EXPECT_EQ(m->height_over_mesh, 0);
            }},
        {"imht raises over the ground", GAMEPLAY_VERSION_180, {integer("imht", 300)}, nullptr,
            [](const monster_data *m, const object_data *) { EXPECT_EQ(m->height_over_mesh, 300); }},
        {"smht is not read at 1510", GAMEPLAY_VERSION_151, {integer("smht", 700)}, nullptr,
            [](const monster_data *m, const object_data *) { EXPECT_EQ(m->height_over_mesh, 0); }},
    };
    for (const row &r : rows) {
        // Adds the row's description to a failure message; the checks sit in lambdas, whose line
        // alone would not tell which values ran.
        SCOPED_TRACE(r.what);
        // A new field for each row keeps flags, vitality and version from leaking into the next. A
        // failed ASSERT leaves the whole test, so later rows are not run.
        ASSERT_TRUE(field(1, 0, r.version));
        monster_data *m = unit(slots[0]);
        object_data *o = body_of(slots[0]);
        if (r.before) r.before(m, o);
        EXPECT_EQ(control({slots[0]}, r.rows), _map_action_proc_succeeded_flag);
        // The unit is looked up again rather than through m, since an action may remove it. The
        // assertion comes before check, which reads through the pointer without testing it.
        ASSERT_NE(unit(slots[0]), nullptr);
        r.check(unit(slots[0]), body_of(slots[0]));
    }
}

// Hides the unit, brings it on with "visi" and the listed entrances, and tells which entrance was
// taken by the length of the fade. At 1510 "fade" with "tain" gives 60 ticks and "fade" alone
// gives none; at 1511 the same pair gives the 30 of the fade.
TEST_F(unit_control, bringing_units_on_takes_the_fade_entrance_only_above_1510)
{
    struct row {
        int32_t version;
        std::vector<const char *> entrances;
        int8_t fade_ticks; // of the copy fading in; 0 for none, the unit shown at once
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_151, {"fade", "tain"}, 60},
        {1511, {"fade", "tain"}, 30},
        {GAMEPLAY_VERSION_151, {"fade"}, 0},
        {GAMEPLAY_VERSION_151, {"fade", "vrel"}, 30},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(field(1, 0, r.version));
        // Read before the unit is hidden, then used both to hide it and to name it as the action's
        // subject.
        const int16_t marker_identifier = marker(0)->identifier;
        make_monster_invisible(marker_identifier, NONE);
        std::vector<content_map_action_parameter> rows = {flag("visi")};
        for (const char *entrance : r.entrances) rows.push_back(flag(entrance));
        control_markers({marker_identifier}, rows);
        int8_t ticks = 0;
        // The copy that fades in is a projectile owned by the unit, so the table is searched by
        // owner. Entries that give no projectile are skipped, and ticks stays 0 when none belongs
        // to the unit, which is the expected result for a unit shown at once.
        for (int16_t i = 0; i < projectile_data_globals.count; ++i) {
            const projectile_data *p = try_and_get_projectile_data(i);
            if (p && p->owner_monster_index == slots[0]) ticks = get_object_data(p->object_index)->transfer_period;
        }
        // The number of entrances is printed with the version because three of the rows share
        // 1510.
        EXPECT_EQ(ticks, r.fade_ticks) << r.version << " " << r.entrances.size();
    }
}

TEST_F(unit_control, eliminating_the_team_stops_the_action_before_the_kill)
{
    // Slots 0 and 1 are team 0 and slot 2 is team 1, so the two subjects belong to different
    // teams.
    ASSERT_TRUE(field(2, 1));
    // The first subject's team goes; the other subject, of team 1, is neither killed nor changed.
    const int16_t other = slots[2], other_identifier = unit(other)->identifier;
    // "kill" and "expe" are probes: had the action gone on after "elim", the other unit would be
    // dead or have an experience of 9.
    EXPECT_EQ(control({slots[0], other}, {flag("elim"), integer("kill", 1), integer("expe", 9)}),
        _map_action_proc_succeeded_flag);
    EXPECT_TRUE(team_has_been_eliminated(0));
    EXPECT_FALSE(team_has_been_eliminated(1));
    ASSERT_NE(unit(other), nullptr);
    // A slot can be taken by a new unit, so a pointer that is not null does not prove survival;
    // the identifier has to match too.
    EXPECT_EQ(unit(other)->identifier, other_identifier);
    EXPECT_NE(unit(other)->experience, 9);
}

TEST_F(unit_control, kill_ends_the_units_from_1301_only)
{
    struct row {
        int32_t version;
        bool dead;
    };
    // 1300 and 1301 are the two sides of the boundary. The value of "kill" is 0 in both runs, so a
    // zero value still kills once the field is read.
    for (const row &r : {row{GAMEPLAY_VERSION_130, false}, row{1301, true}}) {
        ASSERT_TRUE(field(1, 0, r.version));
        int16_t identifier = unit(slots[0])->identifier;
        control({slots[0]}, {integer("kill", 0)});
        const monster_data *m = unit(slots[0]);
        // Dead means that the slot is empty or now holds a unit with another identifier.
        EXPECT_EQ(!m || m->identifier != identifier, r.dead) << r.version;
    }
}

TEST_F(unit_control, delete_with_kill_from_1511_counts_a_death_instead)
{
    struct row {
        int32_t version;
        int32_t deaths_counted; // by the kill's statistics, beyond the deletion's
    };
    for (const row &r : {row{GAMEPLAY_VERSION_151, 0}, row{1511, 1}}) {
        ASSERT_TRUE(field(1, 0, r.version));
        int16_t identifier = unit(slots[0])->identifier;
        const unit_statistics *before = get_unit_statistics(unit(slots[0])->unit_type);
        ASSERT_NE(before, nullptr);
        // Copied as a number before the action runs, because before points to statistics that the
        // action is expected to change.
        const int32_t alive = before->current_count;
        // Saved now, since the unit may be gone when its statistics are looked up again.
        const int16_t unit_type = unit(slots[0])->unit_type;
        // Both removals are asked for in one action. If each lowered the count, it would fall by 2
        // instead of 1.
        control({slots[0]}, {flag("dele"), integer("kill", 1)});
        const monster_data *m = unit(slots[0]);
        EXPECT_TRUE(!m || m->identifier != identifier) << r.version;
        // Either way the unit is counted gone once, never twice.
        EXPECT_EQ(get_unit_statistics(unit_type)->current_count, alive - 1) << r.version;
    }
}

// Runs the "heig" field twice over three markers: first with equal ends, which must leave the
// random seed untouched, then with a true range, which must use one draw for each marker in the
// order given.
TEST_F(unit_control, marker_height_adds_the_value_or_a_draw_in_the_range)
{
    ASSERT_TRUE(field(3));
    const std::vector<int16_t> markers = {int16_t(FIRST_ASSIGNED_MARKER_IDENTIFIER),
        int16_t(FIRST_ASSIGNED_MARKER_IDENTIFIER + 1), int16_t(FIRST_ASSIGNED_MARKER_IDENTIFIER + 2)};
    // Looks the markers up again on each call, so the result is a snapshot that can be compared
    // with a later one.
    auto heights = [&] {
        std::vector<int32_t> z;
        for (int16_t id : markers) z.push_back(get_marker_by_identifier(_marker_monster, id)->location.position.z);
        return z;
    };
    std::vector<int32_t> start = heights();
    // Taken just before the action, so an unneeded draw would show as a changed seed. Extra draws
    // matter because they shift the numbers that later callers get.
    uint32_t seed = get_random_seed();
    control_markers(markers, {content_long_parameter(make_tag("heig"), _parameter_world_distance, {100, 100})});
    EXPECT_EQ(get_random_seed(), seed) << "equal elements draw nothing";
    for (size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(heights()[i], start[i] + 100);

    start = heights();
    // The generator and the expected list start from the same seed, so draws[i] belongs to marker
    // i only if nothing else draws in between.
    set_random_seed(99);
    std::vector<uint16_t> draws = test::upcoming_draws(99, 3);
    control_markers(markers, {content_long_parameter(make_tag("heig"), _parameter_world_distance, {100, 300})});
    for (size_t i = 0; i < markers.size(); ++i) {
        // The range is 300 - 100 = 200 wide. A draw of 450 gives 450 % 200 = 50, a rise of 150;
        // the largest rise is 299, so the upper end is never reached.
        EXPECT_EQ(heights()[i], start[i] + 100 + draws[i] % 200);
        EXPECT_LT(heights()[i], start[i] + 300);
    }
}

// Twenty units share one range, and each must get its own draw, in slot order. One draw too many
// or too few would shift the expected values of the units after it.
TEST_F(unit_control, a_health_range_draws_once_per_unit_inside_it)
{
    ASSERT_TRUE(field(20));
    set_random_seed(5);
    std::vector<uint16_t> draws = test::upcoming_draws(5, 20);
    control(slots, {fixed("hefr", {16384, 49152})});
    for (size_t i = 0; i < slots.size(); ++i) {
        const object_data *o = body_of(slots[i]);
        // The ends 0.25 and 0.75 are 64 and 192 in 256ths, 128 apart. A draw of 32768 gives 64 +
        // 64 = 128, half the maximum; a draw of 0 gives a quarter, and 65535 gives 191, just short
        // of three quarters.
        int32_t expected = (o->maximum_vitality * (64 + ((128 * int32_t(draws[i])) >> 16))) >> 8;
        EXPECT_EQ(o->vitality, expected) << i;
        EXPECT_GE(o->vitality, o->maximum_vitality / 4);
        EXPECT_LT(o->vitality, o->maximum_vitality * 3 / 4);
    }
}

// The amount is held to each unit's maximum in turn, and the held amount, not the one first asked
// for, goes on to the next unit. The result therefore depends on the order of the subjects.
TEST_F(unit_control, mana_clamped_by_one_unit_carries_on_to_the_next)
{
    monster_definition low = soldier_kind(_monster_class_melee), high = soldier_kind(_monster_class_melee);
    low.maximum_mana = 10;
    high.maximum_mana = 40;
    struct row {
        std::vector<int16_t> kinds;
        std::vector<int16_t> mana;
    };
    // The amount asked for is 20. With the low kind first it is cut to 10, and the high kind gets
    // 10 although it could hold 40; with the high kind first that unit gets the full 20 and only
    // the low one is cut.
    const row rows[] = {{{0, 1}, {10, 10}}, {{1, 0}, {20, 10}}};
    for (const row &r : rows) {
        std::vector<soldier_at> soldiers;
        for (size_t i = 0; i < r.kinds.size(); ++i)
            soldiers.push_back({r.kinds[i], 0, 4 * CELL + int(i) * 300, 4 * CELL});
        // Calls start_field directly because the two soldiers need different kinds, which field()
        // cannot give.
        ASSERT_TRUE(start_field({low, high}, soldiers));
        control(slots, {fixed("mana", {20 * 256})});
        EXPECT_EQ(unit(slots[0])->mana, r.mana[0]);
        EXPECT_EQ(unit(slots[1])->mana, r.mana[1]);
    }
}

TEST_F(unit_control, detaching_to_a_teammate_counts_the_live_players_other_than_the_captain)
{
    // Team 0: players 1 (its captain), 3, 4 and 5, of whom 3 has dropped; team 1: player 2.
    joining = {test::joining_player(1, 0), test::joining_player(2, 1), test::joining_player(3, 0, 1),
        test::joining_player(4, 0, 1), test::joining_player(5, 0, 1)};
    ASSERT_TRUE(field(1, 1));
    // Asked of the team rather than assumed, since the count in "deta" leaves the captain out.
    int16_t captain = get_team_data(0)->captain_player_index;
    std::vector<int16_t> others;
    // Collects the teammates in order of player index, the order in which the expected owner is
    // counted below.
    for (int16_t i = 0; i < player_data_globals.count; ++i)
        if (get_player_data(i)->team_index == 0 && i != captain) others.push_back(i);
    // Guards the fixed indexes used below.
    ASSERT_EQ(others.size(), 3u);
    get_player_data(others[0])->flags |= _player_has_been_dropped_flag;
    // others[0] has dropped and is not counted, so 1 means others[1] and 2 means others[2].
    control({slots[0]}, {integer("deta", 2)});
    EXPECT_EQ(unit(slots[0])->owner_player_index, others[2]);

    unit(slots[0])->owner_team_index = NONE;
    // The owner is now others[2], while "deta" 1 would choose others[1]; a unit that was wrongly
    // handled would therefore show a changed owner.
    const int8_t owner = unit(slots[0])->owner_player_index;
    control({slots[0]}, {integer("deta", 1)});
    EXPECT_EQ(unit(slots[0])->owner_player_index, owner) << "a unit without a team is passed over";
}

} // namespace
} // namespace vesk
