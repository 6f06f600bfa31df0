// local_projectile_definitions_test.cpp: local physics records keep their kind's values through the disk order, and
// local projectile group definitions resolve their collection, physics and sequence.

#include <gtest/gtest.h>

#include <cstring>

#include "content/demo_collections.h"
#include "content/local_projectile_writer.h"
#include "support/object_fixture.h"
#include "world/local_projectile_definitions.h"
#include "world/local_projectiles.h"
#include "world/markers.h"

namespace vesk {
namespace {

// Loads local physics and projectile group definitions from built tags and checks what the loader
// leaves in them. The fixture's start adds the stain collection and its reference to the tags a
// test passes, replaces the earlier map and sets up local projectiles for the new one; the tests
// then look definitions up by subgroup tag. The physics test compares the loaded values with those
// written, the group test checks which references must resolve and which may be absent, and the
// last one checks that a palette entry receives its index.
constexpr tag STAIN_REFERENCE_TAG = make_tag("lpcr");
constexpr tag GROUP_TAG = make_tag("lpg0");
constexpr tag PHYSICS_TAG = make_tag("phy0");

class local_projectile_definitions_test : public test::object_fixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so local projectiles live entirely
        // inside its lifetime.
        object_fixture::SetUp();
        initialize_local_projectiles();
    }
    void TearDown() override
    {
        // A test that never started a map has nothing to dispose.
        if (started) dispose_local_projectiles_from_old_map();
        object_fixture::TearDown();
    }
    ::testing::AssertionResult start(std::vector<content_tag> extra)
    {
        extra.push_back(make_collection_tag(DEMO_STAIN_COLLECTION_TAG, "stains", demo_stain_collection()));
        extra.push_back(make_collection_reference_tag(STAIN_REFERENCE_TAG, "stains", DEMO_STAIN_COLLECTION_TAG));
        // A test may call start once per row, so the earlier map's projectiles are disposed before
        // the next map is loaded.
        if (started) dispose_local_projectiles_from_old_map();
        auto result = start_map(current_gameplay_version, test::flat_map(1, 1), std::move(extra));
        initialize_local_projectiles_for_new_map();
        // Set whatever start_map returned, because the new-map setup has run by then and needs its
        // matching disposal.
        started = true;
        return result;
    }
    // Gives a group on the stain collection with the chosen physics and in-flight sequence; the
    // rest keeps its default. A physics of NONE means the group has none.
    static local_projectile_group_definition group(file_tag physics, int16_t sequence = 0)
    {
        local_projectile_group_definition definition = *get_default_local_projectile_group_definition();
        definition.collection_reference_tag = STAIN_REFERENCE_TAG;
        definition.physics_tag = physics;
        definition.sequence_indexes[_group_sequence_in_flight] = sequence;
        return definition;
    }
    bool started = false;
};

TEST_F(local_projectile_definitions_test, physics_kinds_keep_their_values_through_the_disk_order)
{
    linear_physics_definition linear = {};
    linear.flags = _linear_projectiles_respect_group_yaw_flag;
    // Values with unlike bytes or a negative sign show up a swap of the wrong width: swapped as
    // two separate halves, 0x12345678 would not come back the same.
    linear.linear_acceleration = {-65536, 3, 0x12345678};
    linear.random_acceleration.k = -7;
    cylindrical_physics_definition cylindrical = {};
    cylindrical.angular_acceleration = 0x1234;
    cylindrical.initial_z_deviation = -300;
    cylindrical.z_acceleration = -0x10002;
    explosive_gas_physics_definition gas = {};
    // The halves differ, so treating this as two 16-bit fields would turn it into 0x00010002.
    gas.starting_velocity_delta = 0x00020001;
    gas.linear_acceleration.j = -5;
    gas.drag = 0x0102;
    point_attractor_physics_definition attractor = {};
    attractor.flags = _point_attractor_maintain_minimum_height_above_mesh_flag;
    attractor.minimum_height_above_mesh = 0x0203;
    local_physics_definition unknown = *get_default_local_physics_definition();
    unknown.type = 9;
    unknown.buffer[0] = 0x0102;

    struct row {
        const char *what;
        tag subgroup;
        local_physics_definition definition;
    };
    const row rows[] = {
        {"linear", make_tag("ph00"), make_local_physics(_linear, linear)},
        {"cylindrical", make_tag("ph01"), make_local_physics(_cylindrical, cylindrical)},
        {"explosive gas", make_tag("ph02"), make_local_physics(_explosive_gas, gas)},
        {"point attractor", make_tag("ph03"), make_local_physics(_point_attractor, attractor)},
    };
    std::vector<content_tag> tags;
    for (const row &r : rows) tags.push_back(make_local_physics_tag(r.subgroup, r.what, r.definition));
    // Kept after being added to the list, because its stored bytes are what the loaded buffer is
    // compared with at the end.
    content_tag stored_unknown = make_local_physics_tag(make_tag("ph09"), "unknown", unknown);
    tags.push_back(stored_unknown);
    ASSERT_TRUE(start(tags));
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t index = try_definition_tag_to_index(&local_physics_definitions, r.subgroup, true, false);
        ASSERT_NE(index, NONE);
        const local_physics_definition *loaded = get_local_physics_definition(index);
        EXPECT_EQ(loaded->type, r.definition.type);
        // Compares the whole buffer, so bytes beyond the kind's own fields must come through
        // unchanged too.
        EXPECT_EQ(std::memcmp(loaded->buffer, r.definition.buffer, sizeof(loaded->buffer)), 0);
    }
    // A kind this version does not know loads with its buffer as it lies on disk.
    int16_t index = try_definition_tag_to_index(&local_physics_definitions, make_tag("ph09"), true, false);
    ASSERT_NE(index, NONE);
    EXPECT_EQ(get_local_physics_definition(index)->type, 9);
    // The buffer starts four bytes into the stored data and is 60 bytes long. No swap is expected,
    // so the bytes must match those on disk.
    EXPECT_EQ(std::memcmp(get_local_physics_definition(index)->buffer, stored_unknown.data.data() + 4, 60), 0);
}

TEST_F(local_projectile_definitions_test, groups_resolve_collection_physics_and_sequence)
{
    struct row {
        const char *what;
        file_tag reference;
        file_tag physics;
        int16_t sequence;
        bool loads;
        bool has_physics;
    };
    // Sequence 2 loads and 3 does not, so the stain collection's indexes run from 0 to 2, with
    // NONE accepted as well. Missing physics leaves the group without any, while a missing
    // collection reference refuses it.
    const row rows[] = {
        {"no physics: sprites stay put", STAIN_REFERENCE_TAG, tag(NONE), 0, true, false},
        {"physics that resolves", STAIN_REFERENCE_TAG, PHYSICS_TAG, 2, true, true},
        {"a missing physics tag still loads", STAIN_REFERENCE_TAG, make_tag("gone"), 0, true, false},
        {"a missing collection reference", make_tag("nocr"), PHYSICS_TAG, 0, false, false},
        {"an in-flight sequence past the collection's", STAIN_REFERENCE_TAG, PHYSICS_TAG, 3, false, false},
        {"an in-flight sequence of NONE", STAIN_REFERENCE_TAG, tag(NONE), NONE, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        local_projectile_group_definition definition = group(r.physics, r.sequence);
        definition.collection_reference_tag = r.reference;
        ASSERT_TRUE(start({make_local_projectile_group_tag(GROUP_TAG, "group", definition),
            make_local_physics_tag(PHYSICS_TAG, "physics", *get_default_local_physics_definition())}));
        int16_t index = try_definition_tag_to_index(&local_projectile_group_definitions, GROUP_TAG, true, false);
        EXPECT_EQ(index != NONE, r.loads);
        // Comes before the early continue so that the state is cleared for refused rows as well as
        // loaded ones.
        reset_error_state();
        if (index == NONE) continue;
        const local_projectile_group_definition *loaded = get_local_projectile_group_definition(index);
        EXPECT_EQ(loaded->physics_index != NONE, r.has_physics);
        EXPECT_NE(loaded->collection_reference_index, NONE);
        // The group names only the reference, so this index shows that the loader followed the
        // reference on to the collection itself.
        EXPECT_EQ(loaded->collection_index,
            try_definition_tag_to_index(&collection_definitions, DEMO_STAIN_COLLECTION_TAG, true, false));
        EXPECT_EQ(loaded->color_table_index, NONE);
    }
}

TEST_F(local_projectile_definitions_test, a_palette_entry_takes_the_group_index)
{
    ASSERT_TRUE(start({make_local_projectile_group_tag(GROUP_TAG, "group", group(tag(NONE)))}));
    // The entry names its group by tag, and the call fills in tag_index from it.
    marker_palette_entry entry = {};
    entry.tag = GROUP_TAG;
    new_local_projectile_group_palette_entry(&entry);
    EXPECT_EQ(entry.tag_index,
        try_definition_tag_to_index(&local_projectile_group_definitions, GROUP_TAG, true, false));
    EXPECT_NE(entry.tag_index, NONE);
    // The same entry is used again with a valid index still in it, so the NONE below has to be
    // written by the call and cannot be left over.
    entry.tag = make_tag("none");
    new_local_projectile_group_palette_entry(&entry);
    EXPECT_EQ(entry.tag_index, NONE);
    reset_error_state();
}

} // namespace
} // namespace vesk
