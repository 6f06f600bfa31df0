// damage_test.cpp: damage within a radius at once, expanding explosions and their table, and one hit's roll.

#include <gtest/gtest.h>

#include <vector>

#include "support/units_fixture.h"
#include "units/damage.h"
#include "units/monster_creation.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {
namespace {

// A multiple of 512, the cell size behind the shifts by 9 further down, so the centre lies on the
// corner of cell 16, 16.
constexpr world_point3d CENTRE = {8192, 8192, 0};

class damage_test : public test::units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        static bool started = false;
        // The table is set up once for the whole run, as the fixture is built anew for each test;
        // start_map_at then readies it for each map.
        if (!started) initialize_explosions();
        started = true;
    }
    void TearDown() override
    {
        if (explosions_started) dispose_explosions_from_old_map();
        units_fixture::TearDown();
    }

    // The map at a version with one unit of each team near the centre, and the explosion table for it.
    void start_map_at(int32_t version)
    {
        // The markers say where place() can put a unit; no unit stands there before that. A failed
        // assertion returns from this helper alone, with explosions_started still as it was.
        ASSERT_TRUE(start_units(version, {plain_kind()}, {{0, 0}, {0, 1}},
            {test::unit_marker(CENTRE.x + 300, CENTRE.y, 0, 0), test::unit_marker(CENTRE.x - 300, CENTRE.y, 0, 1)}));
        initialize_explosions_for_new_map();
        explosions_started = true;
        reset_recorded_damage_hits();
    }

    // A plain object of an owner kind at the distance from the centre along y.
    int16_t object_at(world_distance dy, int16_t owner = _object_is_scenery, world_distance dx = 0)
    {
        new_object_data data = at(CENTRE.x + dx, CENTRE.y + dy, CENTRE.z);
        data.owner = owner;
        data.owner_index = 0;
        return new_object(&data);
    }

    // A lower bound with no delta makes every roll 256, which is 1.0 in this fixed point, so
    // damage equals scale. A front growing 256 a tick reaches the default radius of 1024 on the
    // fourth tick.
    static damage_definition definition(uint16_t flags, int16_t type = _damage_explosion, int16_t radius = 1024)
    {
        damage_definition definition = {};
        definition.type = type;
        definition.flags = flags;
        definition.damage_lower_bound = 256;
        definition.radius_lower_bound = radius;
        definition.rate_of_expansion = 256;
        return definition;
    }
    static damage_data data_at(world_point3d epicenter = CENTRE, int16_t owner_monster_index = NONE)
    {
        damage_data data = {};
        // Zero would be a real index, so the absent owner and projectile must be set to NONE after
        // the record is cleared.
        data.owner_unit_index = NONE;
        // Slots are reused, so an owner is known by index and identifier together. The identifier
        // is looked up only for a real index.
        data.owner_monster_index = owner_monster_index;
        data.owner_monster_identifier = owner_monster_index == NONE ? int16_t(NONE)
                                                                    : get_monster_identifier(owner_monster_index);
        data.detonation_projectile_group_type = NONE;
        data.epicenter = epicenter;
        return data;
    }
    static std::vector<recorded_damage_hit> hits()
    {
        std::vector<recorded_damage_hit> recorded(256);
        recorded.resize(size_t(get_recorded_damage_hits(recorded.data(), 256)));
        return recorded;
    }
    static bool was_hit(int16_t object_index)
    {
        for (const recorded_damage_hit &hit : hits()) {
            if (hit.object_index == object_index) return true;
        }
        return false;
    }
    static short_fixed scale_of(int16_t object_index)
    {
        for (const recorded_damage_hit &hit : hits()) {
            if (hit.object_index == object_index) return hit.scale;
        }
        return NONE;
    }
    static void run_explosions(int32_t ticks)
    {
        for (int32_t i = 0; i < ticks; ++i) update_explosions();
    }
    static int32_t live_explosions() { return explosion_data_globals.total_count; }

    bool explosions_started = false;
};

TEST_F(damage_test, instantaneous_damage_falls_from_256_at_the_epicenter_to_about_64_and_misses_at_the_radius)
{
    start_map_at(GAMEPLAY_VERSION_180);
    struct row {
        world_distance distance;
        short_fixed scale; // NONE: not hit
    };
    // The rows fit 64 + 192 x (1024 - distance) / 1024: at 512 that is 64 + 96 = 160, at 1023 the
    // remainder is dropped and 64 is left. The radius itself is already outside.
    const row rows[] = {{0, 256}, {512, 160}, {1023, 64}, {1024, NONE}, {1500, NONE}};
    std::vector<int16_t> objects;
    for (const row &r : rows) objects.push_back(object_at(r.distance));
    const damage_definition instant = definition(_damage_instantaneous_flag);
    damage_data data = data_at();
    // With NONE as the target and the instantaneous flag, the objects within the radius are hit
    // during this call, with no update of explosions.
    cause_damage(NONE, &instant, &data);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].distance);
        EXPECT_EQ(scale_of(objects[i]), rows[i].scale);
    }
    // The damage handed on is the full roll scaled: 256 x scale / 256.
    for (const recorded_damage_hit &hit : hits()) EXPECT_EQ(hit.damage, hit.scale);
}

TEST_F(damage_test, an_explosion_hits_each_object_once_on_the_tick_its_front_passes_and_ends_at_its_radius)
{
    start_map_at(GAMEPLAY_VERSION_180);
    const int16_t near = object_at(100);
    const int16_t far = object_at(600);
    const damage_definition area = definition(_damage_area_of_effect_flag);
    damage_data data = data_at();
    cause_damage(NONE, &area, &data);
    // Area damage hits nothing yet; it just puts an explosion into the table, and the updates do
    // the rest.
    EXPECT_TRUE(hits().empty());
    ASSERT_EQ(live_explosions(), 1);

    run_explosions(1); // front at 256
    EXPECT_TRUE(was_hit(near));
    EXPECT_FALSE(was_hit(far));
    run_explosions(1); // 512
    EXPECT_FALSE(was_hit(far));
    run_explosions(1); // 768
    EXPECT_TRUE(was_hit(far));
    // The loss is counted from 150 units on: 450 x 256 / 1024 is 112 after truncation, which
    // leaves 144.
    EXPECT_EQ(scale_of(far), 256 - (600 - 150) * 256 / 1024);
    // Both objects lie behind the front by now. The same count after one more tick shows that
    // being inside it does not hit them again.
    const size_t count = hits().size();
    EXPECT_EQ(live_explosions(), 1);
    run_explosions(1); // 1024: the radius reached
    EXPECT_EQ(hits().size(), count);
    EXPECT_EQ(live_explosions(), 0);
}

TEST_F(damage_test, an_explosion_that_does_not_expand_stands_until_evicted)
{
    start_map_at(GAMEPLAY_VERSION_180);
    object_at(100);
    damage_definition still = definition(_damage_area_of_effect_flag);
    // The front stays at 0, so the object 100 units away is never reached and the explosion never
    // finishes.
    still.rate_of_expansion = 0;
    damage_data data = data_at();
    cause_damage(NONE, &still, &data);
    run_explosions(100);
    EXPECT_EQ(live_explosions(), 1);
    EXPECT_TRUE(hits().empty());

    // A shrinking front stands too: its radius does not wrap round past the 16-bit range into a finish.
    damage_definition shrinking = definition(_damage_area_of_effect_flag);
    // After 33 ticks the radius is -33000. Kept in 16 bits it would read 32536, above 1024, and
    // the explosion would end.
    shrinking.rate_of_expansion = -1000;
    cause_damage(NONE, &shrinking, &data);
    run_explosions(100);
    EXPECT_EQ(live_explosions(), 2);
    EXPECT_TRUE(hits().empty());
}

TEST_F(damage_test, instantaneous_gas_reaches_units_only_while_an_expanding_gas_cloud_reaches_every_kind)
{
    for (bool expanding : {false, true}) {
        SCOPED_TRACE(expanding);
        start_map_at(GAMEPLAY_VERSION_180);
        const int16_t scenery = object_at(200);
        const int16_t flag = object_at(-200, _object_is_flag);
        const int16_t unit = place(0);
        ASSERT_NE(unit, NONE);
        const int16_t unit_object = get_monster_data(unit)->object_index;
        const damage_definition gas = definition(expanding ? _damage_area_of_effect_flag : _damage_instantaneous_flag,
            _damage_gas, 1024);
        damage_data data = data_at();
        cause_damage(NONE, &gas, &data);
        // Four ticks take the front to 1024, past all three objects. For the instantaneous gas
        // they change nothing, as no explosion was made.
        run_explosions(4);
        EXPECT_TRUE(was_hit(unit_object));
        EXPECT_EQ(was_hit(scenery), expanding);
        EXPECT_EQ(was_hit(flag), expanding);
    }
}

TEST_F(damage_test, fire_spares_flag_objects_instantly_from_1301_and_expanding_from_1401)
{
    struct row {
        int32_t version;
        bool expanding;
        bool flag_hit;
    };
    // The versions come in neighbouring pairs, one pair for instantaneous and one for expanding
    // fire, so each rule is seen on both sides of its change.
    const row rows[] = {{GAMEPLAY_VERSION_130, false, true}, {GAMEPLAY_VERSION_140, false, false},
        {GAMEPLAY_VERSION_140, true, true}, {GAMEPLAY_VERSION_141, true, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << (r.expanding ? " expanding" : " instant"));
        start_map_at(r.version);
        const int16_t flag = object_at(200, _object_is_scenery);
        // This object is a flag by its flag bit while its owner stays scenery; the gas test goes
        // the other way and sets the owner kind.
        get_object_data(flag)->flags |= _object_is_flag_flag;
        const int16_t scenery = object_at(-200);
        const damage_definition fire = definition(r.expanding ? _damage_area_of_effect_flag
                                                              : _damage_instantaneous_flag,
            _damage_fire);
        damage_data data = data_at();
        cause_damage(NONE, &fire, &data);
        run_explosions(4);
        EXPECT_EQ(was_hit(flag), r.flag_hit);
        EXPECT_TRUE(was_hit(scenery));
    }
}

TEST_F(damage_test, a_blast_that_cannot_hurt_its_owner_spares_it_by_identifier_but_not_a_newcomer_in_its_slot)
{
    for (bool expanding : {false, true}) {
        SCOPED_TRACE(expanding);
        start_map_at(GAMEPLAY_VERSION_180);
        const int16_t owner = place(0);
        ASSERT_NE(owner, NONE);
        const int16_t owner_object = get_monster_data(owner)->object_index;
        const uint16_t kind = expanding ? _damage_area_of_effect_flag : _damage_instantaneous_flag;
        damage_definition blast = definition(kind | _damage_cannot_hurt_owner_flag);
        blast.damage_lower_bound = 0; // nobody dies of it
        // The blast sits on the owner itself, so distance cannot be what spares it.
        damage_data data = data_at(get_object_data(owner_object)->location.position, owner);
        cause_damage(NONE, &blast, &data);
        run_explosions(5);
        EXPECT_FALSE(was_hit(owner_object));

        // The unit gone, another takes its slot under another identifier: the old blast's owner is not it.
        const int16_t old_identifier = data.owner_monster_identifier;
        delete_monster(owner, false);
        const int16_t newcomer = place(1);
        // The newcomer must have the same index, or the test would prove nothing: data still names
        // this slot, and just the identifier tells the two units apart.
        ASSERT_EQ(newcomer, owner);
        ASSERT_NE(get_monster_identifier(newcomer), old_identifier);
        reset_recorded_damage_hits();
        const int16_t newcomer_object = get_monster_data(newcomer)->object_index;
        cause_damage(NONE, &blast, &data);
        run_explosions(5);
        EXPECT_TRUE(was_hit(newcomer_object));
    }
}

TEST_F(damage_test, a_full_table_evicts_the_explosion_nearest_to_finishing)
{
    struct row {
        int32_t version;
        int32_t maximum;
    };
    for (const row &r : {row{GAMEPLAY_VERSION_130, 16}, row{GAMEPLAY_VERSION_171, 24}, row{GAMEPLAY_VERSION_180, 64}}) {
        SCOPED_TRACE(r.version);
        start_map_at(r.version);
        damage_data data = data_at();
        // Slot 5 grows fastest; the others at 1 a tick.
        for (int32_t i = 0; i < r.maximum; ++i) {
            damage_definition slow = definition(_damage_area_of_effect_flag, _damage_explosion, 4000);
            // After three ticks slot 5 has a radius of 300 and the others 3, of 4000 each, so slot
            // 5 is nearest to its end.
            slow.rate_of_expansion = i == 5 ? 100 : 1;
            cause_damage(NONE, &slow, &data);
        }
        run_explosions(3);
        ASSERT_EQ(live_explosions(), r.maximum);
        std::vector<int16_t> identifiers;
        for (int32_t i = 0; i < r.maximum; ++i) identifiers.push_back(try_and_get_explosion_data(i)->identifier);

        const damage_definition newest = definition(_damage_area_of_effect_flag, _damage_explosion, 4000);
        cause_damage(NONE, &newest, &data);
        EXPECT_EQ(live_explosions(), r.maximum);
        for (int32_t i = 0; i < r.maximum; ++i) {
            SCOPED_TRACE(i);
            // An identifier changes when a slot is given to a new explosion, so this finds the
            // evicted one: slot 5 and no other.
            EXPECT_EQ(try_and_get_explosion_data(i)->identifier != identifiers[size_t(i)], i == 5);
        }
        EXPECT_EQ(try_and_get_explosion_data(5)->current_radius, 0);
    }
}

TEST_F(damage_test, an_explosion_keeps_88_objects_and_those_that_must_be_included_push_out_others_from_the_front)
{
    start_map_at(GAMEPLAY_VERSION_180);
    // One object per cell of a 10 x 10 block around the centre, so that the scan meets them in creation order.
    std::vector<int16_t> objects;
    // The centre is in cell 16, so the block covers cells 11 to 20 both ways, and each object sits
    // in the middle of its cell.
    const int32_t cx = (CENTRE.x >> 9) - 5, cy = (CENTRE.y >> 9) - 5;
    for (int32_t k = 0; k < 100; ++k) {
        new_object_data request = at(world_distance(((cx + k % 10) << 9) + 256),
            world_distance(((cy + k / 10) << 9) + 256), 0);
        objects.push_back(new_object(&request));
    }
    for (int32_t k : {0, 92, 97})
        get_object_data(objects[size_t(k)])->flags |= _object_must_be_included_in_explosions_flag;
    const damage_definition area = definition(_damage_area_of_effect_flag, _damage_explosion, 4096);
    // (11 << 9) + 2560 = 8192, the middle of the block. The corner objects are 2304 away on each
    // axis, about 3258 in all, so all 100 lie within the radius of 4096.
    damage_data data = data_at({world_distance((cx << 9) + 2560), world_distance((cy << 9) + 2560), 0});
    cause_damage(NONE, &area, &data);
    const explosion_data *explosion = try_and_get_explosion_data(0);
    ASSERT_NE(explosion, nullptr);
    ASSERT_EQ(explosion->object_reference_count, 88);
    std::vector<int16_t> expected;
    // The scan fills the 88 places with objects 0 to 87. Objects 92 and 97 come when the list is
    // full, and each takes the first place whose object is not a must-include one.
    for (int32_t k = 0; k < 88; ++k) expected.push_back(objects[size_t(k)]);
    expected[1] = objects[92]; // the first reference is a must-include object itself and stays
    expected[2] = objects[97];
    for (int32_t r = 0; r < 88; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(explosion->object_references[r].object_index, expected[size_t(r)]);
    }
}

TEST_F(damage_test, a_negative_roll_hits_for_0_up_to_1300_and_is_passed_on_later)
{
    for (auto [version, damage] : {std::pair{GAMEPLAY_VERSION_130, 0}, std::pair{GAMEPLAY_VERSION_140, -100}}) {
        SCOPED_TRACE(version);
        start_map_at(version);
        const int16_t scenery = object_at(0);
        // A target with neither flag set: the hit goes to that object alone and at full scale.
        damage_definition harm = definition(0);
        harm.damage_lower_bound = -100;
        damage_data data = data_at();
        cause_damage(scenery, &harm, &data);
        ASSERT_EQ(hits().size(), 1u);
        EXPECT_EQ(hits()[0].damage, damage);
        EXPECT_EQ(hits()[0].scale, 256);
    }
}

TEST_F(damage_test, the_radius_is_drawn_first_then_one_damage_roll_per_hit_object)
{
    start_map_at(GAMEPLAY_VERSION_180);
    for (world_distance d : {0, 100, 200}) object_at(d, _object_is_scenery, 700);
    damage_definition instant = definition(_damage_instantaneous_flag);
    instant.radius_delta = 10; // 1024..1033: the three objects and neither unit
    instant.damage_delta = 64;
    damage_data data = data_at({CENTRE.x + 700, CENTRE.y, 0});
    // Seeded after the map and objects are made, so that their own draws cannot shift the
    // sequence.
    set_random_seed(4242);
    const std::vector<uint16_t> draws = test::upcoming_draws(4242, 4);
    cause_damage(NONE, &instant, &data);
    EXPECT_EQ(test::draws_between(4242, get_random_seed()), 4);
    const std::vector<recorded_damage_hit> recorded = hits();
    ASSERT_EQ(recorded.size(), 3u);
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        // draws[0] went to the radius. The shift turns a 16-bit draw into 0 to 63, for example
        // 32768 into 32 and a roll of 288.
        const int32_t roll = 256 + ((64 * draws[1 + i]) >> 16);
        EXPECT_EQ(recorded[i].damage, (roll * recorded[i].scale) >> 8);
    }
}

TEST_F(damage_test, from_1601_a_dead_units_explosions_go_on_credited_to_nobody)
{
    for (auto [version, orphaned] : {std::pair{GAMEPLAY_VERSION_160, false}, std::pair{GAMEPLAY_VERSION_170, true}}) {
        SCOPED_TRACE(version);
        start_map_at(version);
        const int16_t thrower = place(0);
        const int16_t scenery = object_at(700);
        const damage_definition area = definition(_damage_area_of_effect_flag);
        damage_data data = data_at(CENTRE, thrower);
        cause_damage(NONE, &area, &data);
        // The unit goes while its explosion is still under way, before the first tick. In the
        // older version the record keeps naming it.
        delete_monster(thrower, false);
        const explosion_data *explosion = try_and_get_explosion_data(0);
        ASSERT_NE(explosion, nullptr);
        EXPECT_EQ(explosion->damage.owner_monster_index == NONE, orphaned);
        EXPECT_EQ(explosion->damage.owner_monster_identifier == NONE, orphaned);
        // The front reaches 768 on the third tick and passes the scenery at 700, so the damage
        // goes on with or without an owner.
        run_explosions(3);
        EXPECT_TRUE(was_hit(scenery));
    }
}

TEST_F(damage_test, a_mana_share_scales_the_roll_in_single_precision_truncated_from_1301)
{
    struct row {
        int32_t version;
        float proportion;
        short_fixed damage;
    };
    // Half of 301 is 150.5 and a quarter 75.25, both cut down. A share of 0 means that none was
    // given and leaves the full roll, which is also what data_at gives.
    const row rows[] = {{GAMEPLAY_VERSION_180, 0.0f, 301}, {GAMEPLAY_VERSION_180, 0.5f, 150},
        {GAMEPLAY_VERSION_180, 0.25f, 75}, {GAMEPLAY_VERSION_130, 0.5f, 301}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " " << r.proportion);
        start_map_at(r.version);
        const int16_t scenery = object_at(0);
        damage_definition harm = definition(0);
        harm.damage_lower_bound = 301;
        damage_data data = data_at();
        data.mana_proportion = r.proportion;
        cause_damage(scenery, &harm, &data);
        ASSERT_EQ(hits().size(), 1u);
        EXPECT_EQ(hits()[0].damage, r.damage);
    }
}

TEST_F(damage_test, velocity_follows_the_damage_up_to_256_and_instantaneous_damage_leaves_it_alone)
{
    struct row {
        uint16_t flags;
        short_fixed damage_to_velocity;
        short_world_distance velocity;
    };
    // 256 damage gives 64 at 1024, so 4096 gives just 256 and 32767 would give about 2047 but is
    // held at 256. The instantaneous row keeps the 77 set below.
    const row rows[] = {{0, 4096, 256}, {0, 1024, 64}, {0, 32767, 256}, {_damage_instantaneous_flag, 4096, 77}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.damage_to_velocity);
        start_map_at(GAMEPLAY_VERSION_180);
        const int16_t scenery = object_at(0);
        damage_definition harm = definition(r.flags, _damage_explosion, 100);
        harm.damage_to_velocity = r.damage_to_velocity;
        damage_data data = data_at();
        data.velocity = 77;
        cause_damage(scenery, &harm, &data);
        ASSERT_FALSE(hits().empty());
        EXPECT_EQ(hits()[0].velocity, r.velocity);
    }
}

TEST_F(damage_test, a_detonation_proportional_to_mana_scales_by_the_throwers_share_and_spends_it_all)
{
    struct row {
        short_fixed mana;
        bool proportional_projectile;
        short_fixed damage;
        short_fixed maximum_mana = 100;
    };
    // The blast rolls 200; a kind with no maximum has no share to scale by.
    const row rows[] = {{50, true, 100}, {25, true, 50}, {0, true, 200}, {50, false, 200}, {50, true, 200, 0}};
    // With a maximum of 100, a mana of 50 halves the 200 and 25 quarters it. No mana at all means
    // a share of 0, which leaves the roll whole.
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.mana << (r.proportional_projectile ? " proportional" : " flat"));
        constexpr tag BLAST_TAG = make_tag("tbla");
        projectile_definition blast = plain();
        blast.lifespan_lower_bound = 1;
        // The flag on the damage is set in every row; this one on the projectile decides whether
        // the share is taken.
        if (r.proportional_projectile) blast.flags |= _projectile_damage_proportional_to_mana_flag;
        blast.damage = definition(_damage_instantaneous_flag | _damage_proportional_to_mana_flag, _damage_explosion,
            256);
        blast.damage.damage_lower_bound = 200;
        monster_definition kind = plain_kind();
        kind.maximum_mana = r.maximum_mana;
        ASSERT_TRUE(
            start_units(GAMEPLAY_VERSION_180, {kind}, {{0, 0}}, {test::unit_marker(CENTRE.x - 2000, CENTRE.y, 0, 0)},
                {make_projectile_tag(BLAST_TAG, "mana blast", blast)}));
        // This test needs its own kind and projectile, so it does by hand the steps start_map_at
        // would do after the units are started.
        initialize_explosions_for_new_map();
        explosions_started = true;
        const int16_t thrower = place(0);
        ASSERT_NE(thrower, NONE);
        get_monster_data(thrower)->mana = r.mana;
        const int16_t scenery = object_at(0);
        reset_recorded_damage_hits();

        new_projectile_data request = test::projectile_fixture::request(type_of(BLAST_TAG), CENTRE);
        // The thrower stands 2000 away from a blast of radius 256, so the scenery is what gets
        // hit.
        request.owner_monster_index = thrower;
        ASSERT_NE(new_projectile(&request), NONE);
        for (int32_t tick = 0; tick < 3 && !was_hit(scenery); ++tick) update_projectiles();
        ASSERT_TRUE(was_hit(scenery));
        EXPECT_EQ(hits()[0].damage, r.damage);
        // Rows that do not scale end at 0 too, so the spending does not depend on the projectile's
        // flag or on a maximum.
        EXPECT_EQ(get_monster_data(thrower)->mana, 0);
    }
}

} // namespace
} // namespace vesk
