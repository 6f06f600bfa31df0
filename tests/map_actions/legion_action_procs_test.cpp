// legion_action_procs_test.cpp: legions holding their line against the enemy supergroups, falling back, charging when
// hurt, and re-ordering their groups only past the desired distance and angle; melee bands choosing their target.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "band_field_fixture.h"
#include "map_actions/attack_ai.h"
#include "units/monster_commands.h"
#include "world/objects.h"

namespace vesk {
namespace {

using test::draw_counter;
using test::field;
using test::FIELD_CELL;
using test::log_capture;
using test::order_listener;
using test::soldier_at;
using test::soldier_kind;

// Runs the legion and melee procs against small battlefields and checks what they leave behind:
// movement orders heard, attack posts in the attack AI buffer, log lines, return flags and the
// "#glo" record stored on the action. The soldiers come first, then the spatial groups built from
// their positions, and only then the action and its proc call. Both procs keep their state between
// calls in that record, so several tests call a proc repeatedly on one action while moving or
// hurting soldiers in between. Others overwrite the record to choose a state or to see a bad one
// rebuilt.
constexpr world_point2d REAR = {8000, 16000}, FRONT = {18000, 16000};

// The line runs along x at y 16000, from 8000 at the rear to 18000 at the front, so "forward" in
// these tests means a larger x.
class legion_procs : public test::band_field_fixture {
protected:
    // Team 0's three soldiers at the rear of the line, team 1's soldiers where the rows put them.
    ::testing::AssertionResult field_of(const std::vector<world_point2d> &enemies, int16_t enemy_power = 10,
        short_world_distance enemy_range = 0, int friends = 3, int32_t version = GAMEPLAY_VERSION_180)
    {
        std::vector<soldier_at> soldiers;
        // Friends fill rows of twenty, 100 apart, starting at the rear point: the default three
        // stand at x 8000, 8100 and 8200.
        for (int k = 0; k < friends; ++k) soldiers.push_back({0, 0, REAR.x + (k % 20) * 100, REAR.y + (k / 20) * 100});
        for (const world_point2d &at : enemies) soldiers.push_back({1, 1, at.x, at.y});
        // Friends are pushed before enemies, so their number is also the first enemy's place in
        // the soldier list. A change to the push order has to change this too.
        first_enemy = size_t(friends);
        auto started = start_field({soldier_kind(_monster_class_melee, 10),
                                       soldier_kind(_monster_class_melee, enemy_power, enemy_range)},
            soldiers, version);
        // The groups are derived from the soldiers just placed, so they can only be built once the
        // field has started. A failed start skips this and reaches the caller's ASSERT_TRUE
        // through the returned result.
        if (started) {
            get_map_action_engine_state()->debug = true;
            build_spatial_groups();
            reset_attack_ai();
        }
        return started;
    }
    // The legion does not name soldiers itself. They go into a separate action's "subj" list, and
    // the legion gets that action's identifier as its single group, with an offset of zero. Extra
    // rows are passed on to the legion's own parameters.
    int16_t legion(std::vector<content_map_action_parameter> rows = {})
    {
        content_map_action container;
        container.parameters = {content_short_list_parameter(field("subj"), _parameter_monster_identifier, ids0())};
        const int16_t units = make_action(container);
        return make_action(content_legion_action(REAR, FRONT, {id_of(units)}, {{0, 0}}, std::move(rows)));
    }
    // Writes the position straight into the body, so nothing else learns of the move. The spatial
    // groups must be rebuilt for the procs to see it, and the attack AI is reset so that posts
    // read afterwards come from the next proc call alone.
    void move_unit(int16_t slot, world_point2d to)
    {
        body_of(slot)->location.position.x = to.x;
        body_of(slot)->location.position.y = to.y;
        build_spatial_groups();
        reset_attack_ai();
    }
    static std::string attack_posts()
    {
        char text[512];
        debug_attack_ai(text, sizeof(text));
        return text;
    }
    // The first posted group's focus, in world units.
    static double posted_focus_x()
    {
        // The focus is only available as debug text, so the x after the first "@(" is parsed; atof
        // stops at the first character that is not part of a number. The text counts in units of
        // 512, so 15000 appears as about 29.3. Without any post the result is -1, which no
        // expected focus comes near.
        const std::string text = attack_posts();
        const size_t at = text.find("@(");
        return at == std::string::npos ? -1 : atof(text.c_str() + at + 2) * 512;
    }
};

TEST_F(legion_procs, with_no_enemy_in_sight_the_legion_marches_to_the_front_of_its_line)
{
    ASSERT_TRUE(field_of({}));
    const int16_t action = legion();
    order_listener heard;
    draw_counter draws;
    EXPECT_EQ(legion_action_proc(action), 0u);
    // Marching must not consume random numbers: the counter covers the whole proc call.
    EXPECT_EQ(draws.draws, 0);
    ASSERT_EQ(heard.orders.size(), 1u);
    const test::heard_order &order = heard.orders[0];
    EXPECT_EQ(order.internal_identifier, -2);
    EXPECT_EQ(order.flags, (1 << _command_movement_formation_bit) | (1 << _command_movement_final_facing_bit));
    EXPECT_EQ(order.units, ids0());
    ASSERT_EQ(order.waypoints.size(), 1u);
    EXPECT_EQ(order.waypoints[0].x, FRONT.x);
    EXPECT_EQ(order.waypoints[0].y, FRONT.y);
    // The listener keeps adding to its list, so the first order is dropped before the second call
    // is judged. That call finds the group already sent to the front and stays silent.
    heard.orders.clear();
    legion_action_proc(action);
    EXPECT_TRUE(heard.orders.empty()) << "the same place is not ordered again";
}

// The enemy stands 15000 from the rear: seen while still, at twice that (past the visibility radius) while it comes.
TEST_F(legion_procs, an_approaching_supergroup_counts_at_twice_its_distance)
{
    for (bool approaching : {false, true}) {
        // The offset of 9000 by 12000 gives the 15000 exactly, as a 3-4-5 triangle. With a power
        // of 1000 against three soldiers of 10, an enemy that is counted keeps the legion away
        // from the front.
        ASSERT_TRUE(field_of({{REAR.x + 9000, REAR.y + 12000}}, 1000));
        // The velocity (-30, -40) is the offset (9000, 12000) reversed and scaled down, so the
        // enemy heads straight for the rear point. It is set after the groups are built and before
        // the proc reads them.
        first_spatial_supergroup->next->velocity = approaching ? world_vector2d{-30, -40} : world_vector2d{0, 0};
        // The tests take the second supergroup in the list for the enemy; this stops the run if
        // the list order ever differs.
        ASSERT_EQ(first_spatial_supergroup->next->team_index, 1);
        order_listener heard;
        legion_action_proc(legion());
        ASSERT_EQ(heard.orders.size(), 1u) << approaching;
        // Reaching the front means the enemy was ignored, which is expected only in the
        // approaching case, where its distance counts as 30000.
        const bool at_front = heard.orders[0].waypoints[0].x == FRONT.x && heard.orders[0].waypoints[0].y == FRONT.y;
        EXPECT_EQ(at_front, approaching) << approaching;
    }
}

TEST_F(legion_procs, an_enemy_reaching_back_to_the_rear_leaves_no_retreat_falling_back_when_it_can_else_charging)
{
    for (bool fallback : {true, false}) {
        // The enemy stands at x 10000 with a range of 3000, so it reaches back to 7000, behind the
        // rear at 8000. No point of the line lies out of its reach on the rear side, and its power
        // rules out an even fight.
        ASSERT_TRUE(field_of({{REAR.x + 2000, REAR.y}}, 1000, 3000));
        const int16_t fall = make_action(content_movement_action({}, {}));
        std::vector<content_map_action_parameter> rows;
        // Only the first pass names the action to fall back to. The second leaves the parameter
        // out, so the same situation has to end in a charge.
        if (fallback)
            rows.push_back(content_short_list_parameter(field("fall"), _parameter_action_identifier, {id_of(fall)}));
        const int16_t action = legion(rows);
        order_listener heard;
        const uint32_t result = legion_action_proc(action);
        // Falling back hands over: the legion asks to be deactivated while the named action
        // becomes active. Charging keeps the legion running and shows up as an attack post instead
        // of a movement order, so the heard orders stay empty in both cases.
        EXPECT_EQ(result, fallback ? _map_action_proc_deactivate_flag : 0u) << fallback;
        EXPECT_EQ(bool(get_map_action(fall)->flags & _map_action_is_active_flag), fallback) << fallback;
        EXPECT_EQ(attack_ai_buffer_used() > 0, !fallback) << fallback;
        EXPECT_TRUE(heard.orders.empty()) << fallback;
    }
}

// The enemy stands a little off the line: the nearest point of the segment is about the foot of its centre.
TEST_F(legion_procs, an_attacking_legion_only_moves_its_line_forward)
{
    // A power of 5 against three soldiers of 10 makes the legion attack rather than hold back.
    ASSERT_TRUE(field_of({{15000, 17000}}, 5));
    const int16_t action = legion();
    legion_action_proc(action);
    // Follows the furthest focus so far. The line is level, so the foot of the enemy's centre has
    // the enemy's own x; the tolerance of 16 absorbs the rounding of the printed value and the
    // "about" of the nearest point.
    double focus = 15000;
    EXPECT_NEAR(posted_focus_x(), focus, 16) << attack_posts();
    struct row {
        world_distance enemy_x;
        bool forward;
    };
    // One action serves all rows, so its stored progress carries over: 11000 is behind 15000 and
    // leaves the focus there, 16000 advances it, and 13000 is then held at 16000. The order of the
    // rows matters.
    for (row r : {row{11000, false}, row{16000, true}, row{13000, false}}) {
        move_unit(side1()[0], {r.enemy_x, 17000});
        legion_action_proc(action);
        if (r.forward) focus = r.enemy_x;
        EXPECT_NEAR(posted_focus_x(), focus, 16) << r.enemy_x << " " << attack_posts();
        EXPECT_NE(attack_posts().find("r==28.00"), std::string::npos) << "the outer attack radius";
    }
}

TEST_F(legion_procs, a_vitality_drop_counts_as_damage_only_past_its_delta_and_only_once)
{
    ASSERT_TRUE(field_of({}));
    const int16_t action = legion();
    // This first call gives the legion a vitality to compare with later; the rows below measure
    // drops against what it has stored.
    legion_action_proc(action);
    struct row {
        short_fixed drop;
        bool charges;
    };
    // A drop of exactly 256 is still tolerated and 257 is not, so the comparison is strict. The
    // last row changes nothing and must not charge, which shows that the damage of the row before
    // has been taken into account and is not counted again.
    for (row r : {row{256, false}, row{257, true}, row{0, false}}) {
        body_of(side0()[0])->vitality = short_fixed(body_of(side0()[0])->vitality - r.drop);
        // Empties the buffer so that a post found afterwards was made by this row's call and not
        // by an earlier one.
        reset_attack_ai();
        legion_action_proc(action);
        EXPECT_EQ(attack_ai_buffer_used() > 0, r.charges) << r.drop;
    }
}

TEST_F(legion_procs, groups_are_reordered_only_past_the_desired_distance)
{
    // The strong enemy makes the legion hold a place short of it, and that place shifts as the
    // enemy moves along the line.
    ASSERT_TRUE(field_of({{15000, 17000}}, 1000));
    const int16_t action = legion();
    order_listener heard;
    legion_action_proc(action);
    ASSERT_EQ(heard.orders.size(), 1u);
    struct row {
        world_distance enemy_x;
        size_t orders;
    };
    // The enemy stands 0, 1024 and 2025 from where it was at the first order. The last step alone
    // is 1001, less than the 1024 that caused no order, so the new order comes from the drift
    // added up since the last order and not from a single step.
    for (row r : {row{15000, 0}, row{16024, 0}, row{17025, 1}}) {
        heard.orders.clear();
        move_unit(side1()[0], {r.enemy_x, 17000});
        legion_action_proc(action);
        EXPECT_EQ(heard.orders.size(), r.orders) << r.enemy_x;
    }
}

TEST_F(legion_procs, a_legion_without_line_or_count_reports_and_stores_nothing)
{
    ASSERT_TRUE(field_of({}));
    struct row {
        const char *what;
        std::vector<content_map_action_parameter> rows;
        const char *line;
    };
    // Each row gets one check further than the one before: a line of one point, a full line
    // without a count, then a count outside the accepted range.
    const row rows[] = {
        {"one point of line", {content_points_parameter(field("line"), {REAR})},
            "missing or incomplete line parameter"},
        {"no count", {content_points_parameter(field("line"), {REAR, FRONT})}, "missing group count"},
        {"seven groups",
            {content_points_parameter(field("line"), {REAR, FRONT}),
                content_long_parameter(field("coun"), _parameter_integer, {7})},
            "invalid group count"},
    };
    for (const row &r : rows) {
        // The action is put together by hand so that it holds nothing but the row's parameters.
        content_map_action bare;
        bare.tag = make_tag("legi");
        bare.parameters = r.rows;
        const int16_t action = make_action(bare);
        log_capture log;
        EXPECT_EQ(legion_action_proc(action), 0u) << r.what;
        EXPECT_TRUE(log.contains(r.line)) << r.what;
        EXPECT_TRUE(log.contains("couldn't create globals")) << r.what;
        // With no record stored, a later call starts the set-up from the beginning instead of
        // using a half-filled one.
        EXPECT_FALSE(has(action, "#glo", _parameter_character)) << r.what;
    }
}

TEST_F(legion_procs, a_stored_record_it_could_not_have_written_is_built_again)
{
    ASSERT_TRUE(field_of({}));
    const int16_t action = legion();
    legion_action_proc(action);
    map_action_parameter stored;
    ASSERT_TRUE(
        get_map_action_parameter(&stored, action, _dont_resolve_links_flag, field("#glo"), _parameter_character));
    // The record is stored as characters, so the element count is also its size in bytes.
    std::vector<byte> record(size_t(stored.count));
    memcpy(record.data(), extract_parameter_array_address(&stored), record.size());
    // The stored record's fields by offset: the action's slot (24), the state (26), the group count (68) and the
    // first group's unit container (92) and state (110).
    struct damage {
        const char *what;
        size_t offset;
        int32_t value;
        size_t size;
    };
    const damage rows[] = {
        {"seven groups", 68, 7, 4},
        {"a negative group count", 68, -1, 4},
        {"a state of 2", 26, 2, 2},
        {"a slot past the table", 24, 2000, 2},
        {"a container past the table", 92, 2000, 2},
        {"a group state of 5", 110, 5, 2},
    };
    for (const damage &r : rows) {
        // Each row starts from the intact bytes, so exactly one field is wrong at a time.
        std::vector<byte> damaged = record;
        // Copies the first bytes of a 32-bit value. For the two-byte fields this takes the low
        // half, which relies on a little-endian machine.
        memcpy(damaged.data() + r.offset, &r.value, r.size);
        set_unique_map_action_parameter(action, field("#glo"), _parameter_character, int16_t(damaged.size()),
            damaged.data());
        log_capture log;
        order_listener heard;
        EXPECT_EQ(legion_action_proc(action), 0u) << r.what;
        EXPECT_TRUE(log.contains("initialized")) << r.what << "\n" << log.text();
        // The group is already in place, so an order can only mean that the memory of the earlier
        // one went with the discarded record.
        EXPECT_EQ(heard.orders.size(), 1u) << r.what << ": rebuilt, the legion orders its group afresh";
    }
    // Intact, the record is used: no new set-up and no order for a group already in place.
    set_unique_map_action_parameter(action, field("#glo"), _parameter_character, int16_t(record.size()), record.data());
    log_capture log;
    order_listener heard;
    legion_action_proc(action);
    EXPECT_FALSE(log.contains("initialized"));
    EXPECT_TRUE(heard.orders.empty());
}

TEST_F(legion_procs, an_ally_that_is_not_a_legion_is_reported)
{
    ASSERT_TRUE(field_of({}));
    // The ally exists but is an action of another kind, so the report concerns its kind and not a
    // missing action.
    const int16_t other = make_action(content_movement_action({}, {}));
    log_capture log;
    call_legion_as_ally(other);
    EXPECT_TRUE(log.contains("invalid legion ally: not a legion"));
}

// ---- melee

struct melee_record {
    uint32_t flags;
    int16_t action_index;
    int16_t state;
    int32_t formation_index;
    world_distance threshold;
};

class melee_procs : public test::band_field_fixture {
protected:
    static melee_record record_of(int16_t action)
    {
        melee_record record = {};
        // EXPECT rather than ASSERT, because the fatal form returns from the function without a
        // value and does not compile here.
        EXPECT_TRUE(get_map_action_structure(action, field("#glo"), int32_t(sizeof(record)), &record));
        return record;
    }
};

TEST_F(melee_procs, a_tight_band_attacks_an_edge_within_512_and_marches_on_one_beyond)
{
    // The two gaps sit on either side of the limit: 511 attacks, 512 already marches.
    for (world_distance gap : {511, 512}) {
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, {{0, 0, 10000, 10000}, {0, 1, 12000, 10000}}));
        get_map_action_engine_state()->debug = true;
        build_spatial_groups();
        reset_attack_ai();
        // Move the enemy so its edge lies gap from the band's centre.
        const spatial_supergroup *enemy = first_spatial_supergroup->next;
        ASSERT_NE(enemy, nullptr);
        // The edge is the centre less the radius, so the centre goes to 10000 + gap + radius. The
        // radius is read from a first build of the groups, which is why they are built twice.
        body_of(slots[1])->location.position.x = 10000 + gap + enemy->radius;
        build_spatial_groups();
        reset_attack_ai();
        // Fetched again because the rebuild may have replaced the supergroup the old pointer
        // referred to.
        enemy = first_spatial_supergroup->next;
        ASSERT_EQ(enemy->center.x - enemy->radius, 10000 + gap);
        const int16_t action = make_action(content_melee_action({identifier_of(slots[0])}));
        order_listener heard;
        EXPECT_EQ(melee_action_proc(action), 0u);
        // State 1 comes with an attack post and no order, state 0 with one order and no post.
        EXPECT_EQ(record_of(action).state, gap < 512 ? 1 : 0) << gap;
        EXPECT_EQ(attack_ai_buffer_used() > 0, gap < 512) << gap;
        ASSERT_EQ(heard.orders.size(), gap < 512 ? 0u : 1u) << gap;
        if (gap >= 512) {
            EXPECT_EQ(heard.orders[0].flags, 1 << _command_movement_formation_bit);
            EXPECT_EQ(heard.orders[0].internal_identifier, -2);
            EXPECT_EQ(heard.orders[0].waypoints[0].x, enemy->center.x);
        }
    }
}

// Two enemy bands east of ours: a weak one 6000 away and a strong one about 1000 farther, north of it.
TEST_F(melee_procs, the_band_chooses_among_supergroups_by_distance_power_state_and_targets)
{
    struct row {
        const char *what;
        int16_t state;
        bool target_far;
        bool chooses_far;
    };
    const row rows[] = {
        {"marching: the stronger one within the threshold", 0, false, true},
        {"attacking: the nearer one", 1, false, false},
        {"targets only in the farther one", 1, true, true},
    };
    for (const row &r : rows) {
        // The slots follow this list: 0 is the band, 1 the weak enemy to the east, 2 to 6 the
        // strong band at y 12500.
        std::vector<soldier_at> soldiers = {{0, 0, 4000, 10000}, {0, 1, 10000, 10000}};
        for (int k = 0; k < 5; ++k) soldiers.push_back({0, 1, world_distance(9600 + 100 * k), 12500});
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, soldiers));
        build_spatial_groups();
        const int16_t far_target = identifier_of(slots[2]);
        std::vector<content_map_action_parameter> rows_of_band;
        if (r.target_far)
            rows_of_band.push_back(
                content_short_list_parameter(field("obje"), _parameter_monster_identifier, {far_target}));
        const int16_t action = make_action(content_melee_action({identifier_of(slots[0])}, rows_of_band));
        // The record is planted to start the proc in the row's state. State and slot are ones the
        // proc accepts, so it is kept and not rebuilt. The farther band's extra distance is below
        // the threshold of 1536, which lets its strength decide while marching.
        const melee_record record = {1, action, r.state, 0, 1536};
        set_unique_map_action_parameter(action, field("#glo"), _parameter_character, int16_t(sizeof(record)), &record);
        order_listener heard;
        melee_action_proc(action);
        ASSERT_EQ(heard.orders.size(), 1u) << r.what;
        // The bands stand at y 10000 and 12500, so a waypoint on either side of 11000 tells which
        // one was chosen.
        EXPECT_EQ(heard.orders[0].waypoints[0].y > 11000, r.chooses_far) << r.what;
    }
}

TEST_F(melee_procs, a_stored_record_with_a_state_or_slot_it_could_not_have_written_is_built_again)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, {{0, 0, 4000, 10000}}));
    build_spatial_groups();
    // The action asks for formation 3 while the planted records hold 7, so the value left after
    // the run shows whether a record was kept or built again.
    const int16_t action = make_action(content_melee_action({identifier_of(slots[0])},
        {content_long_parameter(field("form"), _parameter_integer, {3})}));
    struct row {
        const char *what;
        melee_record stored;
        int32_t formation; // the record's after the run
    };
    const row rows[] = {
        {"sound", {1, action, 0, 7, 1536}, 7},
        {"a state of 2", {1, action, 2, 7, 1536}, 3},
        {"a slot past the table", {1, 2000, 0, 7, 1536}, 3},
    };
    for (const row &r : rows) {
        set_unique_map_action_parameter(action, field("#glo"), _parameter_character, int16_t(sizeof(r.stored)),
            &r.stored);
        melee_action_proc(action);
        EXPECT_EQ(record_of(action).formation_index, r.formation) << r.what;
        EXPECT_EQ(record_of(action).action_index, action) << r.what;
    }
}

TEST_F(melee_procs, without_an_enemy_the_band_has_no_target_and_without_units_it_ends)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, {{0, 0, 4000, 10000}}));
    build_spatial_groups();
    const int16_t action = make_action(content_melee_action({identifier_of(slots[0])}));
    order_listener heard;
    EXPECT_EQ(melee_action_proc(action), 0u);
    EXPECT_EQ(record_of(action).state, -1);
    EXPECT_TRUE(heard.orders.empty());
    // No soldier carries the identifier 30000, so the band comes out empty and the proc asks to be
    // deactivated.
    const int16_t empty = make_action(content_melee_action({30000}));
    EXPECT_EQ(melee_action_proc(empty), _map_action_proc_deactivate_flag);
}

TEST_F(melee_procs, a_large_band_marches_with_the_first_units_a_command_holds)
{
    struct row {
        int32_t version;
        size_t marching;
    };
    // The size of a command depends on the gameplay version: of 200 soldiers, 126 march under the
    // one and 30 under the other.
    for (row r : {row{GAMEPLAY_VERSION_180, 126}, row{GAMEPLAY_VERSION_130, 30}}) {
        std::vector<soldier_at> soldiers;
        for (int k = 0; k < 200; ++k)
            soldiers.push_back({0, 0, world_distance(2000 + (k % 20) * 150), world_distance(2000 + (k / 20) * 150)});
        soldiers.push_back({0, 1, 28000, 28000});
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, soldiers, r.version));
        build_spatial_groups();
        // The enemy was pushed last, at place 200, so the first 200 slots are the band.
        std::vector<int16_t> band(slots.begin(), slots.begin() + 200);
        const int16_t action = make_action(content_melee_action(identifiers(band)));
        order_listener heard;
        melee_action_proc(action);
        ASSERT_EQ(heard.orders.size(), 1u) << r.version;
        // The comparison covers order as well as number: the command takes the band from its
        // start, with no picking or sorting.
        const std::vector<int16_t> expected = identifiers({band.begin(), band.begin() + long(r.marching)});
        EXPECT_EQ(heard.orders[0].units, expected) << r.version;
    }
}

} // namespace
} // namespace vesk
