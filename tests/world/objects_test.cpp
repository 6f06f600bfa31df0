// objects_test.cpp: the object table: slots, identifiers, cell lists, parasites, vitality and damage.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "content/collection_writer.h"
#include "content/object_writer.h"
#include "graphics/shapes.h"
#include "sound/sound_manager.h"
#include "support/log_capture.h"
#include "support/object_fixture.h"
#include "units/damage.h"
#include "world/object_movement.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::object_fixture;

// Fills the table to its last slot, with all the objects in one cell, so the lists are also
// checked at their longest. A full table makes both new_object, through make_object, and
// duplicate_object return NONE and leaves the lists whole.
TEST_F(object_fixture, the_table_holds_4096_objects_up_to_1300_and_8192_after)
{
    struct row {
        int32_t version;
        int32_t capacity;
    };
    for (row r : {row{GAMEPLAY_VERSION_130, 4096}, row{1301, 8192}}) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start_map(r.version));
        for (int32_t i = 0; i < r.capacity; ++i) ASSERT_NE(make_object(5000, 5000, 0), NONE) << i;
        EXPECT_EQ(make_object(5000, 5000, 0), NONE);
        EXPECT_EQ(duplicate_object(0), NONE);
        EXPECT_TRUE(cell_lists_hold());
    }
}

TEST_F(object_fixture, a_new_object_is_clamped_into_the_mesh_and_the_caller_sees_the_clamped_point)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    const world_distance width = mesh_globals.mesh_width * WORLD_ONE, height = mesh_globals.mesh_height * WORLD_ONE;
    struct row {
        world_distance x, y, expected_x, expected_y;
    };
    // Each axis is clamped by itself into 0 to size - 1, so x = width becomes width - 1 while y =
    // -1 becomes 0. The clamped point is also written back through the pointer, so a caller that
    // uses its data afterwards has the place where the object really is.
    for (row r : {row{-10, 700, 0, 700}, row{width, -1, width - 1, 0}, row{800, height + 5000, 800, height - 1}}) {
        new_object_data data = at(r.x, r.y, 0);
        int16_t index = new_object(&data);
        ASSERT_NE(index, NONE);
        EXPECT_EQ(data.location.position.x, r.expected_x);
        EXPECT_EQ(data.location.position.y, r.expected_y);
        EXPECT_EQ(get_object_data(index)->location.position.x, r.expected_x);
        EXPECT_EQ(get_object_data(index)->location.position.y, r.expected_y);
    }
    EXPECT_TRUE(cell_lists_hold());
}

TEST_F(object_fixture, identifiers_count_down_and_a_duplicate_keeps_the_arrays_own_right_behind_its_original)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t first = make_object(3000, 3000, 0);
    // Identifiers are unsigned 16-bit values in a signed field, which is why they are cast before
    // comparing. The second object gets one less than the first, 0x7FFF after 0x8000.
    int16_t second = make_object(3000, 3000, 0);
    EXPECT_EQ(uint16_t(get_object_data(first)->identifier), 0x8000);
    EXPECT_EQ(uint16_t(get_object_data(second)->identifier), 0x7FFF);

    // Three flags tell how the player sees or picks the object and one tells what it is. The copy
    // may keep only the last, or it would begin its life selected and highlighted.
    get_object_data(first)->flags |= _object_is_selected_flag | _object_is_mouseover_highlighted_flag
        | _object_is_attack_highlighted_flag | _object_is_solid_flag;
    int16_t copy = duplicate_object(first);
    ASSERT_NE(copy, NONE);
    object_data *duplicate = get_object_data(copy);
    // The copy does not continue the countdown, which would have given 0x7FFE.
    EXPECT_EQ(uint16_t(duplicate->identifier), 0x8002);
    EXPECT_EQ(get_object_data(first)->next_object_index, copy);
    EXPECT_EQ(duplicate->flags, uint32_t(_object_is_solid_flag));
    EXPECT_EQ(duplicate->parasitic_object_index, NONE);
    EXPECT_TRUE(cell_lists_hold());

    // The head is the newest new object, the copy sits behind its original.
    EXPECT_EQ(get_object_cell(duplicate)->first_object_index, second);
}

TEST_F(object_fixture, identifiers_find_the_first_visible_slot_and_pack_the_results_in_place)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t a = make_object(3000, 3000, 0);
    int16_t b = make_object(3000, 3000, 0);
    int16_t hidden = make_object(3000, 3000, 0);
    get_object_data(hidden)->flags |= _object_is_invisible_flag;
    // One entry matches no object and one belongs to an invisible object; both are dropped. The
    // two found indexes move to the front in the order of the input, and the count returned tells
    // how many entries are valid.
    int16_t buffer[4] = {get_object_data(b)->identifier, 0x1234, get_object_data(hidden)->identifier,
        get_object_data(a)->identifier};
    // Input and output are the same array. This works because at most one index is written for
    // each identifier read, so the writing never overtakes the reading.
    EXPECT_EQ(object_identifiers_to_object_indexes(buffer, buffer, 4), 2);
    EXPECT_EQ(buffer[0], b);
    EXPECT_EQ(buffer[1], a);
}

TEST_F(object_fixture, parasites_leave_the_lists_and_go_with_their_hosts)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t host = make_object(3000, 3000, 0);
    int16_t rider = make_object(3000, 3000, 0);
    // From here on the rider belongs to its host and stands in no cell list, which is why every
    // operation that works on the lists has to treat parasites apart.
    add_parasitic_object(host, rider);
    EXPECT_TRUE(get_object_data(rider)->flags & _object_has_no_shadow_flag);
    EXPECT_TRUE(cell_lists_hold());

    // Deleting the parasite clears the host's link and unlinks nothing.
    delete_object(rider);
    // A link left behind would name a free slot, and later perhaps a new object that has nothing
    // to do with this host.
    EXPECT_EQ(get_object_data(host)->parasitic_object_index, NONE);
    EXPECT_TRUE(cell_lists_hold());

    // Deleting a host frees its parasite.
    rider = make_object(3000, 3000, 0);
    // The host can take a new parasite because its link was cleared by the deletion above.
    add_parasitic_object(host, rider);
    delete_object(host);
    EXPECT_EQ(try_and_get_object_data(rider), nullptr);
    EXPECT_TRUE(cell_lists_hold());
}

TEST_F(object_fixture, replacing_keeps_the_old_slot_and_identifier_with_the_new_record)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t old_index = make_object(3000, 3000, 0);
    int16_t new_index = make_object(9000, 7000, 0);
    int16_t old_identifier = get_object_data(old_index)->identifier;
    get_object_data(new_index)->vitality = 77;
    // Creating the objects may have left requests behind; after clearing them, the count below
    // concerns replace_object alone.
    clear_recorded_sound_requests();
    replace_object(old_index, new_index);
    EXPECT_EQ(try_and_get_object_data(new_index), nullptr);
    object_data *object = get_object_data(old_index);
    // Whatever refers to the object by slot or identifier still finds it after the replacement,
    // while vitality and position come from the new record, whose own slot is freed.
    EXPECT_EQ(object->identifier, old_identifier);
    EXPECT_EQ(object->vitality, 77);
    EXPECT_EQ(object->location.position.x, 9000);
    // The surviving slot has to leave the list of its old cell and enter that of the new position,
    // where it stands at the head.
    EXPECT_EQ(get_object_cell(object)->first_object_index, old_index);
    ASSERT_EQ(get_recorded_sound_request_count(), 1);
    // The sound request names the slot that was given up, not the one that survives.
    EXPECT_EQ(get_recorded_sound_request(0)->source_identifier, new_index);
    EXPECT_TRUE(cell_lists_hold());
}

// Random creation, duplication, replacement, parasites, moves, removal from the map and deletion; the lists are
// checked after every step.
TEST_F(object_fixture, a_random_sequence_of_table_operations_keeps_every_list_whole)
{
    for (int32_t version : {GAMEPLAY_VERSION_170, GAMEPLAY_VERSION_180}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start_map(version, test::flat_map(2, 2)));
        int16_t solid = add_definition(plain_definition(_object_definition_is_solid_flag));
        int16_t soft = add_definition(plain_definition());
        // The seed is fixed, so a failing run can be repeated, and the step and operation printed
        // by the check below lead to the same place.
        std::mt19937 generator(19);
        const int32_t span = mesh_globals.mesh_width * WORLD_ONE;
        // Holds every object that is on the map, parasites included. Objects taken off the map
        // move to off_map, and freed slots have to be erased at once, since a later pick would
        // otherwise use a dead index.
        std::vector<int16_t> live;
        std::vector<int16_t> off_map;
        auto pick = [&](const std::vector<int16_t> &list) { return list[generator() % list.size()]; };
        // A parasite is recognized by its host's link, so the hosts are searched. Looking through
        // the live objects is enough, because an object that has a parasite is never taken off the
        // map below.
        auto is_parasite = [&](int16_t index) {
            for (int16_t other : live) {
                if (get_object_data(other)->parasitic_object_index == index) return true;
            }
            return false;
        };
        for (int step = 0; step < 3000; ++step) {
            int operation = int(generator() % 8);
            // All the other cases may pick from live, and picking from an empty list would take a
            // remainder by zero.
            if (live.empty()) operation = 0;
            switch (operation) {
            case 0:
            case 1: {
                int16_t index = make_object(int32_t(generator() % span), int32_t(generator() % span), 0,
                    generator() % 2 ? solid : soft);
                if (index != NONE) live.push_back(index);
                break;
            }
            case 2: {
                int16_t original = pick(live);
                // A copy is linked right behind its source in the cell list, and a parasite stands
                // in no list.
                if (is_parasite(original)) break;
                int16_t copy = duplicate_object(original);
                if (copy != NONE) live.push_back(copy);
                break;
            }
            case 3: {
                int16_t old_index = pick(live), new_index = pick(live);
                // Both have to be separate objects without any parasite link, because one record
                // is about to be overwritten and the other freed.
                if (old_index == new_index || is_parasite(old_index) || is_parasite(new_index)
                    || get_object_data(old_index)->parasitic_object_index != NONE
                    || get_object_data(new_index)->parasitic_object_index != NONE) {
                    break;
                }
                replace_object(old_index, new_index);
                // replace_object has freed this slot; the object goes on under old_index, which is
                // already in the list.
                std::erase(live, new_index);
                break;
            }
            case 4: {
                int16_t host = pick(live), rider = pick(live);
                // Only two objects that are both free of links are joined, so no chains arise and
                // no host is given a second parasite.
                if (host == rider || is_parasite(host) || is_parasite(rider)
                    || get_object_data(host)->parasitic_object_index != NONE
                    || get_object_data(rider)->parasitic_object_index != NONE) {
                    break;
                }
                add_parasitic_object(host, rider);
                // Puts the rider where its host is, as a later move would. It stays in live
                // although it has left the cell lists.
                get_object_data(rider)->location = get_object_data(host)->location;
                break;
            }
            case 5: {
                int16_t index = pick(live);
                if (is_parasite(index)) break;
                object_data *object = get_object_data(index);
                // An object that came to rest in an earlier step keeps its flags; clearing them
                // lets the new velocity take effect.
                object->flags &= ~_object_movement_flags;
                // The remainder is made signed before the subtraction, because an unsigned one
                // would wrap instead of going below zero. The sideways parts run from -600 to 599,
                // far enough to change cells, and the vertical part from -20 to 19.
                object->location.velocity = {int16_t(int(generator() % 1200) - 600),
                    int16_t(int(generator() % 1200) - 600), int16_t(int(generator() % 40) - 20)};
                move_object(index);
                break;
            }
            case 6: {
                int16_t index = pick(live);
                if (is_parasite(index)) break;
                // The link has to be read before the deletion, which frees the parasite together
                // with its host. Both then leave live.
                int16_t rider = get_object_data(index)->parasitic_object_index;
                delete_object(index);
                std::erase(live, index);
                if (rider != NONE) std::erase(live, rider);
                break;
            }
            case 7: {
                // Returns the object that left last about half the time when there is one, and
                // otherwise takes another away, so the off-map list both grows and shrinks during
                // the run.
                if (!off_map.empty() && generator() % 2) {
                    int16_t index = off_map.back();
                    off_map.pop_back();
                    reconnect_object_to_mesh(index);
                    live.push_back(index);
                } else {
                    int16_t index = pick(live);
                    // Objects in a parasite pair stay on the map, so only single objects are ever
                    // off it.
                    if (is_parasite(index) || get_object_data(index)->parasitic_object_index != NONE) break;
                    disconnect_object_from_mesh(index);
                    std::erase(live, index);
                    off_map.push_back(index);
                }
                break;
            }
            }
            // The off-map objects are handed over because they are in use and yet in no cell list,
            // which would otherwise look like a broken list.
            ASSERT_TRUE(cell_lists_hold(off_map)) << "step " << step << " operation " << operation;
        }
        // With everything back on the map, the last check allows no exceptions.
        for (int16_t index : off_map) reconnect_object_to_mesh(index);
        EXPECT_TRUE(cell_lists_hold());
    }
}

TEST_F(object_fixture, vitality_draws_one_random_number_only_for_a_positive_delta)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    object_definition fixed_definition = plain_definition();
    fixed_definition.maximum_vitality = 300;
    object_definition varied = fixed_definition;
    varied.maximum_vitality_delta = 256;
    int16_t fixed_type = add_definition(fixed_definition), varied_type = add_definition(varied);

    set_random_seed(1234);
    int16_t index = make_object(3000, 3000, 0, fixed_type);
    // The seed is shared by everything that draws random numbers, so one needless draw here would
    // change all the later ones.
    EXPECT_EQ(get_random_seed(), 1234u);
    EXPECT_EQ(get_object_data(index)->vitality, 300);

    set_random_seed(1234);
    // Draws the number ahead of time and notes the seed after it. Setting the seed back then makes
    // the new object use the same draw.
    uint16_t draw = vesk_random();
    uint32_t after_one = get_random_seed();
    set_random_seed(1234);
    index = make_object(3000, 3000, 0, varied_type);
    EXPECT_EQ(get_random_seed(), after_one);
    // The draw has 16 bits, so the shifted product runs from 0 to 255 and the vitality from 300 to
    // 555; the whole delta of 256 is never reached.
    EXPECT_EQ(get_object_data(index)->vitality, 300 + ((256 * draw) >> 16));
    EXPECT_EQ(get_object_data(index)->maximum_vitality, get_object_data(index)->vitality);
}

TEST_F(object_fixture, get_object_point_takes_the_middle_of_the_heights_and_reports_an_unknown_mode)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t index = make_object(3000, 3100, 50);
    get_object_data(index)->height0 = -20;
    get_object_data(index)->height1 = 101;
    world_point3d point = {1, 2, 3};
    EXPECT_EQ(get_object_point(_object_point, index, &point)->z, 50);
    // The heights add up to 81, and half of that is cut to 40, which is added to the object's own
    // z of 50.
    EXPECT_EQ(get_object_point(_object_center_point, index, &point)->z, 50 + 40);
    test::log_capture log;
    point = {1, 2, 3};
    get_object_point(7, index, &point);
    EXPECT_TRUE(log.contains("what is get_object_point() mode #7?"));
    // An unknown mode is logged and leaves the caller's point as it was.
    EXPECT_EQ(point.x, 1);
}

// ---- damage

struct damage_row {
    const char *name;
    int32_t version;
    int8_t owner;
    int16_t type;
    uint16_t damage_flags;
    int32_t damage;
    short_fixed vitality, maximum_vitality;
    short_fixed modifier; // at the modifier the type uses
    int16_t modifier_index;
    bool destroyed;
    int32_t done;
    short_fixed expected_vitality, expected_maximum;
    uint32_t expected_flags;
};

// Each row gets its own map, since the gameplay version is chosen by start_map, and its own
// definition, in which only one modifier can be different from 0.
TEST_F(object_fixture, damage_follows_its_type_and_the_gameplay_version)
{
    // Modifiers count in 256ths: fire does 100 * 128 / 256 = 50. The kill at 1720 counts only the
    // 100 there were and lowers the maximum to 156. At 1720 healing by 40000 gives 40100, which
    // wraps to -25436 and destroys; at 1721 a sum of 70100 stops at 32767, and the maximum rises
    // to the same value.
    const damage_row rows[] = {
        {"fire uses the magical modifier", 1805, _object_is_scenery, _damage_fire, 0, 100, 256, 256, 128,
            _effect_modifier_magical_damage, false, 50, 206, 256, 0},
        {"explosions use the explosive modifier", 1805, _object_is_scenery, _damage_explosion, 0, 100, 256, 256, 512,
            _effect_modifier_explosive_damage, false, 200, 56, 256, 0},
        {"charm never lowers vitality", 1805, _object_is_scenery, _damage_charm, 0, 500, 256, 256, 256,
            _effect_modifier_confusion, false, 0, 256, 256, _was_absorbed_flag | _is_charmed_flag},
        {"healing is absorbed at 1300", 1300, _object_is_scenery, _damage_magical, 0, -100, 100, 256, 256,
            _effect_modifier_magical_damage, false, 0, 100, 256, _was_absorbed_flag},
        {"healing is capped at the maximum from 1301", 1301, _object_is_scenery, _damage_magical, 0, -100, 200, 256,
            256, _effect_modifier_magical_damage, false, -100, 256, 256, 0},
        {"a kill at 1720 lowers the maximum first", 1720, _object_is_scenery, _damage_magical,
            _damage_cannot_be_healed_flag, 300, 100, 256, 256, _effect_modifier_magical_damage, true, 100, 0, 156, 0},
        {"16-bit results up to 1720", 1720, _object_is_scenery, _damage_magical, 0, -40000, 100, 256, 256,
            _effect_modifier_magical_damage, true, -40000, short_fixed(int16_t(40100 - 65536)), 256, 0},
        {"clamped results from 1721", 1721, _object_is_scenery, _damage_magical, _damage_cannot_be_healed_flag, -70000,
            100, 30000, 256, _effect_modifier_magical_damage, false, -70000, 32767, 32767, 0},
        {"physical damage is scaled by the close-range modifier", 1805, _object_is_scenery, _damage_kinetic,
            _damage_can_stun_flag, 100, 256, 256, 64, _effect_modifier_close_range_physical_damage, false, 25, 231, 256,
            _is_stunned_flag},
        {"a physical modifier of 0 absorbs", 1805, _object_is_scenery, _damage_kinetic, _damage_is_long_range_flag, 100,
            256, 256, 0, _effect_modifier_long_range_physical_damage, false, 0, 256, 256, _was_absorbed_flag},
        {"units heal from 1691", 1691, _object_is_monster, _damage_gas, 0, -50, 100, 256, 256,
            _effect_modifier_gas_damage, false, -50, 150, 256, 0},
        {"vitality exactly spent destroys from 1721", 1800, _object_is_scenery, _damage_explosive_electricity, 0, 100,
            100, 256, 256, _effect_modifier_electrical_damage, true, 100, 0, 256, 0},
    };
    for (const damage_row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start_map(r.version));
        object_definition definition = plain_definition();
        // With every other modifier at 0, a type that read the wrong one would absorb the damage
        // and fail its row.
        for (short_fixed &modifier : definition.effect_modifiers) modifier = 0;
        definition.effect_modifiers[r.modifier_index] = r.modifier;
        int16_t type = add_definition(definition);
        new_object_data data = at(3000, 3000, 0, type);
        // The owner goes in before creation, as make_object has no parameter for it. It matters
        // for the row in which a monster is healed.
        data.owner = r.owner;
        int16_t index = new_object(&data);
        object_data *object = get_object_data(index);
        // Overwrites the vitality that the object got at creation, so that each row starts from
        // its own numbers.
        object->vitality = r.vitality;
        object->maximum_vitality = r.maximum_vitality;
        damage_definition damage = {};
        damage.type = r.type;
        damage.flags = r.damage_flags;
        // Both outputs start with values that no row expects, so a path that returns without
        // writing them is noticed.
        uint32_t flags = 0xFFFF;
        int32_t done = 12345;
        // The physical types draw their absorption; a fraction of 0 never absorbs.
        EXPECT_EQ(damage_object(index, &damage, r.damage, 0, &flags, &done), r.destroyed);
        EXPECT_EQ(done, r.done);
        EXPECT_EQ(object->vitality, r.expected_vitality);
        EXPECT_EQ(object->maximum_vitality, r.expected_maximum);
        EXPECT_EQ(flags, r.expected_flags);
    }
}

TEST_F(object_fixture, physical_damage_draws_its_absorption_and_other_types_draw_nothing)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t index = make_object(3000, 3000, 0);
    damage_definition damage = {};
    damage.type = _damage_kinetic;
    set_random_seed(99);
    // An absorption fraction of 0xFFFF covers every 16-bit draw. The two outputs may be left out
    // by passing nullptr.
    EXPECT_FALSE(damage_object(index, &damage, 10, 0xFFFF, nullptr, nullptr));
    EXPECT_NE(get_random_seed(), 99u);
    EXPECT_EQ(get_object_data(index)->vitality, SHORT_FIXED_ONE); // absorbed: every draw is below 0xFFFF or equal

    // The same fraction is passed again, but fire does not look at it: the seed stays at 99 and
    // the whole 10 is taken away.
    damage.type = _damage_fire;
    set_random_seed(99);
    damage_object(index, &damage, 10, 0xFFFF, nullptr, nullptr);
    EXPECT_EQ(get_random_seed(), 99u);
    EXPECT_EQ(get_object_data(index)->vitality, SHORT_FIXED_ONE - 10);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

inline constexpr tag SPRITE_TAG = make_tag("tspr");

// One bitmap and instance; sequence 0 has five frames of 4 ticks in two views, key frame 2 and loop frame 1;
// sequence 1 appears (transfer mode 5) over 10 ticks.
content_collection animated_collection()
{
    // The numbers are chosen so that the cases can be told apart: the loop frame is not 0, the key
    // frame is neither the first nor the last, and there are two views to choose from.
    content_collection collection;
    collection.colors = {{0x1111, 0x2222, 0x3333, 0}, {0xFFFF, 0x2000, 0x2000, 0}};
    // All 16 pixels hold the value 1, the second entry of the colour table above.
    collection.bitmaps.push_back({"dot", {4, 4, 0, 8, _8bit_encoding, std::vector<byte>(16, 1)}});
    collection.instances.push_back({0, 0, {2, 2}, {1, 1}});
    content_sequence walk;
    walk.name = "walk";
    walk.number_of_views = 2;
    walk.ticks_per_frame = 4;
    walk.key_frame = 2;
    walk.loop_frame = 1;
    walk.radius = 0x10000 * 3;
    // Each frame lists one instance for each view, so the two entries here have to agree with
    // number_of_views.
    for (int i = 0; i < 5; ++i) walk.frames.push_back({NONE, {0, 0}});
    // Begins as a copy of the walk, so whatever is not set again below, such as the radius, is the
    // same in both sequences.
    content_sequence appear = walk;
    appear.name = "appear";
    appear.number_of_views = 1;
    appear.ticks_per_frame = 1;
    appear.frames.assign(2, {NONE, {0}});
    appear.transfer_mode = _transfer_mode_transparent_appearing;
    appear.transfer_period = 10;
    collection.sequences = {walk, appear};
    return collection;
}

class animation_fixture : public test::object_fixture {
protected:
    ::testing::AssertionResult start()
    {
        // The collection is handed over together with the map and can only be looked up by its tag
        // after start_map has succeeded. The index found is what sprite() needs, so start() has to
        // come first in every test.
        auto started = start_map(GAMEPLAY_VERSION_180, test::flat_map(1, 1),
            {make_collection_tag(SPRITE_TAG, "sprite", animated_collection())});
        if (!started) return started;
        collection = try_definition_tag_to_index(&collection_definitions, SPRITE_TAG, true, false);
        if (collection == NONE) return ::testing::AssertionFailure() << "the sprite collection did not load";
        return ::testing::AssertionSuccess();
    }
    // Makes an object tied to the collection; the tests then choose its sequence with
    // set_object_shape.
    int16_t sprite()
    {
        new_object_data data = at(3000, 3000, 0);
        data.collection_index = collection;
        return new_object(&data);
    }
    int16_t collection = NONE;
};

TEST_F(animation_fixture, the_animation_rate_scales_ticks_per_frame_but_never_below_one)
{
    ASSERT_TRUE(start());
    struct row {
        int16_t rate;
        int8_t expected;
    };
    // The result is 4 * rate / 256. Rate 32 gives 0 and is raised to 1. Rate 8192 gives 128, which
    // in the 8-bit field is -128 and is raised too, and 16448 gives 257, whose low eight bits are
    // 1.
    for (row r : {row{256, 4}, row{32, 1}, row{0, 1}, row{512, 8}, row{8192, 1}, row{16448, 1}}) {
        SCOPED_TRACE(r.rate);
        int16_t index = sprite();
        set_object_shape(index, 0, r.rate, _transfer_mode_none, 0, 0, false);
        EXPECT_EQ(get_object_data(index)->shape_ticks_per_frame, r.expected);
    }
}

TEST_F(animation_fixture, setting_the_same_sequence_again_keeps_frame_phase_and_view)
{
    ASSERT_TRUE(start());
    int16_t index = sprite();
    set_object_shape(index, 0, 256, _transfer_mode_none, 0, _random_view_flag | _loop_sequence_frame_flag, false);
    object_data *object = get_object_data(index);
    // The loop flag makes the sequence begin at its loop frame, 1, instead of frame 0.
    EXPECT_EQ(object->shape_frame_index, 1);
    // Six ticks at four a frame take the animation away from its starting frame, so a restart
    // could not pass unnoticed.
    for (int tick = 0; tick < 6; ++tick) animate_object(index);
    // The scale is changed between the two calls to show that the radius is worked out again even
    // when the running sequence is kept: 512 doubles it.
    object->scale = 512;
    int8_t frame = object->shape_frame_index, phase = object->shape_phase, view = object->shape_view_index;
    uint32_t seed = get_random_seed();
    // Both random flags are given, yet the seed may not move, because a sequence that is already
    // running draws neither a view nor a phase.
    set_object_shape(index, 0, 256, _transfer_mode_none, 0, _random_view_flag | _random_sequence_phase_flag, false);
    EXPECT_EQ(get_random_seed(), seed);
    EXPECT_EQ(object->shape_frame_index, frame);
    EXPECT_EQ(object->shape_phase, phase);
    EXPECT_EQ(object->shape_view_index, view);
    EXPECT_EQ(object->radius, 2 * get_sequence(collection, 0)->world_radius);

    // With this flag the same sequence does start over, at frame 0 and phase 0.
    set_object_shape(index, 0, 256, _transfer_mode_none, 0, _ignore_duplicate_sequences_flag, false);
    EXPECT_EQ(object->shape_frame_index, 0);
    EXPECT_EQ(object->shape_phase, 0);
}

TEST_F(animation_fixture, frames_advance_loop_and_report_key_and_last_frames)
{
    ASSERT_TRUE(start());
    int16_t index = sprite();
    set_object_shape(index, 0, 256, _transfer_mode_none, 0, 0, false);
    object_data *object = get_object_data(index);
    std::vector<int> frames;
    std::vector<uint32_t> flags;
    for (int tick = 0; tick < 24; ++tick) {
        animate_object(index);
        frames.push_back(object->shape_frame_index);
        flags.push_back(object->flags & _object_animation_flags);
    }
    // Four ticks a frame (three for the first), round 0..4, then back to the loop frame 1.
    const std::vector<int> expected = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 1, 1, 1, 1, 2};
    EXPECT_EQ(frames, expected);
    // Index 3 is the fourth tick, the first to show frame 1. The flags belong to the tick on which
    // the frame changes: at index 8 frame 2 is still shown, but they are clear again.
    EXPECT_EQ(flags[3], uint32_t(_object_animation_new_frame_flag));
    EXPECT_EQ(flags[7], uint32_t(_object_animation_new_frame_flag | _object_animation_key_frame_flag));
    EXPECT_EQ(flags[8], 0u);
    // The last frame is reported when frame 4 has run out and the loop goes back to 1, not at
    // index 15, where frame 4 first appears.
    EXPECT_EQ(flags[19], uint32_t(_object_animation_new_frame_flag | _object_animation_last_frame_flag));

    object->flags |= _object_animates_backwards_flag;
    object->shape_frame_index = 0;
    // Phase 3 is the last of the four, so a single tick turns the frame. Going backwards from
    // frame 0 leads to frame 4, not to the loop frame, and this wrap counts as the last frame as
    // well.
    object->shape_phase = 3;
    animate_object(index);
    EXPECT_EQ(object->shape_frame_index, 4);
    EXPECT_TRUE(object->flags & _object_animation_last_frame_flag);
}

TEST_F(animation_fixture, appearing_turns_into_a_cycle_of_60_to_123_ticks_and_reports_it_once)
{
    ASSERT_TRUE(start());
    for (int n = 0; n < 3; ++n) {
        int16_t index = sprite();
        // The call asks for no transfer mode, so the sequence's own mode and period of 10 are
        // taken.
        set_object_shape(index, 1, 256, _transfer_mode_none, 0, 0, false);
        object_data *object = get_object_data(index);
        EXPECT_EQ(object->transfer_mode, _transfer_mode_transparent_appearing);
        EXPECT_EQ(object->transfer_period, 10);
        int finished = 0;
        // One tick more than the period, so a finished flag that was raised again or left standing
        // would be counted twice.
        for (int tick = 0; tick < 11; ++tick) {
            animate_object(index);
            if (object->flags & _object_animation_transfer_mode_finished_flag) ++finished;
        }
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(object->transfer_mode, _transfer_mode_transparent_cycle);
        // The period comes from the slot and not from a random draw, so neighbouring objects
        // differ without moving the seed. The mask gives 0 to 63: for index 1, 81 & 63 is 17 and
        // the period 77.
        EXPECT_EQ(object->transfer_period, ((index * 81) & 63) + 60);
        EXPECT_GE(object->transfer_period, 60);
        EXPECT_LE(object->transfer_period, 123);

        // A cycling object keeps its transfer state through a new shape.
        set_object_shape(index, 0, 256, _transfer_mode_none, 0, 0, false);
        EXPECT_EQ(object->transfer_mode, _transfer_mode_transparent_cycle);
    }
}

TEST_F(animation_fixture, sequence_ticks_until_the_key_frame_and_the_unbuilt_modes_halt)
{
    ASSERT_TRUE(start());
    int16_t index = sprite();
    set_object_shape(index, 0, 256, _transfer_mode_none, 0, 0, false);
    // Two frames of four ticks lie before key frame 2. This agrees with the test above, where the
    // eighth tick raises the key frame flag.
    EXPECT_EQ(get_object_sequence_ticks(index, _object_ticks_until_key_frame), 4 * 2);
    test::log_capture log;
    EXPECT_EQ(get_object_sequence_ticks(index, _object_ticks_until_last_frame), 0);
    EXPECT_TRUE(log.contains("halt"));
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

TEST_F(object_fixture, written_object_definitions_load_through_the_definition_kind)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, test::flat_map(1, 1), demo_object_definition_tags()));
    // The definitions came in with the map as tags, so this lookup covers the whole way from the
    // written form to the loaded record, including the sign of the negative values below.
    int16_t index = try_definition_tag_to_index(&object_definitions, DEMO_PROJECTILE_OBJECT_TAG, true, false);
    ASSERT_NE(index, NONE);
    const object_definition *definition = get_object_definition(index);
    EXPECT_EQ(definition->gravity, -3);
    EXPECT_EQ(definition->elasticity, 64);
    EXPECT_EQ(definition->terminal_velocity, -60);
    EXPECT_EQ(definition->effect_modifiers[15], SHORT_FIXED_ONE);

    int16_t scenery = try_definition_tag_to_index(&object_definitions, DEMO_SCENERY_OBJECT_TAG, true, false);
    ASSERT_NE(scenery, NONE);
    EXPECT_EQ(get_object_definition(scenery)->effect_modifiers[_effect_modifier_explosive_damage], 512);
    // The solid flag of the definition has to reach the object itself at creation, since the
    // object's own flags are what is tested here.
    EXPECT_TRUE(get_object_data(make_object(3000, 3000, 0, scenery))->flags & _object_is_solid_flag);

    // A type that is not loaded is read as the default record.
    EXPECT_EQ(get_object_definition(77), get_default_object_definition());
}

} // namespace
} // namespace vesk
