// film_items_test.cpp: in a scripted film the units go for what lies about and take it up: their walks to it end
// with it in hand, and objects lying dormant on the ground end in units' hands or inventories.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "content/film_builder.h"
#include "shell/film_fixtures.h"
#include "units/monsters.h"
#include "world/objects.h"

namespace vesk {
namespace {

using film_items = test::film_folder;

using object_name = std::pair<int16_t, int16_t>; // slot and identifier

// The dormant objects lying on the ground (those held are dormant too, but invisible).
std::set<object_name> objects_lying_about()
{
    std::set<object_name> objects;
    for (int16_t i = 0; i < object_data_globals.maximum_count; ++i) {
        const object_data *object = try_and_get_object_data(i);
        if (object && object->owner == _object_is_dormant_projectile && !(object->flags & _object_is_invisible_flag))
            objects.insert({i, object->identifier});
    }
    return objects;
}

// What the units of a film did with the objects lying about after its first frame: how many there were, how many
// units went for one, how many of those objects some unit held at some frame, the most units holding one, how many
// walks to an object (a unit and the object it went for) there were and how many of them ended in its hand, and how
// many units were of another kind than their own, and on an artifact's timer, at some frame.
std::string what_units_took(int32_t ticks, uint32_t seed)
{
    film_script script = make_film_script(ticks, seed);
    std::set<object_name> lying, taken;
    std::set<int16_t> seekers;
    // Each unit's walk to an object, and those after which it held the object.
    std::set<std::tuple<int16_t, int16_t, int16_t>> walks, walks_ended_in_hand;
    int32_t most_holders = 0;
    std::set<int16_t> changed, timed;
    script.after_frame = [&](int32_t frame) {
        if (frame == 0) lying = objects_lying_about();
        int32_t holders = 0;
        for (int16_t i = 0; i < monster_data_globals.maximum_count; ++i) {
            const monster_data *monster = try_and_get_monster_data(i);
            if (!monster) continue;
            if (monster->flags & _monster_wants_to_pick_up_object_flag) {
                seekers.insert(i);
                const object_data *sought = try_and_get_object_data(monster->pick_up_object_index);
                if (sought && sought->identifier == monster->pick_up_object_identifier)
                    walks.insert({monster->identifier, monster->pick_up_object_index, sought->identifier});
            }
            bool holds = false;
            auto look = [&](int16_t object_index) {
                const object_data *object = try_and_get_object_data(object_index);
                if (!object) return;
                if (walks.count({monster->identifier, object_index, object->identifier}))
                    walks_ended_in_hand.insert({monster->identifier, object_index, object->identifier});
                if (!lying.count({object_index, object->identifier})) return;
                taken.insert({object_index, object->identifier});
                holds = true;
            };
            look(monster->carrying_object_index);
            for (int16_t h = 0; h < monster->held_object_count && h < MAXIMUM_ARTIFACTS_PER_MONSTER; ++h)
                look(monster->held_object_indexes[h]);
            holders += holds;
            // The hourglass's runner and the mask's archer; the hourglass's time running out.
            if (monster->type != monster->orig_type) changed.insert(monster->identifier);
            if (monster->artifact_timer > 0) timed.insert(monster->identifier);
        }
        most_holders = std::max(most_holders, holders);
    };
    if (!build_film(script)) return "no film";
    char line[200];
    std::snprintf(line, sizeof(line), "lying %d seekers %d taken %d holders %d walks %d in hand %d changed %d timed %d",
        int(lying.size()), int(seekers.size()), int(taken.size()), int(most_holders), int(walks.size()),
        int(walks_ended_in_hand.size()), int(changed.size()), int(timed.size()));
    return line;
}

// The script leaves a unit on its way to an object, or stooping for it, alone until it has it: most walks end with
// the object in hand, where orders given on top of the pick-up called most of them off; some of what lay about at
// the start is taken up and held; and over the films the artifacts taken up change their holders' kinds, one of
// them for a time.
TEST_F(film_items, units_of_scripted_films_take_up_what_lies_about_and_hold_it)
{
    int changed_in_all = 0, timed_in_all = 0;
    for (uint32_t seed : {5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string text = test::in_started_shell([seed] { return what_units_took(9000, seed); }, 240);
        int lying = 0, seekers = 0, taken = 0, holders = 0, walks = 0, in_hand = 0, changed = 0, timed = 0;
        ASSERT_EQ(std::sscanf(text.c_str(),
                      "lying %d seekers %d taken %d holders %d walks %d in hand %d changed %d timed %d", &lying,
                      &seekers, &taken, &holders, &walks, &in_hand, &changed, &timed),
            8)
            << text;
        changed_in_all += changed;
        timed_in_all += timed;
        EXPECT_GE(lying, 9) << "the items, the artifacts and the chest lie about";
        EXPECT_GT(walks, 0) << text;
        // A walk still under way when a side is wiped out and the game ends never reaches its object.
        EXPECT_GE(2 * in_hand, walks) << text;
        EXPECT_GT(taken, 0) << text;
        EXPECT_GT(holders, 0) << text;
    }
    EXPECT_GT(changed_in_all, 0);
    EXPECT_GT(timed_in_all, 0);
}

} // namespace
} // namespace vesk
