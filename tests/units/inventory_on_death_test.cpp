// inventory_on_death_test.cpp: a dying unit drops each object it holds once, after drops by order have moved its
// inventory down.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "items_fixture.h"
#include "units/damage.h"
#include "units/monster_creation.h"
#include "world/objects.h"

namespace vesk {
namespace {

using test::ITEM_A;
using test::ITEM_B;

class inventory_on_death : public test::items_fixture {};

TEST_F(inventory_on_death, every_held_object_is_dropped_once_after_a_drop_moved_the_inventory_down)
{
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind()));
    lay_artifact(ITEM_A, artifact_of(0));
    lay_artifact(ITEM_B, artifact_of(0));
    const std::vector<int16_t> objects = give({ITEM_A, ITEM_B, ITEM_A});
    // The first dropped by order: B and the second A move down, and the entry past them still names the second A.
    monster_command_drop_projectile(unit(subject), subject, 0);
    ASSERT_EQ(held(), (std::vector<int16_t>{objects[1], objects[2]}));
    ASSERT_EQ(unit(subject)->held_object_indexes[2], objects[2]);
    unit(subject)->carrying_object_index = objects[1];
    const int16_t identifiers[] = {get_object_data(objects[1])->identifier, get_object_data(objects[2])->identifier};
    const int32_t projectiles = get_projectile_count();

    damage_data damage = {};
    damage.owner_unit_index = NONE;
    damage.owner_monster_index = NONE;
    damage.owner_monster_identifier = NONE;
    damage.detonation_projectile_group_type = NONE;
    damage.epicenter = get_object_data(unit(subject)->object_index)->location.position;
    damage.velocity = 40;
    kill_monster(subject, nullptr, &damage, _monster_death_soft);

    // The two held objects fly off, each as one projectile on an object of its own that keeps its identifier.
    std::map<int16_t, int32_t> projectiles_on_object;
    std::map<int16_t, int32_t> flying_with_identifier;
    for (int16_t i = 0; i < int16_t(projectile_data_globals.count); ++i) {
        const projectile_data *projectile = try_and_get_projectile_data(i);
        if (!projectile) continue;
        ++projectiles_on_object[projectile->object_index];
        if (const object_data *object = try_and_get_object_data(projectile->object_index))
            ++flying_with_identifier[object->identifier];
    }
    for (const auto &[object, count] : projectiles_on_object) EXPECT_EQ(count, 1) << "object " << object;
    EXPECT_EQ(get_projectile_count(), projectiles + 2);
    for (int16_t identifier : identifiers) EXPECT_EQ(flying_with_identifier[identifier], 1) << identifier;
}

} // namespace
} // namespace vesk
