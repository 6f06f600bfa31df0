// object_tracking_test.cpp: camera tracking on a loaded map with real objects: what may be offered, the five
// entries, ageing and the choice, blends and jumps, the pause, and the proof that tracking never changes the game.

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_content.h"
#include "content/observer_writer.h"
#include "render/render.h"
#include "shell/input.h"
#include "shell/object_tracking.h"
#include "shell/observer.h"
#include "shell/vesk.h"
#include "support/monster_definition_slots.h"
#include "support/object_fixture.h"
#include "support/world_determinism.h"
#include "units/monsters.h"
#include "world/random.h"

namespace vesk {
namespace {

// Fixture that drives the camera tracker by hand on a small map. A test calls start(), places
// objects with make(), offers them through add_tracking_object() and lets tick() age the list and
// choose what to follow; results are read from the live tracking list and tracking data. The map,
// the observer and the global game clock and flags are shared state, so SetUp() resets them and
// TearDown() undoes them in order, the observer before the objects.
class tracking_fixture : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        // Static, so initialize_observer() runs once per process however many tests use the
        // fixture; what belongs to one map is set up in start() instead.
        static bool observer_started = false;
        if (!observer_started) initialize_observer();
        observer_started = true;
        game_.game_time = 1000;
        game_.flags = 0;
        game_.option_flags = _game_option_camera_tracking_initially_on_flag;
    }
    void TearDown() override
    {
        end_observer();
        dispose_camera_control_from_old_map();
        if (monsters_started) dispose_monsters_from_old_map();
        monsters_started = false;
        // The buffer belongs to a vector local to one test, so the global pointer must not outlive
        // that test.
        visibility_front_buffer = nullptr;
        game_.option_flags = 0;
        object_fixture::TearDown();
    }
    // A flat map 64 cells a side with the camera on it and tracking on.
    void start()
    {
        // A test may call start() several times, as the blending test does for each row, so the
        // previous map's observer is disposed of before the new map is made.
        end_observer();
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, test::flat_map(2, 2),
            {make_observer_physics_constants_tag(make_tag("obpc"), "camera",
                *get_default_observer_physics_constants())}));
        ASSERT_TRUE(initialize_observer_for_new_map(make_tag("obpc")));
        // Set only once the observer has its map, so end_observer() never disposes of one that
        // failed to start.
        observer_map = true;
        initialize_camera_control_for_new_map();
        // Tracking comes on through the option flag that SetUp() puts in game_.option_flags;
        // without it add_tracking_object() would leave the list empty.
        ASSERT_TRUE(get_camera_control_flags() & _camera_controlled_by_object_tracking_flag);
    }
    // An object of the given owner and priority, moving fast enough to be followed unless it is a unit.
    int16_t make(world_distance x, world_distance y, int8_t owner, uint8_t priority, int16_t speed = 10)
    {
        new_object_data data = at(x, y, 0);
        data.owner = owner;
        data.tracking_priority = 0; // offered by hand below, after its velocity is set
        // Motion is along x only. The default of 10 is enough for scenery or a projectile to be
        // offered, while 4 and -10 are refused; a unit is accepted even at 0.
        data.location.velocity = {speed, 0, 0};
        int16_t index = new_object(&data);
        object_data *object = get_object_data(index);
        object->tracking_priority = priority;
        // The object stands at z 0, and the tracker's target for a followed unit is expected at z
        // 100, which is this height.
        object->height1 = 100;
        return index;
    }
    // A reference into the live list: its values change with later ticks and offers, so tests copy
    // a duration they mean to compare later.
    static const tracking_list_entry &entry(int i) { return get_tracking_list()[i]; }
    static int occupied()
    {
        int count = 0;
        for (int i = 0; i < MAXIMUM_NUMBER_OF_TRACKED_ITEMS; ++i) count += entry(i).object_index != NONE;
        return count;
    }
    // Returns the slot, or NONE when the object is not listed. NONE is no valid index for entry(),
    // so a lookup through find() needs the object to be listed.
    static int find(int16_t object_index)
    {
        for (int i = 0; i < MAXIMUM_NUMBER_OF_TRACKED_ITEMS; ++i) {
            if (entry(i).object_index == object_index) return i;
        }
        return NONE;
    }
    // A map with one unit offered and followed.
    tracking_globals *follow_one_unit()
    {
        // The unit is only listed by the offer; the tick after it makes the tracker choose it. The
        // pointer returned is writable, which lets a test set the orbit state directly.
        start();
        add_tracking_object(make(10000, 10000, _object_is_monster, 100, 0));
        tick();
        return get_tracking_data();
    }
    void tick()
    {
        // The update sees the time before the increment, so after tick() the moment just handled
        // is game_time - 1. The orbit test's arithmetic depends on this order.
        update_camera_tracking();
        ++game_.game_time;
    }

    bool monsters_started = false;
    void end_observer()
    {
        // Does nothing when no observer is active, so start(), run() and TearDown() can each call
        // it without knowing what came before.
        if (observer_map) dispose_observer_from_old_map();
        observer_map = false;
    }

    bool observer_map = false;
};

// Asks object_can_be_tracked() about objects that differ in one respect at a time, then checks
// that add_tracking_object() keeps to the same answers and also refuses while tracking is off.
TEST_F(tracking_fixture, only_visible_moving_things_and_units_other_than_ambient_life_are_offered)
{
    start();
    int16_t moving = make(3000, 3000, _object_is_scenery, 0);
    int16_t slow = make(3000, 3000, _object_is_scenery, 0, 4);
    int16_t backwards = make(3000, 3000, _object_is_scenery, 0, -10);
    int16_t unit = make(4000, 3000, _object_is_monster, 0, 0);
    int16_t ambient = make(4000, 3000, _object_is_monster, 0, 0);
    // The animal's unit is of a definition of the ambient-life class.
    initialize_monsters();
    initialize_monsters_for_new_map();
    // Tells TearDown() to dispose of the monsters, which only this test sets up.
    monsters_started = true;
    int16_t soldier_slot = int16_t(new_datum(&monster_data_globals));
    int16_t animal_slot = int16_t(new_datum(&monster_data_globals));
    // The ambient-life class is reached in steps: the object's owner_index names a monster, the
    // monster's type names definition 7, and that definition carries the class. Both units are
    // otherwise made alike.
    get_object_data(unit)->owner_index = soldier_slot;
    get_object_data(ambient)->owner_index = animal_slot;
    get_monster_data(animal_slot)->type = 7;
    test::monster_definition_slot(7)->monster_class = _monster_class_ambient_life;
    // Same place and speed as the moving object, so the invisible flag alone accounts for its
    // refusal.
    int16_t hidden = make(3000, 3000, _object_is_scenery, 0);
    get_object_data(hidden)->flags |= _object_is_invisible_flag;
    EXPECT_TRUE(object_can_be_tracked(moving));
    EXPECT_FALSE(object_can_be_tracked(slow));
    EXPECT_FALSE(object_can_be_tracked(backwards));
    EXPECT_TRUE(object_can_be_tracked(unit));
    EXPECT_FALSE(object_can_be_tracked(ambient));
    EXPECT_FALSE(object_can_be_tracked(hidden));

    // A cell the local player does not see now (only its far bit) hides what is on it.
    std::vector<uint32_t> visibility(64 / 16 * 64, 0xFFFFFFFFu);
    int32_t cx = 3000 >> WORLD_FRACTIONAL_BITS, cy = 3000 >> WORLD_FRACTIONAL_BITS;
    // Each cell has two bits, sixteen cells fill a word and four words make a row of 64. Column
    // 18, for example, is in word 1 of its row at shift 4. Clearing only the close bit leaves the
    // cell's other bit set.
    visibility[size_t(cy * 4 + cx / 16)] &= ~(uint32_t(_close_visibility_flag) << (2 * (cx % 16)));
    visibility_front_buffer = visibility.data();
    EXPECT_FALSE(object_can_be_tracked(moving));
    EXPECT_TRUE(object_can_be_tracked(unit));
    // Back to no buffer, so the refusals below come from the tracking flag or from the objects
    // themselves, not from visibility.
    visibility_front_buffer = nullptr;

    // The moving object is trackable again here, so an empty list shows that the control flag
    // alone stops the offer.
    set_camera_control_flags(0);
    add_tracking_object(moving);
    EXPECT_EQ(occupied(), 0);
    set_camera_control_flags(_camera_controlled_by_object_tracking_flag);
    for (int16_t index : {slow, backwards, ambient, hidden}) add_tracking_object(index);
    EXPECT_EQ(occupied(), 0);
}

// Fills the five slots with entries of equal priority 100, then offers one equal and one higher
// object to see which gets in.
TEST_F(tracking_fixture, the_list_keeps_first_offers_and_yields_only_to_strictly_higher_priority)
{
    start();
    int16_t unit = make(3000, 3000, _object_is_monster, 100, 0);
    add_tracking_object(unit);
    int first = find(unit);
    ASSERT_NE(first, NONE);
    int32_t duration = entry(first).duration;
    EXPECT_GE(duration, 120);
    EXPECT_LT(duration, 240);
    EXPECT_EQ(entry(first).type, _entry_is_monster);
    // Repeated offers must neither take a second slot nor draw a new duration; otherwise an object
    // offered constantly would never run out of time.
    for (int i = 0; i < 20; ++i) add_tracking_object(unit);
    EXPECT_EQ(occupied(), 1);
    EXPECT_EQ(entry(first).duration, duration);

    int16_t projectile = make(3000, 3000, _object_is_projectile, 100);
    add_tracking_object(projectile);
    EXPECT_EQ(entry(find(projectile)).type, _entry_is_projectile);
    // A projectile gets a fixed 30 ticks, where a unit draws between 120 and 239.
    EXPECT_EQ(entry(find(projectile)).duration, 30);

    std::vector<int16_t> others;
    // One unit, one projectile and these three units make five entries, which fills the list.
    for (int i = 0; i < 3; ++i) others.push_back(make(3000, 3000, _object_is_monster, 100, 0));
    for (int16_t index : others) add_tracking_object(index);
    ASSERT_EQ(occupied(), 5);
    std::vector<int16_t> before;
    for (int i = 0; i < MAXIMUM_NUMBER_OF_TRACKED_ITEMS; ++i) before.push_back(entry(i).object_index);

    int16_t equal = make(3000, 3000, _object_is_monster, 100, 0);
    add_tracking_object(equal);
    EXPECT_EQ(find(equal), NONE);
    int16_t important = make(3000, 3000, _object_is_monster, _extremely_important, 0);
    add_tracking_object(important);
    // The first of the lowest entries gives way.
    EXPECT_EQ(find(important), 0);
    for (int i = 1; i < MAXIMUM_NUMBER_OF_TRACKED_ITEMS; ++i) EXPECT_EQ(entry(i).object_index, before[size_t(i)]);
    EXPECT_EQ(entry(0).priority, _extremely_important);
}

// Covers both ends of an entry's time: with nobody else listed the unit is renewed in place, but
// with an equal rival waiting it loses its slot.
TEST_F(tracking_fixture, a_lone_unit_is_renewed_and_a_rival_takes_over_when_its_time_runs_out)
{
    start();
    int16_t unit = make(3000, 3000, _object_is_monster, 100, 0);
    add_tracking_object(unit);
    tick();
    const tracking_globals *tracking = get_tracking_data();
    ASSERT_EQ(tracking->object_index, unit);
    EXPECT_TRUE(tracking->tracked_first_object);
    EXPECT_EQ(tracking->step_index, NONE); // the first switch jumps
    EXPECT_EQ(tracking->target_location.z, 100);

    // Far past any duration: still followed, renewed each time with 120 .. 239 ticks.
    for (int i = 0; i < 600; ++i) {
        tick();
        int slot = find(unit);
        ASSERT_NE(slot, NONE) << i;
        ASSERT_GE(entry(slot).duration, 1);
        ASSERT_LT(entry(slot).duration, 240);
    }
    EXPECT_EQ(tracking->object_index, unit);

    // An equal rival waits; when the unit's time runs out it is dropped and the rival followed.
    int16_t rival = make(5000, 3000, _object_is_monster, 100, 0);
    add_tracking_object(rival);
    // Ticks the unit still has. With 90 left, the loop runs 89 ticks and leaves 1, so the unit is
    // still followed; the single tick after it brings the change.
    int32_t left = entry(find(unit)).duration;
    int32_t rival_duration = entry(find(rival)).duration;
    for (int32_t i = 1; i < left; ++i) tick();
    EXPECT_EQ(tracking->object_index, unit);
    EXPECT_EQ(entry(find(rival)).duration, rival_duration); // not followed, not aged
    tick();
    EXPECT_EQ(find(unit), NONE);
    EXPECT_EQ(tracking->object_index, rival);
}

// A followed projectile that stops being trackable lives on for its remaining duration, while an
// unfollowed one is dropped at the next update.
TEST_F(tracking_fixture, a_followed_projectile_out_of_view_is_kept_up_to_thirty_ticks_an_unfollowed_one_not)
{
    start();
    int16_t followed = make(3000, 3000, _object_is_projectile, 200);
    int16_t other = make(3000, 3000, _object_is_projectile, 100);
    add_tracking_object(followed);
    add_tracking_object(other);
    tick();
    ASSERT_EQ(get_tracking_data()->object_index, followed);

    // Both stop: neither is trackable any more.
    get_object_data(followed)->location.velocity = {};
    get_object_data(other)->location.velocity = {};
    tick();
    EXPECT_EQ(find(other), NONE);
    // One tick has passed since the stop and this loop adds 28 more. Those 29 leave 1 of the 30
    // ticks, and the thirtieth removes the entry.
    for (int i = 2; i < 30; ++i) {
        ASSERT_NE(find(followed), NONE) << i;
        tick();
    }
    EXPECT_EQ(entry(find(followed)).duration, 1);
    tick();
    EXPECT_EQ(find(followed), NONE);
    // With the list empty there is nothing left to follow.
    EXPECT_EQ(get_tracking_data()->list_index, NONE);
}

// Pins the limit between blending and jumping: 5119 still blends, 5120 jumps.
TEST_F(tracking_fixture, a_near_switch_blends_over_thirty_frames_and_a_far_one_jumps)
{
    struct row {
        world_distance distance;
        bool blends;
    } rows[] = {{4000, true}, {5119, true}, {5120, false}, {6000, false}};
    for (const row &r : rows) {
        start();
        // Priority 25 against the second unit's 100 makes the tracker switch at the very next
        // tick, without waiting for the first unit's time to run out as an equal rival must.
        int16_t first = make(10000, 10000, _object_is_monster, 25, 0);
        add_tracking_object(first);
        tick();
        int16_t second = make(10000 + r.distance, 10000, _object_is_monster, 100, 0);
        add_tracking_object(second);
        // A copy, not the pointer, because the next tick overwrites the old target and angle in
        // place.
        tracking_globals before = *get_tracking_data();
        tick();
        const tracking_globals *tracking = get_tracking_data();
        ASSERT_EQ(tracking->object_index, second) << r.distance;
        // The new facing lies within a quarter turn either side of the last one.
        EXPECT_LE(angular_difference(tracking->viewing_angle, before.viewing_angle), 16384) << r.distance;
        EXPECT_EQ(tracking->orbit_state, _not_orbiting);
        if (!r.blends) {
            EXPECT_EQ(tracking->step_index, NONE) << r.distance;
            continue;
        }
        EXPECT_EQ(tracking->step_index, 0);
        EXPECT_EQ(tracking->old_location.x, before.target_location.x);
        EXPECT_EQ(tracking->old_viewing_angle, before.viewing_angle);
        for (int frame = 0; frame <= 30; ++frame) {
            ASSERT_EQ(tracking->step_index, frame);
            world_point3d expected;
            angle expected_angle;
            location_and_angle_from_interpolant_index(int16_t(frame), &expected, &expected_angle);
            // The weight is a fraction of 256 rounded down. At frame 10 it is 10 * 256 / 30 = 85,
            // so a distance of 4000 gives 340000 >> 8 = 1328 and x is 11328; at frame 30 it is
            // 256, the full distance.
            EXPECT_EQ(expected.x, 10000 + ((r.distance * (frame * 256 / 30)) >> 8));
            // Moves the blend on by one frame. The call made at frame 30 ends it, which sets
            // step_index back to NONE.
            track_object();
        }
        EXPECT_EQ(tracking->step_index, NONE);
    }
}

TEST_F(tracking_fixture, while_paused_the_camera_stays_and_the_orbit_still_changes)
{
    tracking_globals *tracking = follow_one_unit();
    tracking->orbit_state = _orbiting_left;
    // One unpaused frame brings the orbit velocity to its first step of 16, the starting point for
    // the sums below.
    handle_camera_control(1);
    uint32_t before, after;
    get_camera_history(&before);
    angle viewing_angle = tracking->viewing_angle;
    game_.flags |= _game_is_paused_flag;
    for (int frame = 0; frame < 5; ++frame) handle_camera_control(1);
    get_camera_history(&after);
    EXPECT_EQ(after, before); // no new place for the camera
    EXPECT_EQ(tracking->orbit_velocity, 16 * 6);
    // The velocity grows by 16 a frame and is then taken from the angle: the five paused frames
    // turn it by 32, 48, 64, 80 and 96, together 320, and leave the velocity at 96.
    EXPECT_EQ(tracking->viewing_angle, angle(viewing_angle - (32 + 48 + 64 + 80 + 96)));
    game_.flags &= ~uint32_t(_game_is_paused_flag);
    handle_camera_control(1);
    get_camera_history(&after);
    // Once unpaused, a single frame records a single new place.
    EXPECT_EQ(after, before + 1);
}

// Checks in ticks that an orbit begins 301 to 600 after the last one and that its finish time is
// set 60 to 90 after its start.
TEST_F(tracking_fixture, orbits_start_after_five_to_ten_seconds_and_last_two_to_three)
{
    tracking_globals *tracking = follow_one_unit();
    // Taken before the wait, since the field changes when an orbit ends. The wait gives up 700
    // ticks after it, beyond the latest allowed start, so an orbit that never begins fails the
    // checks instead of hanging the test.
    int32_t since = tracking->time_last_orbited;
    while (tracking->orbit_state == _not_orbiting && game_.game_time < since + 700) tick();
    int32_t started = game_.game_time - 1;
    EXPECT_GT(started, since + 300);
    EXPECT_LE(started, since + 600);
    EXPECT_GT(tracking->orbit_finish_time, started + 59);
    EXPECT_LE(tracking->orbit_finish_time, started + 90);
    while (tracking->orbit_state != _not_orbiting) tick();
    // The update at the finish time itself still orbits; the first one past it stops and records
    // its own time as the last orbit.
    EXPECT_EQ(game_.game_time - 1, tracking->orbit_finish_time + 1);
    EXPECT_EQ(tracking->time_last_orbited, game_.game_time - 1);
}

// The proof that the camera is presentation: the scripted world run gives the same checksums every tick with the
// camera idle and with tracking offered every object, aged and aimed, input, shaking and the view built each frame.
class tracking_presentation : public tracking_fixture {
protected:
    std::vector<test::world_tick_checksums> run(bool busy)
    {
        end_observer();
        end_map();
        // A failure here or at the observer returns an empty vector, which the test catches by the
        // idle run's size or by comparing the busy run with it.
        if (!load(DEMO_MAP_TAG)) return {};
        objects_started = true;
        if (!initialize_observer_for_new_map(make_tag("obpc"))) return {};
        observer_map = true;
        game_.option_flags = busy ? uint32_t(_game_option_camera_tracking_initially_on_flag) : 0u;
        initialize_camera_control_for_new_map();
        // Both runs start from the same local seed, so a different seed at the end means that the
        // busy run drew more or fewer local random numbers.
        set_local_random_seed(99);
        if (busy) set_observer_shaking(_camera_shaking_earthquake, 200, 90);
        return test::run_world_script(SCRIPT_TICKS, 0x5EED, [busy](int32_t tick) {
            if (!busy) return;
            // Offers one seventh of the objects per tick: tick 3 offers 3, 10, 17 and so on, and
            // seven ticks in a row cover them all.
            for (int16_t index = int16_t(tick % 7); index < test::DETERMINISM_OBJECT_COUNT; index += 7) {
                add_tracking_object(index);
            }
            update_camera_tracking();
            handle_camera_control(1);
            view_data view = {};
            build_observer_view(&view, 1, 640, 480);
            if (tick == 60) {
                // The user takes the camera back for a while.
                set_camera_control_flags(0);
                // Zeroed and with both key codes set to NONE, the action stands for a user who
                // presses no key.
                action_data action = {};
                action.ascii_code = action.key_code = NONE;
                update_observer_physics_variables_for_action(&action);
            }
            // Tracking stays off from tick 60 to tick 80, so the run also covers offers being
            // refused and tracking being resumed.
            if (tick == 80) set_camera_control_flags(_camera_controlled_by_object_tracking_flag);
        });
    }
    static constexpr int32_t SCRIPT_TICKS = 120;
};

// Runs the same script twice on the same map and gameplay version, and requires equal checksums.
TEST_F(tracking_presentation, the_game_is_the_same_with_the_camera_idle_and_busy)
{
    ASSERT_TRUE(write_tags_alone(demo_map_tags()));
    current_gameplay_version = GAMEPLAY_VERSION_180;
    std::vector<test::world_tick_checksums> idle = run(false);
    // One checksum more than there are ticks. This also rejects the empty result of a failed run,
    // which could otherwise match another empty one.
    ASSERT_EQ(idle.size(), size_t(SCRIPT_TICKS + 1));
    // Read before the second run, which sets the seed again.
    uint32_t idle_local_seed = get_local_random_seed();
    std::vector<test::world_tick_checksums> busy = run(true);
    // The busy run really tracked and drew presentation randomness.
    EXPECT_TRUE(get_tracking_data()->tracked_first_object);
    EXPECT_NE(get_local_random_seed(), idle_local_seed);
    EXPECT_EQ(test::format_world_checksums(busy), test::format_world_checksums(idle));
}

} // namespace
} // namespace vesk
