// projectiles_test.cpp: projectiles are made with the draws in their order, refused by their limits, and updated
// tick by tick into detonations, promotions and sleep; the wind drifts by its rules.

#include <gtest/gtest.h>

#include <cstring>

#include "interface/console.h"
#include "shell/vesk.h"
#include "support/log_capture.h"
#include "support/projectile_fixture.h"
#include "units/damage.h"
#include "units/monsters.h"
#include "world/markers.h"
#include "world/wind.h"

namespace vesk {
namespace {

using test::draws_between;
using test::upcoming_draws;

constexpr tag SUBJECT = make_tag("subj");
constexpr tag OTHER = make_tag("othr");
constexpr tag GROUP = make_tag("grp0");
constexpr tag SCALED_OBJECT = make_tag("ob01");
// Well above the ground and far from the map's edge. Tests that need a strike or a resting item
// keep x and y and set a low z of their own.
constexpr world_point3d HERE = {3000, 3000, 400};

class projectiles_test : public test::projectile_fixture {
protected:
    // The wind goes first, while what the fixture set up still stands. This runs after tests that
    // started no wind too, so disposing must bear being called without one.
    void TearDown() override
    {
        dispose_wind_from_old_map();
        projectile_fixture::TearDown();
    }
    // The subject and a plain other projectile, and any more tags; the subject's type.
    int16_t start_with(const projectile_definition &subject, std::vector<content_tag> extra = {},
        int32_t version = GAMEPLAY_VERSION_180, const content_map &map = test::flat_map(2, 2))
    {
        extra.push_back(make_projectile_tag(SUBJECT, "subject", subject));
        extra.push_back(make_projectile_tag(OTHER, "other", plain()));
        // NONE means the start itself failed. Callers assert on it before they make anything of
        // the type.
        if (!start(version, extra, map)) return NONE;
        return type_of(SUBJECT);
    }
    // The time moves on after the update, so an update sees the tick's number before it is
    // counted. Tests that depend on exact times set game_time themselves and call
    // update_projectiles directly.
    void tick(int32_t count = 1)
    {
        for (int32_t i = 0; i < count; ++i) {
            update_projectiles();
            game_.game_time++;
        }
    }
    // A slot can be taken again within the same tick by a promotion or a burst. Comparing the
    // identifier keeps a newcomer in the slot from passing for the projectile that was there.
    bool alive(int16_t projectile_index, int16_t identifier)
    {
        projectile_data *projectile = try_and_get_projectile_data(projectile_index);
        return projectile && projectile->identifier == identifier;
    }
};

// ---- creation

TEST_F(projectiles_test, creation_draws_in_its_order)
{
    struct row {
        const char *what;
        bool deltas;
        uint32_t flags;
        int draws;
    };
    // With every delta set, the draws are scale, inertia, three velocity components, lifespan,
    // delay and animation rate, which makes 8. Three coins bring it to 11. The last row has only
    // the horizontal mirror coin, hence 9, and a range or coin that is off must not draw at all.
    const row rows[] = {
        {"nothing random", false, 0, 0},
        {"every delta and coin", true, _projectile_can_animate_backwards_flag | _projectile_can_be_mirrored_flag, 11},
        {"no vertical mirror", true, _projectile_can_be_mirrored_flag | _projectile_cannot_be_mirrored_vertically_flag,
            9},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        object_definition scaled = *get_default_object_definition();
        scaled.gravity = 0;
        if (r.deltas) scaled.scale_delta = 64;
        projectile_definition subject = plain(SCALED_OBJECT);
        subject.flags = r.flags;
        if (r.deltas) {
            subject.inertia_delta = 128;
            subject.random_initial_velocity = 5;
            subject.lifespan_lower_bound = 30;
            subject.lifespan_delta = 20;
            subject.delay_delta = 10;
            subject.animation_rate_delta = 64;
        }
        int16_t type = start_with(subject, {make_object_definition_tag(SCALED_OBJECT, "scaled", scaled)});
        ASSERT_NE(type, NONE);
        const uint32_t seed = 0xC0FFEE;
        // Seeded after the start, so that only draws made by the creation are counted.
        set_random_seed(seed);
        int16_t slot = make(type, HERE, {10, -20, 30});
        ASSERT_NE(slot, NONE);
        EXPECT_EQ(draws_between(seed, get_random_seed()), r.draws);
        if (!r.deltas) continue;
        // The same seed gives the numbers the creation must have used. Each expected value names
        // its place in them, so two draws that changed places would fail even though the count
        // stayed the same.
        std::vector<uint16_t> d = upcoming_draws(seed, 11);
        const object_data *object = object_of(slot);
        const projectile_data *projectile = get_projectile_data(slot);
        // Here 256 stands for one. The draw adds 0 to 127, so the inertia runs from 256 to 383 and
        // can only speed the projectile up.
        int32_t inertia = 256 + ((128 * d[1]) >> 16);
        EXPECT_EQ(object->scale, 256 + ((64 * d[0]) >> 16));
        // The spread of 5 covers 11 whole values: a draw of 0 gives -5 and one of 65535 gives 10 -
        // 5 = 5. It is added after the inertia has scaled the velocity, so it is not scaled
        // itself.
        EXPECT_EQ(object->location.velocity.i, ((10 * inertia) >> 8) + ((11 * d[2]) >> 16) - 5);
        EXPECT_EQ(object->location.velocity.j, ((-20 * inertia) >> 8) + ((11 * d[3]) >> 16) - 5);
        EXPECT_EQ(object->location.velocity.k, ((30 * inertia) >> 8) + ((11 * d[4]) >> 16) - 5);
        // A delta is an open upper end: 20 adds 0 to 19, giving a lifespan of 30 to 49, and the
        // delay below becomes 0 to 9.
        EXPECT_EQ(projectile->lifespan, 30 + ((20 * d[5]) >> 16));
        EXPECT_EQ(projectile->delay, (10 * d[6]) >> 16);
        // The coins follow the eight other draws. Without the backwards coin the mirror coins move
        // up one place, so d[8] decides the horizontal mirror instead.
        if (r.flags & _projectile_can_animate_backwards_flag) {
            EXPECT_EQ((object->flags & _object_animates_backwards_flag) != 0, (d[8] & 1) != 0);
            EXPECT_EQ((object->flags & _object_is_horizontally_mirrored_flag) != 0, (d[9] & 1) != 0);
            EXPECT_EQ((object->flags & _object_is_vertically_mirrored_flag) != 0, (d[10] & 1) != 0);
        } else {
            EXPECT_EQ((object->flags & _object_is_horizontally_mirrored_flag) != 0, (d[8] & 1) != 0);
            EXPECT_FALSE(object->flags & _object_is_vertically_mirrored_flag);
        }
    }
}

TEST_F(projectiles_test, a_burst_draws_the_count_then_each_appearing_roll_and_position)
{
    projectile_group_part_definition part = test::make_projectile_group_part_for(OTHER);
    // The lower bound of 2 and the delta of 3 give 2, 3 or 4 projectiles, from one draw.
    part.count_lower_bound = 2;
    part.count_delta = 3;
    part.appearing_fraction = 40000;
    int16_t type = start_with(plain(), {make_projectile_group_tag(GROUP, "group", make_projectile_group({part}))});
    ASSERT_NE(type, NONE);
    // This projectile only lends its object as owner and bounds of the burst. It is made before
    // the seed is set, so its own creation takes no draws from the sequence.
    int16_t bounds_slot = make(type, HERE);
    object_data *bounds = object_of(bounds_slot);
    bounds->radius = 100;
    bounds->height0 = 10;
    bounds->height1 = 60;

    const uint32_t seed = 0x1234567;
    set_random_seed(seed);
    new_projectile_group_data group = {};
    group.flags = _new_projectile_group_uses_vector_flag;
    group.type = group_of(GROUP);
    group.owner_object_index = get_projectile_data(bounds_slot)->object_index;
    group.bounds_object_index = group.owner_object_index;
    group.owner_monster_index = NONE;
    new_projectile_group(&group);

    std::vector<uint16_t> d = upcoming_draws(seed, 32);
    // Walks the predicted draws just as the burst should, so that at the end it equals the number
    // used. At most it reaches 1 + 4 * 3 = 13, well within the 32 fetched.
    size_t next = 0;
    int32_t count = 2 + ((3 * d[next++]) >> 16);
    std::vector<world_point3d> expected;
    for (int32_t n = 0; n < count; ++n) {
        // One that does not appear costs its roll but no position, so the ones after it use
        // earlier draws than they otherwise would. A roll of exactly 40000 still appears.
        if (d[next++] > 40000) continue;
        world_point3d at = HERE;
        // The draw for y comes before the one for x, and swapping the two lines would break the
        // match. With a radius of 100 each offset runs from -100 to 99.
        at.y += ((d[next++] * 200) >> 16) - 100;
        at.x += ((d[next++] * 200) >> 16) - 100;
        at.z += 10 + 10; // the lower height counts twice
        expected.push_back(at);
    }
    EXPECT_EQ(draws_between(seed, get_random_seed()), int(next));
    std::vector<world_point3d> made;
    // Live slots are read in rising order and compared one by one with the expected list, so the
    // test also relies on the burst filling its slots in the order of its rolls. The bounds
    // projectile is left out.
    for (int32_t i = 0; i < projectile_data_globals.count; ++i) {
        if (i == bounds_slot || !try_and_get_projectile_data(i)) continue;
        made.push_back(object_of(int16_t(i))->location.position);
    }
    ASSERT_EQ(made.size(), expected.size());
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].x, expected[i].x);
        EXPECT_EQ(made[i].y, expected[i].y);
        EXPECT_EQ(made[i].z, expected[i].z);
    }
}

// The request is written back to: new_projectile replaces its target with the unit it chose, or
// with NONE, and refuses the projectile when there is no unit to choose.
TEST_F(projectiles_test, a_nearby_target_is_the_nearest_visible_unit_not_yet_chosen)
{
    projectile_definition subject = plain();
    subject.flags = _projectile_chooses_nearby_target_flag;
    int16_t type = start_with(subject);
    ASSERT_NE(type, NONE);
    new_projectile_data data = request(type, HERE);
    // A target given by the caller does not count for this kind. With no unit about, the 3 is
    // overwritten by NONE and nothing is made.
    data.target_monster_index = 3;
    EXPECT_EQ(new_projectile(&data), NONE);
    EXPECT_EQ(data.target_monster_index, NONE);

    int16_t far_unit = make_object(HERE.x + 900, HERE.y, 0);
    int16_t near_unit = make_object(HERE.x + 300, HERE.y, 0);
    // The closest of the three at 10 away, so it would be chosen first if visibility were not
    // looked at.
    int16_t hidden_unit = make_object(HERE.x + 10, HERE.y, 0);
    // Plain objects marked as belonging to monsters 7, 8 and 9. No monster records are made for
    // them, as the choice is checked by owner index alone.
    for (auto [object, unit] : {std::pair{far_unit, 7}, std::pair{near_unit, 8}, std::pair{hidden_unit, 9}}) {
        get_object_data(object)->owner = _object_is_monster;
        get_object_data(object)->owner_index = int16_t(unit);
    }
    get_object_data(hidden_unit)->flags |= _object_is_invisible_flag;

    // Three identical requests in a row. The first takes the near unit and marks its object, the
    // second passes over it to the far one, and the third finds only the hidden unit and is
    // refused.
    const int16_t expected_targets[] = {8, 7, NONE};
    for (int16_t expected : expected_targets) {
        data = request(type, HERE);
        int16_t slot = new_projectile(&data);
        EXPECT_EQ(data.target_monster_index, expected);
        EXPECT_EQ(slot != NONE, expected != NONE);
        if (slot != NONE) {
            EXPECT_EQ(get_projectile_data(slot)->target_monster_index, expected);
        }
    }
    // The mark stays on the object after the projectile is made, which is what spreads later
    // choices over other units.
    EXPECT_TRUE(get_object_data(near_unit)->flags & _object_was_chosen_to_take_damage_flag);
    EXPECT_FALSE(get_object_data(hidden_unit)->flags & _object_was_chosen_to_take_damage_flag);
}

TEST_F(projectiles_test, the_live_count_refuses_blood_then_decoration_but_never_a_missile)
{
    projectile_definition blood = plain(), surface = plain(), decoration = plain(),
                          missile = plain(DEMO_PROJECTILE_OBJECT_TAG);
    blood.flags = _projectile_bloodies_landscape_flag;
    surface.flags = _projectile_is_media_surface_effect_flag;
    decoration.flags = _projectile_detonates_when_animation_loops_flag;
    ASSERT_NE(start_with(plain(),
                  {make_projectile_tag(make_tag("blod"), "blood", blood),
                      make_projectile_tag(make_tag("surf"), "surface", surface),
                      make_projectile_tag(make_tag("deco"), "decoration", decoration),
                      make_projectile_tag(make_tag("miss"), "missile", missile)}),
        NONE);
    const int16_t filler = type_of(OTHER);
    // Only adds projectiles and takes none away, so the rows must stand in rising order of their
    // live count.
    auto fill_to = [&](int32_t live) {
        while (projectile_data_globals.total_count < live) ASSERT_NE(make(filler, HERE), NONE);
    };
    struct row {
        int32_t live;
        tag subject;
        bool made;
    };
    // Blood is made with 924 alive and refused with 925, where decoration is still made.
    // Decoration is refused by 985, where the missile still goes through. Each row tries one
    // creation at exactly its live count.
    const row rows[] = {
        {924, make_tag("blod"), true},
        {925, make_tag("blod"), false},
        {925, make_tag("surf"), false},
        {925, make_tag("deco"), true},
        {985, make_tag("deco"), false},
        {985, make_tag("miss"), true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.live << " live, " << tag_to_string(r.subject));
        fill_to(r.live);
        int16_t slot = make(type_of(r.subject), HERE);
        EXPECT_EQ(slot != NONE, r.made);
        if (slot != NONE) {
            // What was made is removed again to keep the live count at the row's number. The
            // object goes first, because its index is read from the projectile's record.
            delete_object(get_projectile_data(slot)->object_index);
            delete_datum(&projectile_data_globals, slot);
        }
    }
}

// Neither version ends the projectile, but they get there differently. Up to 1.7.0 the lifespan
// counts down from 0 to -300 over the 300 ticks; later versions flag the projectile at its
// creation and leave the lifespan at 0.
TEST_F(projectiles_test, a_lifespan_of_nothing_never_runs_out_from_1701)
{
    for (int32_t version : {GAMEPLAY_VERSION_170, GAMEPLAY_VERSION_180}) {
        SCOPED_TRACE(version);
        int16_t type = start_with(plain(), {}, version);
        ASSERT_NE(type, NONE);
        int16_t slot = make(type, HERE);
        int16_t identifier = get_projectile_data(slot)->identifier;
        EXPECT_EQ((get_projectile_data(slot)->flags & _projectile_has_no_lifespan_flag) != 0,
            version > GAMEPLAY_VERSION_170);
        tick(300);
        EXPECT_TRUE(alive(slot, identifier));
        EXPECT_EQ(get_projectile_data(slot)->lifespan, version > GAMEPLAY_VERSION_170 ? 0 : -300);
    }
}

// Both kinds run their whole life inside new_projectile, so the caller gets NONE although nothing
// was refused by a limit. The record and the object must be gone again by then.
TEST_F(projectiles_test, melee_and_immediate_projectiles_never_survive_their_creation)
{
    struct row {
        const char *what;
        uint32_t flags;
    };
    const row rows[] = {
        {"melee without a target", _projectile_is_melee_attack_flag},
        {"detonates immediately", _projectile_definition_detonates_immediately_flag},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        projectile_definition subject = plain();
        subject.flags = r.flags;
        int16_t type = start_with(subject);
        ASSERT_NE(type, NONE);
        // Counted after the start, so objects that belong to the map do not upset the comparison.
        int32_t objects = live_objects();
        EXPECT_EQ(make(type, HERE), NONE);
        EXPECT_EQ(get_projectile_count(), 0);
        EXPECT_EQ(live_objects(), objects);
    }
}

TEST_F(projectiles_test, a_still_marker_projectile_sleeps_at_once_and_a_falling_one_falls)
{
    projectile_definition item = plain(DEMO_PROJECTILE_OBJECT_TAG);
    item.flags = _projectile_becomes_dormant_at_rest_flag;
    // With 0 the items are expected to outlive their landing, which the second half of the test
    // depends on.
    item.detonation_frequency = 0;
    projectile_definition lamp = item;
    lamp.flags |= _projectile_animates_at_rest_flag;
    content_map map = test::flat_map(2, 2);
    // The order of the palette matters: the markers below refer to entries by position, 0 for the
    // item and 1 for the lamp.
    map.palette.push_back(content_palette_entry(_marker_projectile, SUBJECT));
    map.palette.push_back(content_palette_entry(_marker_projectile, make_tag("lamp")));
    map.markers.push_back(content_marker(_marker_projectile, 0, {2000, 2000, 0}));
    marker_data falling = content_marker(_marker_projectile, 0, {2500, 2000, 900});
    // The height alone would be enough to let it fall; the velocity of -1 also marks it as moving
    // from the start.
    falling.location.velocity.k = -1;
    map.markers.push_back(falling);
    map.markers.push_back(content_marker(_marker_projectile, 1, {3000, 2000, 0}));
    ASSERT_NE(start_with(item, {make_projectile_tag(make_tag("lamp"), "lamp", lamp)}, GAMEPLAY_VERSION_180, map), NONE);
    add_markers_to_new_map();
    int32_t count = 0;
    marker_data *markers = get_marker_array_of_type(_marker_projectile, &count);
    ASSERT_EQ(count, 3);
    // Only the still item goes straight to sleep. The falling one is not at rest, and the lamp,
    // though it lies still on the ground, keeps its record for now because it animates at rest.
    const int8_t expected[] = {_object_is_dormant_projectile, _object_is_projectile, _object_is_projectile};
    for (int32_t i = 0; i < count; ++i) {
        const object_data *object = try_and_get_object_data(markers[i].data_index);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->owner, expected[i]) << "marker " << i;
        EXPECT_EQ(object->identifier, markers[i].data_identifier);
    }
    // A sleeping item has no projectile record, so its object's owner index holds the projectile
    // type instead of a slot. Code that reads the owner index must look at the owner kind first.
    EXPECT_EQ(get_object_data(markers[0].data_index)->owner_index, type_of(SUBJECT));
    EXPECT_TRUE(get_object_data(markers[0].data_index)->flags & _object_at_rest_flag);
    // The falling item lands and goes to sleep by itself, and so does the one that animates once it rests.
    EXPECT_EQ(get_projectile_count(), 2);
    tick(120);
    EXPECT_EQ(get_object_data(markers[1].data_index)->owner, _object_is_dormant_projectile);
    EXPECT_EQ(get_object_data(markers[2].data_index)->owner, _object_is_dormant_projectile);
    EXPECT_EQ(get_projectile_count(), 0);
}

// The same call on either side of the change: the beta still makes a projectile for the hidden
// object, while the release returns NONE and the row ends there.
TEST_F(projectiles_test, fading_out_an_invisible_object_does_nothing_from_1718)
{
    for (int32_t version : {GAMEPLAY_VERSION_172_BETA2, GAMEPLAY_VERSION_172}) {
        SCOPED_TRACE(version);
        ASSERT_NE(start_with(plain(), {}, version), NONE);
        new_object_data shown = at(HERE.x, HERE.y, 0);
        shown.collection_index = try_definition_tag_to_index(&collection_definitions, DEMO_PROJECTILE_COLLECTION_TAG,
            true, false);
        int16_t object = new_object(&shown);
        set_object_shape(object, _demo_item_sequence, SHORT_FIXED_ONE, _transfer_mode_none, 0, 0, false);
        get_object_data(object)->flags |= _object_is_invisible_flag;
        int16_t slot = fade_object(true, object, 0, 10);
        EXPECT_EQ(slot != NONE, version <= GAMEPLAY_VERSION_172_BETA2);
        if (slot == NONE) continue;
        // The fade takes over the object, marking it as owned by a special projectile, and makes
        // it visible so that there is something to fade.
        EXPECT_EQ(get_object_data(object)->owner, _object_is_special_projectile);
        EXPECT_FALSE(get_object_data(object)->flags & _object_is_invisible_flag);
        // The fade ends its object once its transfer mode has run.
        tick(12);
        EXPECT_EQ(try_and_get_object_data(object), nullptr);
        EXPECT_EQ(get_projectile_count(), 0);
    }
}

// ---- the update

TEST_F(projectiles_test, a_delay_of_one_shows_and_runs_in_the_first_update)
{
    projectile_definition subject = plain();
    subject.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    subject.sequence_indexes[0] = _demo_item_sequence;
    // A delay of 1 is used up within the first update, and that same update already counts the
    // lifespan from 2 to 1. The projectile therefore ends in the second update, not the third.
    subject.delay_lower_bound = 1;
    subject.lifespan_lower_bound = 2;
    int16_t type = start_with(subject);
    ASSERT_NE(type, NONE);
    int16_t slot = make(type, HERE);
    int16_t identifier = get_projectile_data(slot)->identifier;
    EXPECT_TRUE(object_of(slot)->flags & _object_is_invisible_flag);
    tick();
    ASSERT_TRUE(alive(slot, identifier));
    EXPECT_FALSE(object_of(slot)->flags & _object_is_invisible_flag);
    EXPECT_EQ(get_projectile_data(slot)->lifespan, 1);
    tick();
    EXPECT_FALSE(alive(slot, identifier));
}

TEST_F(projectiles_test, a_guided_projectile_turns_on_every_eighth_tick_by_at_most_eight_times_its_speed)
{
    // Kept across runs of this test within one program, so the monsters are initialized once only.
    // The state for a map is set up and disposed each time.
    static bool monsters_started = false;
    if (!monsters_started) initialize_monsters();
    monsters_started = true;
    projectile_definition subject = plain();
    subject.flags = _projectile_is_guided_flag;
    subject.guided_turning_speed = 546;
    int16_t type = start_with(subject);
    ASSERT_NE(type, NONE);
    initialize_monsters_for_new_map();
    // As high as the projectile and straight along y, so the turn is a purely horizontal one and k
    // needs no check.
    int16_t unit_object = make_object(HERE.x, HERE.y + 3000, HERE.z);
    int32_t unit = new_datum(&monster_data_globals);
    ASSERT_NE(unit, NONE);
    // The link has to stand both ways: the monster names its object, and the object names the
    // monster as its owner.
    get_monster_data(unit)->object_index = unit_object;
    get_object_data(unit_object)->owner = _object_is_monster;
    get_object_data(unit_object)->owner_index = int16_t(unit);

    new_projectile_data data = request(type, HERE, {200, 0, 0});
    data.target_monster_index = int16_t(unit);
    int16_t slot = new_projectile(&data);
    ASSERT_NE(slot, NONE);
    // The target is already to the side during times 0 to 6, yet the velocity must not change. A
    // check that ran each tick would show here at once.
    for (int32_t time = 0; time < 7; ++time) {
        game_.game_time = time;
        update_projectiles();
        EXPECT_EQ(object_of(slot)->location.velocity.i, 200) << time;
        EXPECT_EQ(object_of(slot)->location.velocity.j, 0) << time;
    }
    // Due north of a projectile flying east: a quarter turn, more than 8 x 546, so it turns by 4368.
    game_.game_time = 7;
    update_projectiles();
    // The speed of 200 is kept and only the direction changes, so both components follow from the
    // angle 8 * 546 = 4368 and the same tables, with the same rounding.
    EXPECT_EQ(object_of(slot)->location.velocity.i, (table_cosine(4368) * 200) >> TRIG_SHIFT);
    EXPECT_EQ(object_of(slot)->location.velocity.j, (table_sine(4368) * 200) >> TRIG_SHIFT);
    dispose_monsters_from_old_map();
}

TEST_F(projectiles_test, a_guided_projectile_64_past_its_closest_approach_detonates_and_stops)
{
    projectile_definition subject = plain();
    // Staying after the detonation keeps the record and object readable for the checks at the end.
    subject.flags = _projectile_is_guided_flag | _projectile_remains_after_detonation_flag;
    int16_t type = start_with(subject);
    ASSERT_NE(type, NONE);
    // Starts 1 east of its target and flies away from it at 20 a tick, so the first measured
    // distance is already the closest one.
    new_projectile_data data = request(type, {HERE.x + 1, HERE.y, HERE.z}, {20, 0, 0});
    data.flags = _projectile_has_valid_target_location_flag;
    data.target_location = HERE;
    int16_t slot = new_projectile(&data);
    ASSERT_NE(slot, NONE);
    EXPECT_EQ(get_projectile_data(slot)->guided_speed, 20);
    // Distances 21 (the closest), 41, 61, 81: not yet more than 64 past it.
    tick(4);
    EXPECT_EQ(object_of(slot)->location.velocity.i, 20);
    // The fifth tick measures 101, which is 80 past the closest 21 and so over 64. The fourth, at
    // 81, was only 60 past it.
    tick();
    EXPECT_EQ(object_of(slot)->location.velocity.i, 0);
    EXPECT_EQ(object_of(slot)->location.velocity.j, 0);
    EXPECT_EQ(get_projectile_data(slot)->guided_speed, 0);
    // Holds the smallest distance seen, not the latest, so the growing distances have left it at
    // 21.
    EXPECT_EQ(get_projectile_data(slot)->last_distance_to_target, 21);
}

TEST_F(projectiles_test, kinetic_projectiles_striking_slowly_do_not_detonate_unless_use_accel)
{
    struct row {
        int16_t i, j;
        int8_t use_accel;
        bool detonates;
    };
    // Horizontal speeds of about 21 and 57 do not set it off, while 100 does. With use_accel set
    // even a strike with no sideways speed detonates.
    const row rows[] = {
        {0, 0, 0, false},
        {15, 15, 0, false},
        {-40, -40, 0, false},
        {100, 0, 0, true},
        {0, 0, 1, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.i << ", " << r.j << " use_accel " << int(r.use_accel));
        projectile_definition subject = plain(DEMO_PROJECTILE_OBJECT_TAG);
        subject.damage.type = _damage_kinetic;
        subject.use_accel = r.use_accel;
        int16_t type = start_with(subject);
        ASSERT_NE(type, NONE);
        // At height 4 and falling by 10, it strikes the flat ground in the first tick, so a single
        // update decides the row.
        int16_t slot = make(type, {HERE.x, HERE.y, 4}, {r.i, r.j, -10});
        int16_t identifier = get_projectile_data(slot)->identifier;
        tick();
        EXPECT_EQ(!alive(slot, identifier), r.detonates);
    }
}

// Objects never come within 63 of the origin, which keeps them off the mesh's edge, so only a stain position moved
// near a projectile by hand shows the rule at work.
TEST_F(projectiles_test, bounce_stains_are_painted_only_within_63_of_the_last_which_starts_at_the_origin)
{
    projectile_definition subject = plain(DEMO_PROJECTILE_OBJECT_TAG);
    subject.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    subject.sequence_indexes[_projectile_sequence_bounce_stain] = _demo_smudge_sequence;
    // The projectile has to outlive the strike, as the stain position is read from its record
    // afterwards.
    subject.detonation_frequency = 0;
    int16_t type = start_with(subject);
    ASSERT_NE(type, NONE);
    struct row {
        const char *what;
        world_point3d start;
        world_distance last_offset; // NONE: the stain position of a new projectile
        bool painted;
    };
    // The first row starts about 42 from the origin, within the 63, and still paints nothing,
    // because the object does not stay that near. The last two rows place the earlier stain just
    // inside and just outside the limit.
    const row rows[] = {
        {"near the origin, which the mesh's edge keeps it from", {30, 30, 4}, NONE, false},
        {"far from the origin", {HERE.x, HERE.y, 4}, NONE, false},
        {"last stain 63 away", {HERE.x, HERE.y, 4}, 63, true},
        {"last stain 64 away", {HERE.x, HERE.y, 4}, 64, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t slot = make(type, r.start, {0, 0, -10});
        // A reference into the live record, so assigning to it below moves the stain position of
        // the projectile itself.
        world_point2d &last = get_projectile_data(slot)->last_bounce_stain_position;
        EXPECT_EQ(last.x, 0);
        EXPECT_EQ(last.y, 0);
        // Offset along x alone, and the projectile falls straight down, so the distance at the
        // strike is exactly the row's number.
        if (r.last_offset != NONE) last = {r.start.x + r.last_offset, r.start.y};
        world_point2d before = last;
        tick();
        ASSERT_NE(try_and_get_projectile_data(slot), nullptr);
        const world_point2d &after = get_projectile_data(slot)->last_bounce_stain_position;
        const world_point3d &position = object_of(slot)->location.position;
        // A painted stain becomes the new last one, so the position moving to the projectile
        // stands for the painting. Otherwise it must be left exactly as it was.
        if (r.painted) {
            EXPECT_EQ(after.x, position.x);
            EXPECT_EQ(after.y, position.y);
        } else {
            EXPECT_EQ(after.x, before.x);
            EXPECT_EQ(after.y, before.y);
        }
    }
}

TEST_F(projectiles_test, a_burning_projectile_asks_the_weather_every_32_ticks_by_slot)
{
    projectile_definition subject = plain();
    subject.flags = _projectile_is_on_fire_flag;
    int16_t type = start_with(subject);
    ASSERT_NE(type, NONE);
    make(type, HERE);
    make(type, HERE);
    int16_t slot = make(type, HERE);
    // The expected ticks below are worked out from slots 0, 1 and 2, so a projectile in some other
    // slot would make them wrong.
    ASSERT_EQ(slot, 2);
    std::vector<int32_t> drawing_ticks;
    for (int32_t time = 0; time < 64; ++time) {
        game_.game_time = time;
        // Nothing else in these updates is expected to draw, so a change of the seed counts the
        // rolls. Slot 0 accounts for ticks 0 and 32, slot 1 for 31 and 63, slot 2 for 30 and 62.
        uint32_t seed = get_random_seed();
        update_projectiles();
        int draws = draws_between(seed, get_random_seed());
        for (int d = 0; d < draws; ++d) drawing_ticks.push_back(time);
    }
    // Slots 0, 1 and 2 roll when slot + time is a multiple of 32; no weather never promotes.
    EXPECT_EQ(drawing_ticks, (std::vector<int32_t>{0, 30, 31, 32, 62, 63}));
    EXPECT_EQ(get_projectile_count(), 3);
}

TEST_F(projectiles_test, a_burning_projectile_under_media_promotes_at_once)
{
    projectile_definition subject = plain();
    subject.flags = _projectile_is_on_fire_flag;
    subject.promoted_projectile_tag = OTHER;
    content_map map = test::flat_map(2, 2);
    // The media stands at 200 over the whole map, and the projectile is made at 100, so it lies
    // under the surface wherever a cell is split.
    map.media_heights.assign(map.heights.size(), 200);
    map.media_triangles.assign(map.heights.size(), _content_first_triangle_media | _content_second_triangle_media);
    int16_t type = start_with(subject, {}, GAMEPLAY_VERSION_180, map);
    ASSERT_NE(type, NONE);
    int16_t slot = make(type, {HERE.x, HERE.y, 100});
    ASSERT_NE(slot, NONE);
    // The object must already be flagged by its creation, before an update runs; the one tick
    // below relies on it.
    ASSERT_TRUE(object_of(slot)->flags & _object_partially_under_media_flag);
    tick();
    ASSERT_EQ(get_projectile_count(), 1);
    // The promoted projectile may take any slot, so they are all searched. With a count of 1 it
    // has replaced the burning one rather than joined it.
    for (int32_t i = 0; i < projectile_data_globals.count; ++i) {
        if (const projectile_data *projectile = try_and_get_projectile_data(i)) {
            EXPECT_EQ(projectile->type, type_of(OTHER));
        }
    }
}

TEST_F(projectiles_test, a_promotion_chain_past_256_is_reported_once_and_leaves_nothing)
{
    // Promotes into itself as soon as it is made, so a single creation starts a chain that ends
    // only at the limit.
    projectile_definition loop = plain();
    loop.flags = _projectile_definition_detonates_immediately_flag;
    loop.promotion_on_detonation_fraction = 65535;
    loop.promoted_projectile_tag = SUBJECT;
    int16_t type = start_with(loop, {}, GAMEPLAY_VERSION_172);
    ASSERT_NE(type, NONE);
    dispose_console_from_old_map();
    initialize_console_for_new_map();
    // Empties the cached lines, so the count taken after the chain is the number of reports it
    // made.
    restore_cached_console_text(nullptr, 0);
    int32_t objects = live_objects();
    EXPECT_EQ(make(type, HERE), NONE);
    EXPECT_EQ(get_projectile_count(), 0);
    EXPECT_EQ(live_objects(), objects);
    cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
    int16_t count = 0;
    save_cached_console_text(lines, &count);
    // One line for the whole chain: the levels that unwind after the limit was hit must not each
    // add their own.
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(lines[0].text, "### projectile promotion failed on 'subj' (subject): exceeded 256 promotions\r");
    // The detector is ready again for the next chain.
    EXPECT_EQ(make(type, HERE), NONE);
    // The count rises by one more line, so the first failure has neither silenced the report nor
    // left the chain's depth behind.
    save_cached_console_text(lines, &count);
    EXPECT_EQ(count, 2);
    dispose_console_from_old_map();
}

TEST_F(projectiles_test, a_dormant_item_destroyed_by_instantaneous_damage_wakes_and_detonates)
{
    projectile_definition item = plain(DEMO_PROJECTILE_OBJECT_TAG);
    item.flags = _projectile_becomes_dormant_at_rest_flag;
    item.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    item.sequence_indexes[0] = _demo_item_sequence;
    item.detonation_projectile_group_tag = GROUP;
    item.detonation_velocity = 20;
    projectile_group_part_definition part = test::make_projectile_group_part_for(OTHER);
    // The part makes two projectiles, the number counted after the damage. Being central, they
    // start at the middle of the item and not spread over its bounds.
    part.count_lower_bound = 2;
    part.flags = _projectile_group_part_is_central_flag;
    int16_t type = start_with(item, {make_projectile_group_tag(GROUP, "group", make_projectile_group({part}))});
    ASSERT_NE(type, NONE);
    int16_t slot = make(type, {HERE.x, HERE.y, 0});
    int16_t object_index = get_projectile_data(slot)->object_index;
    // The burst makes objects of its own that may land in the freed slot, so the index alone would
    // not prove that the item is gone.
    int16_t object_identifier = get_object_data(object_index)->identifier;
    sleep_projectile(slot);
    ASSERT_EQ(get_object_data(object_index)->owner, _object_is_dormant_projectile);
    // Sleeping gives up the projectile record and keeps the object, so whatever is counted after
    // the damage was made by it.
    ASSERT_EQ(get_projectile_count(), 0);

    damage_definition damage = {};
    damage.type = _damage_explosion;
    damage.flags = _damage_instantaneous_flag;
    damage.damage_lower_bound = 2 * SHORT_FIXED_ONE;
    damage.radius_lower_bound = 300;
    damage_data data = {};
    data.owner_unit_index = NONE;
    data.owner_monster_index = NONE;
    data.detonation_projectile_group_type = NONE;
    // 100 east of the item and well within the radius of 300. The damage is given no object of its
    // own, so it must find the item by its reach.
    data.epicenter = {HERE.x + 100, HERE.y, 0};
    data.scale = SHORT_FIXED_ONE;
    cause_damage(NONE, &damage, &data);

    const object_data *left = try_and_get_object_data(object_index);
    EXPECT_TRUE(!left || left->identifier != object_identifier);
    ASSERT_EQ(get_projectile_count(), 2);
    // The burst flies away from the damage's epicentre, east of the item, not from the item's own centre.
    for (int32_t i = 0; i < projectile_data_globals.count; ++i) {
        if (!try_and_get_projectile_data(i)) continue;
        const world_vector3d &v = object_of(int16_t(i))->location.velocity;
        EXPECT_LT(v.i, -10);
        // The epicentre has the same y as the item, so the push away from it has no part along y.
        EXPECT_EQ(v.j, 0);
    }
}

TEST_F(projectiles_test, damage_that_leaves_a_dormant_item_whole_wakes_it_and_throws_it_up)
{
    projectile_definition item = plain(DEMO_PROJECTILE_OBJECT_TAG);
    item.flags = _projectile_becomes_dormant_at_rest_flag;
    item.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
    item.sequence_indexes[0] = _demo_item_sequence;
    int16_t type = start_with(item);
    ASSERT_NE(type, NONE);
    int16_t slot = make(type, {HERE.x, HERE.y, 0});
    int16_t object_index = get_projectile_data(slot)->object_index;
    int16_t object_identifier = get_object_data(object_index)->identifier;
    sleep_projectile(slot);

    damage_definition damage = {};
    damage.type = _damage_explosion;
    // Too little to destroy the item, and without the instantaneous flag of the test above, so
    // what is left to see is the push.
    damage.damage_lower_bound = 64;
    damage.damage_to_velocity = 16 * SHORT_FIXED_ONE;
    damage_data data = {};
    data.owner_unit_index = NONE;
    data.owner_monster_index = NONE;
    data.detonation_projectile_group_type = NONE;
    data.epicenter = {HERE.x - 300, HERE.y, 0};
    data.scale = SHORT_FIXED_ONE;
    cause_damage(object_index, &damage, &data);
    // The damage times the factor is 64 * 16 = 1024 fixed units, so after the shift by 12 the
    // velocity is a quarter of SHORT_FIXED_ONE. It is written back into the caller's data.
    EXPECT_EQ(data.velocity, (64 * 16 * SHORT_FIXED_ONE) >> 12);

    // Woken in the same object slot, thrown away from the epicentre and upward from the point below it.
    const object_data *object = get_object_data(object_index);
    EXPECT_EQ(object->identifier, object_identifier);
    // Awake again, the object's owner index is a projectile slot and no longer a type. The new
    // record must point back at the same object, or the two would part.
    ASSERT_EQ(object->owner, _object_is_projectile);
    EXPECT_EQ(get_projectile_data(object->owner_index)->object_index, object_index);
    EXPECT_GT(object->location.velocity.i, 0);
    EXPECT_GT(object->location.velocity.k, 0);
    // Either flag left standing fails this, since an object in the air may be neither at rest nor
    // on the ground.
    EXPECT_FALSE(object->flags & (_object_at_rest_flag | _object_on_ground_flag));
}

// A contrail that detonates at once and destroys its owner's object ends the owner inside its own contrail step.
// Going on to the move after that, as versions before 1721 would, moves a freed object and detonates a freed record,
// so every version goes to the next slot: the slot beyond still moves that tick, nothing is left in the lists.
TEST_F(projectiles_test, a_projectile_ended_by_its_own_contrail_goes_no_further_in_any_version)
{
    constexpr tag CONTRAIL = make_tag("ctrl");
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_172), int32_t(GAMEPLAY_VERSION_172) + 1}) {
        SCOPED_TRACE(version);
        projectile_definition subject = plain(DEMO_PROJECTILE_OBJECT_TAG);
        subject.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG; // drawn, so the damage reaches it
        subject.sequence_indexes[0] = _demo_item_sequence;
        subject.contrail_projectile_tag = CONTRAIL;
        subject.flags = _projectile_has_no_lifespan_flag;
        projectile_definition contrail = plain();
        contrail.flags = _projectile_definition_detonates_immediately_flag;
        contrail.damage.type = _damage_explosion;
        contrail.damage.flags = _damage_instantaneous_flag;
        // Double SHORT_FIXED_ONE within 300, let off where the owner is, so the first contrail is
        // enough to destroy the owner's object.
        contrail.damage.damage_lower_bound = 2 * SHORT_FIXED_ONE;
        contrail.damage.radius_lower_bound = 300;
        int16_t type = start_with(subject, {make_projectile_tag(CONTRAIL, "contrail", contrail)}, version);
        ASSERT_NE(type, NONE);
        int16_t slot = make(type, HERE);
        ASSERT_NE(slot, NONE);
        const int16_t identifier = get_projectile_data(slot)->identifier;
        const int16_t object_index = get_projectile_data(slot)->object_index;
        const int16_t object_identifier = get_object_data(object_index)->identifier;
        // 4000 away, far outside the damage, and in a higher slot, so the update comes to it after
        // the slot that ended.
        int16_t beyond = make(type_of(OTHER), {HERE.x + 4000, HERE.y, HERE.z}, {10, 0, 0});
        ASSERT_GT(beyond, slot);
        const int16_t beyond_identifier = get_projectile_data(beyond)->identifier;

        test::log_capture log;
        tick(); // the first contrail waits for a tick since the last
        ASSERT_TRUE(alive(slot, identifier));
        tick();
        EXPECT_FALSE(alive(slot, identifier));
        const object_data *left = try_and_get_object_data(object_index);
        EXPECT_TRUE(!left || left->identifier != object_identifier);
        ASSERT_TRUE(alive(beyond, beyond_identifier));
        // Two ticks at 10 each. A loop that stopped at the ended projectile would leave it one
        // step short.
        EXPECT_EQ(object_of(beyond)->location.position.x, HERE.x + 4000 + 2 * 10);
        EXPECT_TRUE(cell_lists_hold());
        EXPECT_EQ(log.text().find("unused"), std::string::npos) << log.text();
    }
}

// ---- the wind

class wind_test : public projectiles_test {
protected:
    // The base fixture comes first, and the wind is initialized anew for each test, before any map
    // starts it.
    void SetUp() override
    {
        projectiles_test::SetUp();
        initialize_wind();
    }
    bool start_wind(const wind_definition &wind)
    {
        // The wind's tag has to be loaded before the wind can be started from it. False covers a
        // failed load as well as a wind that did not start.
        if (start_with(plain(), {make_wind_tag(make_tag("wnd0"), "wind", wind)}) == NONE) return false;
        return initialize_wind_for_new_map(make_tag("wnd0"));
    }
};

TEST_F(wind_test, the_default_wind_keeps_to_its_grid_range_and_pace)
{
    ASSERT_TRUE(start_with(plain()) != NONE);
    // Without a wind tag there is no wind, and the velocity is a null pointer rather than a zero
    // vector, so callers must test it.
    EXPECT_FALSE(initialize_wind_for_new_map(tag(NONE)));
    EXPECT_EQ(get_wind_velocity(), nullptr);

    // Seeded before the load as well, so the 3 draws counted below also show that loading the tags
    // draws nothing.
    set_random_seed(99);
    ASSERT_TRUE(start_wind(*get_default_wind_definition()));
    // The interval and the two components with a range; k has none.
    EXPECT_EQ(draws_between(99, get_random_seed()), 3);
    fixed_vector3d previous = *get_wind_velocity();
    bool changed = false;
    for (int32_t t = 0; t < 3000; ++t) {
        update_wind();
        const fixed_vector3d &v = *get_wind_velocity();
        // Both components move on a grid of 256 from -655360 up to, but not including, 655360, so
        // the highest value is one grid step lower. An update may change each by at most 8192, or
        // 32 grid steps.
        for (auto [now, before] : {std::pair{v.i, previous.i}, std::pair{v.j, previous.j}}) {
            EXPECT_EQ(now % 256, 0);
            EXPECT_GE(now, -655360);
            EXPECT_LE(now, 655360 - 256);
            EXPECT_LE(std::abs(now - before), 8192);
        }
        EXPECT_EQ(v.k, 0);
        // Without this a wind that stood still would pass all the checks in the loop.
        changed = changed || v.i != previous.i;
        previous = v;
    }
    EXPECT_TRUE(changed);
}

TEST_F(wind_test, ranges_of_nothing_draw_nothing_and_wide_ones_do_not_wrap)
{
    wind_definition still = *get_default_wind_definition();
    still.time_between_adjustments_delta = 0;
    still.velocity_delta = {0, 0, 0};
    // These are multiples of 256, so the velocity must equal the lower bounds exactly. The seed
    // still being 5 after the start and 500 updates shows that no draw was taken and thrown away.
    still.velocity_lower_bound = {65536, -131072, 256};
    set_random_seed(5);
    ASSERT_TRUE(start_wind(still));
    for (int32_t t = 0; t < 500; ++t) update_wind();
    EXPECT_EQ(get_random_seed(), 5u);
    EXPECT_EQ(get_wind_velocity()->i, 65536);
    EXPECT_EQ(get_wind_velocity()->j, -131072);
    dispose_wind_from_old_map();

    wind_definition wide = *get_default_wind_definition();
    // A range of 200 << 16 is 51200 steps of 256. Multiplied by a 16-bit draw, that can pass 3.3
    // billion, more than a signed 32-bit number holds, and a wrapped product would put the wind
    // outside its range.
    wide.velocity_lower_bound = {-100 << 16, 0, 0};
    wide.velocity_delta = {200 << 16, 0, 0};
    for (uint32_t seed = 1; seed < 40; ++seed) {
        set_random_seed(seed);
        ASSERT_TRUE(start_wind(wide));
        EXPECT_GE(get_wind_velocity()->i, -100 << 16);
        EXPECT_LT(get_wind_velocity()->i, 100 << 16);
        // Ends this wind before the next seed starts another; TearDown would dispose only the
        // last.
        dispose_wind_from_old_map();
    }
}

} // namespace
} // namespace vesk
