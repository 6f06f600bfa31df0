// items_fixture.h: two units on a flat map with the command queues started, items of a few projectile kinds lying
// about as dormant objects, and artifacts made at run time and laid on those kinds.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_projectiles.h"
#include "content/projectile_writer.h"
#include "support/orders_fixture.h"
#include "units/artifact_definitions.h"
#include "units/monster_items.h"
#include "units/monsters.h"
#include "world/projectiles.h"

namespace vesk::test {

inline constexpr world_distance ITEMS_HOME = 15616;
inline constexpr tag ITEM_A = make_tag("tia0"), ITEM_B = make_tag("tib0"), ITEM_BOLT = make_tag("tibt"),
                     ITEM_PLAIN = make_tag("tipl"), ITEM_PROMOTING = make_tag("tipr");

class items_fixture : public orders_fixture {
protected:
    // Kind 0 for both units (the subject and the other, both player 0's), as changed by the caller; kinds beyond it are
    // there to be named by artifacts. The projectile kinds: A, B, a bolt, a plain item and one promoted to A.
    ::testing::AssertionResult start_items(int32_t version, monster_definition kind,
        std::vector<monster_definition> more_kinds = {}, std::vector<content_tag> extra = {})
    {
        projectile_definition promoting = item_kind();
        promoting.promoted_projectile_tag = ITEM_A;
        extra.push_back(make_projectile_tag(ITEM_A, "item a", item_kind()));
        extra.push_back(make_projectile_tag(ITEM_B, "item b", item_kind()));
        extra.push_back(make_projectile_tag(ITEM_BOLT, "bolt", item_kind()));
        extra.push_back(make_projectile_tag(ITEM_PLAIN, "plain item", item_kind()));
        extra.push_back(make_projectile_tag(ITEM_PROMOTING, "promoting item", promoting));
        std::vector<monster_definition> kinds = {kind};
        kinds.insert(kinds.end(), more_kinds.begin(), more_kinds.end());
        auto started = start_units(version, kinds, {{0, 0}, {0, 1}},
            {unit_marker(ITEMS_HOME, ITEMS_HOME, 0, 0), unit_marker(ITEMS_HOME + 2048, ITEMS_HOME, 0, 0)},
            std::move(extra));
        if (!started) return started;
        dispose_formations_from_old_map();
        initialize_formations_for_new_map();
        game_.time_state = _game_time_no_countdown;
        game_.game_time = 0;
        game_.winning_team_index = NONE;
        subject = place(0);
        other = place(1);
        if (subject == NONE || other == NONE) return ::testing::AssertionFailure() << "the units were not placed";
        return ::testing::AssertionSuccess();
    }
    // Drawn from the demo's item picture: an object without a collection is never seen, and so never picked up.
    static projectile_definition item_kind()
    {
        projectile_definition definition = plain();
        definition.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
        definition.sequence_indexes[_projectile_sequence_in_flight] = _demo_item_sequence;
        return definition;
    }
    static monster_definition carrier_kind(int16_t maximum = 9)
    {
        monster_definition kind = plain_kind();
        kind.flags |= _monster_carries_multiple_artifacts_flag;
        kind.maximum_artifacts_carried = maximum;
        return kind;
    }
    static artifact_definition artifact_of(uint32_t flags)
    {
        artifact_definition definition = *get_default_artifact_definition();
        definition.flags = flags;
        definition.monster_restriction_tag = file_tag(NONE);
        definition.monster_restriction_type = NONE;
        definition.monster_override_type = NONE;
        definition.maximum_charges = NONE;
        definition.initial_charges_lower_bound = 3;
        definition.initial_charges_delta = 0;
        for (int16_t &type : definition.projectile_types) type = NONE;
        return definition;
    }
    // The artifact laid on the projectile kind; its index.
    static int16_t lay_artifact(tag projectile, const artifact_definition &definition)
    {
        static int serial = 0;
        int16_t index = new_definition(&artifact_definitions, make_tag("tar0") + tag(serial++ % 64), &definition);
        get_projectile_definition(type_of(projectile))->artifact_index = index;
        return index;
    }
    // A dormant item of the kind lying beside the subject.
    int16_t item(tag projectile, world_distance dx = 64)
    {
        int16_t projectile_index = make(type_of(projectile), {ITEMS_HOME + dx, ITEMS_HOME, 0});
        if (projectile_index == NONE) return NONE;
        int16_t object_index = get_projectile_data(projectile_index)->object_index;
        sleep_projectile(projectile_index);
        return object_index;
    }
    // Items of the kinds given to the subject in order; their objects.
    std::vector<int16_t> give(std::vector<tag> kinds)
    {
        std::vector<int16_t> objects;
        for (tag kind : kinds) {
            int16_t object = item(kind);
            EXPECT_NE(give_object_to_monster(subject, object), 0u) << "item " << objects.size();
            objects.push_back(object);
        }
        return objects;
    }
    static uint32_t could(int16_t monster_index, int16_t object_index)
    {
        return monster_could_pick_up_object(monster_index, object_index, get_object_data(object_index)->identifier);
    }
    std::vector<int16_t> held() const
    {
        const monster_data *monster = get_monster_data(subject);
        return std::vector<int16_t>(monster->held_object_indexes,
            monster->held_object_indexes + monster->held_object_count);
    }

    int16_t subject = NONE, other = NONE;
};

inline constexpr uint32_t TAKES = _monster_could_pick_up_object_flag;
inline constexpr uint32_t TAKES_BESIDE = TAKES | _monster_could_pick_up_object_additional_flag;

} // namespace vesk::test
