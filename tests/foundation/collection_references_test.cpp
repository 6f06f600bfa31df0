// collection_references_test.cpp: collection references built into shading tables, and players' coloured copies
// with their single draw of the synchronised generator.

#include <gtest/gtest.h>

#include <string>

#include "content/collection_writer.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "support/definition_fixtures.h"
#include "world/random.h"

namespace vesk {
namespace {

// The fourth member holds the flags. With 0 there the colour counts as used; the other colour
// differs by carrying _color_unused_flag.
constexpr rgb_color used_color = {100, 200, 300, 0};
constexpr rgb_color unused_color = {0, 0, 0, _color_unused_flag};

// Each test gets an open tag system, shapes set up for a new map and one stored collection, which
// write_reference names in every reference it stores.
class collection_references_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tags.opened());
        // The first two calls set up state for the whole process and run once, while the map state
        // below is rebuilt for each test and dropped in TearDown.
        static bool initialized = false;
        if (!initialized) {
            initialize_shapes();
            initialize_collection_references();
        }
        initialized = true;
        initialize_shapes_for_new_map(false);
        // Kept because the tests change this global; TearDown puts it back, also when a test stops
        // early on a failed assertion.
        saved_gameplay_version = current_gameplay_version;
        // One hue change that follows the secondary colour only.
        content_collection soldiers;
        soldiers.colors = {{0, 0, 0, 0}, {0xFFFF, 0x2000, 0x2000, 0}, {0x2000, 0xFFFF, 0x2000, 0}};
        soldiers.hue_changes.push_back({"cloak", 0, 0x8000, 0, 0, _hue_change_secondary_flag});
        std::vector<byte> data = build_collection_tag_data(soldiers);
        // The string is built from a range, not from a pointer, so zero bytes inside the
        // collection data do not cut it short.
        collection_tag = test::write_local_tag(COLLECTION_GROUP_TAG, "soldiers", 4,
            std::string(data.begin(), data.end()));
    }
    void TearDown() override
    {
        current_gameplay_version = saved_gameplay_version;
        dispose_shapes_from_old_map();
    }

    // A stored reference of count permutations, each of eight copies of color.
    tag write_reference(const char *name, int16_t count, rgb_color color, uint16_t flags = 0)
    {
        collection_reference reference = {};
        reference.collection_tag = collection_tag;
        reference.number_of_permutations = count;
        // Fills every slot the record has, whatever count says, so a count larger than the array
        // still finds colours in all of them.
        for (auto &permutation : reference.colors) {
            for (rgb_color &c : permutation) c = color;
        }
        reference.flags = flags;
        // -7 marks a slot that has not been written: after loading, any slot still holding it was
        // not given a shading table.
        for (int16_t &index : reference.color_table_indexes) index = -7;
        // Stored tags are big-endian, so the record is converted in place just before it is
        // written. From here on its fields no longer read correctly in host order.
        byte_swap_data("collection reference", &reference, sizeof(reference), 1,
            collection_reference_byte_swapping_data);
        return test::write_local_tag(COLLECTION_REFERENCE_GROUP_TAG, name, 1,
            test::record_bytes(&reference, sizeof(reference)));
    }
    // Looked up by tag on each call and not kept, since a test may reset the shapes between two
    // uses. The result is NONE if the collection cannot be loaded.
    int16_t collection_index()
    {
        return try_definition_tag_to_index(&collection_definitions, collection_tag, true, false);
    }
    // The result may be null, and it points into the definition table, so it shows what
    // postprocessing wrote there and not the stored bytes.
    const collection_reference *reference_at(int16_t index)
    {
        return static_cast<const collection_reference *>(
            try_and_get_definition(&collection_reference_definitions, index));
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the tags stay open
    // while the shapes are disposed of.
    test::open_tag_system tags;
    int32_t saved_gameplay_version = 0;
    tag collection_tag = 0;
};

TEST_F(collection_references_test, postprocessing_adds_one_shading_table_per_permutation_while_there_is_room)
{
    struct row {
        int16_t permutations;
        int16_t tables_in_use;
        bool loads;
        int16_t expected_tables[5];
    };
    // In the fourth row two places are left for three permutations: the first two get tables 126
    // and 127, the third gets none, and the load fails although those two indexes stay in the
    // record.
    const row rows[] = {
        {1, 0, true, {0, -7, -7, -7, -7}}, {3, 0, true, {0, 1, 2, -7, -7}}, {5, 10, true, {10, 11, 12, 13, 14}},
        {3, MAXIMUM_SHADING_TABLES_PER_COLLECTION - 2, false, {126, 127, -7, -7, -7}},
        {0, 0, false, {-7, -7, -7, -7, -7}},
        {9, 0, true, {0, 1, 2, 3, 4}}, // more than the record holds: the five it has
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(n);
        // Starting each row from a fresh map drops the tables of the row before, so numbering
        // begins again at 0, and so do the reference indexes that reference_at(0) below relies on.
        dispose_shapes_from_old_map();
        initialize_shapes_for_new_map(false);
        int16_t collection = collection_index();
        ASSERT_NE(collection, NONE);
        // These tables take the first indexes, so with 10 in use the reference's own start at 10
        // and run to 14.
        for (int16_t i = 0; i < r.tables_in_use; ++i) {
            ASSERT_NE(add_shading_table_to_collection_index(collection, &used_color, 1, 0, nullptr), NONE);
        }
        test::log_capture log;
        // A different name for each row gives each its own tag, so no row can find the reference
        // of another.
        std::string name = "reference " + std::to_string(n++);
        tag subgroup = write_reference(name.c_str(), r.permutations, used_color);
        int16_t index = try_definition_tag_to_index(&collection_reference_definitions, subgroup, true, false);
        EXPECT_EQ(index != NONE, r.loads);
        if (r.permutations == 0) {
            EXPECT_TRUE(log.contains("collection reference " + name + " has no permutations.")) << log.text();
        }
        // Read from slot 0 and not from index, because a failed load returns NONE while its partly
        // filled record can still be examined.
        const collection_reference *reference = reference_at(0);
        ASSERT_NE(reference, nullptr);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(reference->color_table_indexes[i], r.expected_tables[i]) << i;
        if (r.loads) {
            EXPECT_EQ(reference->collection_index, collection);
        }
    }
}

TEST_F(collection_references_test, a_custom_reference_draws_exactly_one_random_number)
{
    struct row {
        const char *name;
        int32_t gameplay_version;
        rgb_color permutation_color;
        uint16_t flags;
        bool secondary;
        bool collection_full;
        bool made;
        bool recoloured; // the copy got its own shading table
    };
    // The rows share one map, so shading tables pile up from row to row. The row that fills the
    // collection has to stay last, as a later one would find no room for its tables.
    const row rows[] = {
        {"old rules", GAMEPLAY_VERSION_130, unused_color, 0, true, false, true, true},
        {"nothing changes", GAMEPLAY_VERSION_180, unused_color, 0, true, false, false, false},
        {"colours change", GAMEPLAY_VERSION_180, used_color, 0, true, false, true, true},
        {"override", GAMEPLAY_VERSION_180, used_color, _core_override_player_tints_flag, true, false, false, false},
        {"no secondary", GAMEPLAY_VERSION_180, used_color, 0, false, false, false, false},
        {"table fails", GAMEPLAY_VERSION_180, used_color, 0, true, true, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        current_gameplay_version = r.gameplay_version;
        tag base_tag = write_reference(r.name, 3, r.permutation_color, r.flags);
        int16_t base = try_definition_tag_to_index(&collection_reference_definitions, base_tag, true, false);
        ASSERT_NE(base, NONE);
        int16_t collection = reference_at(base)->collection_index;
        // The loop has no body: the condition itself adds tables until one is refused. It runs
        // after the base is loaded, which needs three places of its own.
        while (r.collection_full
            && add_shading_table_to_collection_index(collection, &used_color, 1, 0, nullptr) != NONE) {}
        // Counted after any filling, so this is also the index that the next table added will
        // receive.
        int16_t tables_before = get_collection_shading_table_count(collection);

        // The first two numbers of this seed are noted and the seed is set again. After the call,
        // drawing the second number proves that exactly one was used, and drawing the first proves
        // that none was.
        set_random_seed(4242);
        uint16_t first = vesk_random();
        uint16_t second = vesk_random();
        set_random_seed(4242);
        int16_t custom = custom_collection_reference(base_tag, &used_color, r.secondary ? &used_color : nullptr, false);
        EXPECT_EQ(vesk_random(), r.made ? second : first);
        EXPECT_EQ(custom != NONE, r.made);
        if (!r.made) continue;

        // The copy exists only in memory, so it carries subgroup 0 and not the tag of its base.
        EXPECT_EQ(get_definition_subgroup(&collection_reference_definitions, custom), tag(0));
        const collection_reference *copy = reference_at(custom);
        if (r.recoloured) {
            // The base has three permutations, but a recoloured copy keeps just one, whose table
            // is the one newly added. The reverse lookup must lead from that table back to
            // permutation 0.
            EXPECT_EQ(copy->number_of_permutations, 1);
            EXPECT_EQ(copy->color_table_indexes[0], tables_before);
            EXPECT_EQ(get_collection_reference_permutation(custom, tables_before), 0);
        } else {
            // When no table can be added the copy is still made and the number still drawn, but it
            // keeps the three permutations of its base and the collection gains no table.
            EXPECT_EQ(copy->number_of_permutations, 3);
            EXPECT_EQ(get_collection_shading_table_count(collection), tables_before);
        }
    }
}

} // namespace
} // namespace vesk
