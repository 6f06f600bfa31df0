// projectile_fixture.h: a map loaded with the demo's projectile collection and object definitions and any
// projectile tags of a test, projectiles made on it by type, and the draws of vesk_random counted.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_projectiles.h"
#include "content/object_writer.h"
#include "content/projectile_writer.h"
#include "support/object_fixture.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk::test {

// The draws vesk_random would give from the seed, leaving the generator where it was.
inline std::vector<uint16_t> upcoming_draws(uint32_t seed, int count)
{
    uint32_t saved = get_random_seed();
    set_random_seed(seed);
    std::vector<uint16_t> draws;
    for (int i = 0; i < count; ++i) draws.push_back(vesk_random());
    set_random_seed(saved);
    return draws;
}

// How many draws lead from one seed to the other (NONE past the limit).
inline int draws_between(uint32_t from, uint32_t to, int limit = 10000)
{
    uint32_t saved = get_random_seed();
    set_random_seed(from);
    int count = 0;
    while (get_random_seed() != to && count <= limit) {
        vesk_random();
        ++count;
    }
    set_random_seed(saved);
    return count > limit ? int(NONE) : count;
}

// A group part of a projectile and a fail projectile, without position draws.
inline projectile_group_part_definition make_projectile_group_part_for(tag projectile_tag, file_tag fail_tag = 0)
{
    projectile_group_part_definition part = make_projectile_group_part(projectile_tag, 1, 0);
    part.position_delta = 0;
    part.fail_projectile_tag = fail_tag;
    return part;
}

class projectile_fixture : public object_fixture {
protected:
    // The map, with the demo projectile collection, its three object definitions and the extra tags.
    ::testing::AssertionResult start(int32_t version, std::vector<content_tag> extra,
        const content_map &map = flat_map(2, 2))
    {
        extra.push_back(
            make_collection_tag(DEMO_PROJECTILE_COLLECTION_TAG, "projectiles", demo_projectile_collection()));
        for (content_tag &content : demo_object_definition_tags()) extra.push_back(std::move(content));
        for (content_tag &content : demo_projectile_tags()) {
            if (content.group_tag == OBJECT_GROUP_TAG) extra.push_back(content);
        }
        return start_map(version, map, std::move(extra));
    }
    static int16_t type_of(tag subgroup)
    {
        return try_definition_tag_to_index(&projectile_definitions, subgroup, true, false);
    }
    static int16_t group_of(tag subgroup)
    {
        return try_definition_tag_to_index(&projectile_group_definitions, subgroup, true, false);
    }
    // A definition with no draws of its own: no collection, no deltas, no coins.
    static projectile_definition plain(tag object_tag = DEMO_FLOATING_OBJECT_TAG)
    {
        projectile_definition definition = *get_default_projectile_definition();
        definition.object_tag = object_tag;
        return definition;
    }
    static new_projectile_data request(int16_t type, world_point3d position, world_vector3d velocity = {0, 0, 0})
    {
        new_projectile_data data = {};
        data.type = type;
        data.location.position = position;
        data.location.velocity = velocity;
        data.damage_scale = SHORT_FIXED_ONE;
        data.owner_monster_index = NONE;
        data.owner_projectile_index = NONE;
        data.owner_object_index = NONE;
        data.target_monster_index = NONE;
        return data;
    }
    int16_t make(int16_t type, world_point3d position, world_vector3d velocity = {0, 0, 0})
    {
        new_projectile_data data = request(type, position, velocity);
        return new_projectile(&data);
    }
    object_data *object_of(int16_t projectile_index)
    {
        return get_object_data(get_projectile_data(projectile_index)->object_index);
    }
    int32_t live_objects() const { return object_data_globals.total_count; }
};

} // namespace vesk::test
