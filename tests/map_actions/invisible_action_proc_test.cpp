// invisible_action_proc_test.cpp: "invi" as it runs: who notices the hidden unit from where, what a sniffing
// searcher does with each draw, how long it bombards, the hand-over when the unit shows itself, and the patrol
// without route points.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "small_band_fixture.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using test::log_capture;
using test::order_listener;
using test::points_row;
using test::soldier_kind;

// Steps the search for an invisible unit one run at a time, with a single searcher and a single
// hidden unit, and judges it by the log, the orders heard and the action's stored record. The
// first run creates that record inside the action, and later runs carry on from it. Tests that
// need a certain state therefore run the procedure once, overwrite the searcher's fields in the
// record and run it again. The hidden unit mostly stands 5000 ahead, too far to be noticed on
// land, so that noticing does not disturb the state written in.
constexpr world_point2d SEARCHER = {10000, 10000};
// Where the first searcher's fields lie in the stored record.
constexpr size_t FIRST_UNIT_STATE = 42, FIRST_UNIT_DELAY = 44, FIRST_UNIT_COUNT = 45, FIRST_UNIT_SUSPICION = 46;
// Reads and writes take the whole record at this size, so the bytes that a test does not change go
// back as they were.
constexpr size_t SEARCH_RECORD_SIZE = 492;

class searchers : public test::small_band_fixture {
protected:
    // The searcher at SEARCHER facing east, the hidden unit (another team's, invisible) at the point.
    ::testing::AssertionResult field(world_point2d hidden)
    {
        // Both soldiers are of the same kind and differ in team, 0 and 1. The order fixes the
        // slots used throughout: slots[0] is the searcher and slots[1] the hidden unit.
        auto started = start_field({soldier_kind(_monster_class_melee)},
            {{0, 0, SEARCHER.x, SEARCHER.y}, {0, 1, hidden.x, hidden.y}});
        if (!started) return started;
        body_of(slots[0])->location.yaw = 0;
        get_map_action_engine_state()->debug = true;
        // The search lasts only while this flag is set; the hand-over test clears it to end the
        // search.
        unit(slots[1])->extra_flags |= _monster_is_invisible_extra_flag;
        return started;
    }
    int16_t search(std::vector<content_map_action_parameter> rows = {points_row("wayp", {{20000, 20000}})})
    {
        return make_action(content_invisible_search_action(identifier_of(slots[1]), {identifier_of(slots[0])}, rows));
    }
    // The first searcher's state, delay, count and suspicion written into the stored record.
    static void set_searcher(int16_t action, int16_t state, int8_t delay, int8_t count, int16_t suspicion)
    {
        byte stored[SEARCH_RECORD_SIZE];
        // The record exists only after the procedure has run once, so that must come first. A
        // failure here leaves this helper alone, and the calling test goes on.
        ASSERT_TRUE(get_map_action_structure(action, BAND_GLOBALS_FIELD_NAME, sizeof(stored), stored));
        // The fields are copied by offset in their exact widths: two bytes at 42, one at 44, one
        // at 45 and two at 46. A wider copy would spill into the next field.
        memcpy(stored + FIRST_UNIT_STATE, &state, 2);
        memcpy(stored + FIRST_UNIT_DELAY, &delay, 1);
        memcpy(stored + FIRST_UNIT_COUNT, &count, 1);
        memcpy(stored + FIRST_UNIT_SUSPICION, &suspicion, 2);
        set_unique_map_action_parameter(action, BAND_GLOBALS_FIELD_NAME, _parameter_character, sizeof(stored), stored);
    }
    static int16_t searcher_state(int16_t action)
    {
        byte stored[SEARCH_RECORD_SIZE];
        EXPECT_TRUE(get_map_action_structure(action, BAND_GLOBALS_FIELD_NAME, sizeof(stored), stored));
        int16_t state;
        memcpy(&state, stored + FIRST_UNIT_STATE, 2);
        return state;
    }
    // A seed whose first draw's low byte lies in [low, high].
    static uint32_t seed_drawing(int32_t low, int32_t high)
    {
        // Trying a seed uses up its first draw, so the caller must set the returned seed again
        // before the run. Seeds start at 1, which leaves 0 free to mean that none was found.
        for (uint32_t seed = 1; seed < 100000; ++seed) {
            set_random_seed(seed);
            const int32_t r = vesk_random() & 255;
            if (r >= low && r <= high) return seed;
        }
        return 0;
    }
};

// These are the numbers kept in the record, counted from MOVING as 0 to BOMBARDING as 7. A name
// put in between would shift those after it and make the tests write the wrong state.
enum : int16_t {
    MOVING,
    MOVING_DONT_INTERRUPT,
    WATCHING,
    YELLING,
    YELLING_TO_BOMBARD,
    SNIFFING,
    ATTACKING,
    BOMBARDING
};

TEST_F(searchers, a_searcher_notices_movement_in_front_within_its_distance_and_behind_only_by_suspicion)
{
    struct row {
        const char *where;
        world_point2d hidden;
        bool in_media;
        const char *entered; // null: not noticed
    };
    // The same 3000 ahead is too far on land, where the limit is 2048, but near enough in water,
    // where it is 4096. Only the state entered differs: sniffing on land, watching in water.
    const row rows[] = {
        {"in front", {SEARCHER.x + 1500, SEARCHER.y}, false, "sniffing"},
        {"in front, beyond 2048", {SEARCHER.x + 3000, SEARCHER.y}, false, nullptr},
        {"in front in water, within 4096", {SEARCHER.x + 3000, SEARCHER.y}, true, "watching media"},
        {"in front in water, beyond 4096", {SEARCHER.x + 4200, SEARCHER.y}, true, nullptr},
        {"behind at suspicion 0", {SEARCHER.x - 1000, SEARCHER.y}, false, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.where);
        // Several seeds show that these outcomes do not hang on a lucky draw.
        for (uint32_t seed : {1u, 99u, 31337u}) {
            ASSERT_TRUE(field(r.hidden));
            if (r.in_media) body_of(slots[1])->flags |= _object_on_media_flag;
            set_random_seed(seed);
            log_capture log;
            const int16_t action = search();
            order_listener heard;
            EXPECT_EQ(invisible_action_proc(action), 0u);
            if (r.entered) {
                EXPECT_TRUE(log.contains(std::string("unit 0 set to state ") + r.entered)) << log.text();
                ASSERT_FALSE(heard.orders.empty());
                // turned in place towards the hidden unit, under the action's identifier
                EXPECT_EQ(heard.orders[0].internal_identifier, get_map_action_identifier(action));
                EXPECT_EQ(heard.orders[0].waypoints[0].x, SEARCHER.x);
                EXPECT_EQ(heard.orders[0].flags, band::FINAL_FACING);
            } else {
                // A searcher that notices nothing may still enter other states, so only the two
                // that follow from noticing are ruled out.
                EXPECT_FALSE(log.contains("set to state sniffing") || log.contains("set to state watching"));
            }
        }
    }
}

TEST_F(searchers, a_sniffing_searcher_at_suspicion_42_bombards_walks_towards_or_patrols_by_its_draw)
{
    struct row {
        int32_t low, high;
        int16_t state;
    };
    // The limits follow from the 21 written into the record: draws below 21 bombard, draws from 21
    // to below twice that, 42, walk towards the hidden unit, and the rest patrol. The last two end
    // in the same state and can be told apart only by their order.
    const row rows[] = {{0, 20, YELLING_TO_BOMBARD}, {21, 41, MOVING_DONT_INTERRUPT}, {42, 255, MOVING_DONT_INTERRUPT}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.low);
        ASSERT_TRUE(field({SEARCHER.x + 5000, SEARCHER.y}));
        const int16_t action = search();
        EXPECT_EQ(invisible_action_proc(action), 0u);
        // With a delay of 0 the searcher makes its choice in the very next run.
        set_searcher(action, SNIFFING, 0, 0, 21);
        const uint32_t seed = seed_drawing(r.low, r.high);
        ASSERT_NE(seed, 0u);
        // The search for the seed has already used its draw, so the seed is set anew to make it
        // the procedure's first.
        set_random_seed(seed);
        order_listener heard;
        EXPECT_EQ(invisible_action_proc(action), 0u);
        EXPECT_EQ(searcher_state(action), r.state);
        ASSERT_EQ(heard.orders.size(), 1u);
        if (r.state == YELLING_TO_BOMBARD) {
            EXPECT_EQ(heard.orders[0].verb, _command_general);
        } else if (r.low == 21) {
            // towards the hidden unit, facing it
            EXPECT_EQ(heard.orders[0].waypoints[0].x, SEARCHER.x + 5000);
            EXPECT_EQ(heard.orders[0].flags, band::FINAL_FACING);
        } else {
            // a patrol leg round the one route point
            EXPECT_LE(std::abs(heard.orders[0].waypoints[0].x - 20000), 1536);
            // A patrol leg asks for no final facing, unlike the walk towards the hidden unit.
            EXPECT_EQ(heard.orders[0].flags, 0);
        }
    }
}

TEST_F(searchers, bombarding_goes_on_for_as_many_rounds_as_the_hidden_unit_moved_while_it_waited)
{
    for (int moves : {0, 1, 3}) {
        SCOPED_TRACE(moves);
        ASSERT_TRUE(field({SEARCHER.x + 5000, SEARCHER.y}));
        const int16_t action = search();
        EXPECT_EQ(invisible_action_proc(action), 0u);
        // The delay of 3 gives the searcher a wait during which the hidden unit's moves are
        // counted; the count itself starts at 0.
        set_searcher(action, BOMBARDING, 3, 0, 0);
        order_listener heard;
        // The limit of 60 runs only keeps a searcher that never leaves the state from looping for
        // ever; the check after the loop then fails.
        for (int run = 0; run < 60 && searcher_state(action) == BOMBARDING; ++run) {
            // The moves fall in the first runs, one in each, within the wait. For three moves the
            // unit goes to 5100, 5200 and 5300 ahead in runs 0, 1 and 2, and three bombardments
            // must follow.
            if (run < moves) move_to(slots[1], SEARCHER.x + 5000 + 100 * (run + 1), SEARCHER.y);
            EXPECT_EQ(invisible_action_proc(action), 0u);
        }
        EXPECT_EQ(searcher_state(action), MOVING);
        int bombardments = 0;
        for (const test::heard_order &order : heard.orders) bombardments += order.verb == _command_attack_location;
        EXPECT_EQ(bombardments, moves);
    }
}

TEST_F(searchers, the_hidden_unit_showing_itself_hands_over_and_ends_the_search)
{
    ASSERT_TRUE(field({SEARCHER.x + 5000, SEARCHER.y}));
    const int16_t visible = watcher();
    const int16_t action = search({points_row("wayp", {{20000, 20000}}), list_row("visi", {visible})});
    // The first run, with the unit still hidden, must neither end the search nor start the "visi"
    // action, so what follows can come only from the cleared flag.
    EXPECT_EQ(invisible_action_proc(action), 0u);
    EXPECT_FALSE(watched(visible));
    unit(slots[1])->extra_flags &= ~uint32_t(_monster_is_invisible_extra_flag);
    EXPECT_EQ(invisible_action_proc(action), _map_action_proc_deactivate_flag);
    EXPECT_TRUE(watched(visible));
}

TEST_F(searchers, without_route_points_a_searcher_still_draws_and_patrols_where_it_stands)
{
    ASSERT_TRUE(field({SEARCHER.x + 5000, SEARCHER.y}));
    const int16_t action = search({});
    EXPECT_EQ(invisible_action_proc(action), 0u);
    // Puts the searcher back to moving with no delay, so that the next run has to choose a new
    // patrol leg.
    set_searcher(action, MOVING, 0, 0, 0);
    order_listener heard;
    test::draw_counter draws;
    EXPECT_EQ(invisible_action_proc(action), 0u);
    ASSERT_EQ(heard.orders.size(), 1u);
    EXPECT_EQ(heard.orders[0].waypoints[0].x, SEARCHER.x);
    EXPECT_EQ(heard.orders[0].waypoints[0].y, SEARCHER.y);
    // The draws are made even though there is no route point to use them on. Leaving them out
    // would shift every later draw from the same generator.
    EXPECT_EQ(draws.draws, 3) << "the route point and both offsets";
}

TEST_F(searchers, a_search_without_its_one_hidden_unit_or_with_seventeen_route_points_never_starts)
{
    ASSERT_TRUE(field({SEARCHER.x + 5000, SEARCHER.y}));
    std::vector<world_point2d> route(17, world_point2d{20000, 20000});
    log_capture log;
    const int16_t too_long = search({points_row("wayp", route)});
    EXPECT_EQ(invisible_action_proc(too_long), 0u);
    EXPECT_TRUE(log.contains("too many waypoints in search group!"));
    byte stored[SEARCH_RECORD_SIZE];
    // The record is what a started search leaves behind, so its absence shows that the refusal
    // came before anything was set up.
    EXPECT_FALSE(get_map_action_structure(too_long, BAND_GLOBALS_FIELD_NAME, sizeof(stored), stored));

    // Both identifiers are taken while the units live, so the action can still name the hidden
    // unit after it is killed.
    const int16_t hidden = identifier_of(slots[1]), searcher = identifier_of(slots[0]);
    kill(slots[1]);
    const int16_t without = make_action(content_invisible_search_action(hidden, {searcher}));
    EXPECT_EQ(invisible_action_proc(without), 0u);
    EXPECT_TRUE(log.contains("unable to get the invisible unit! (or more than 1)"));
    EXPECT_FALSE(get_map_action_structure(without, BAND_GLOBALS_FIELD_NAME, sizeof(stored), stored));
}

} // namespace
} // namespace vesk
