// selection_descriptions_test.cpp: the items the selected units carry in common, their texts, choosing and dropping
// one, and the carried item as the status bar counts it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/bitmap_text.h"
#include "interface/selection.h"
#include "interface/selection_descriptions.h"
#include "units/commands.h"
#include "units/items_fixture.h"
#include "units/monster_commands.h"

namespace vesk {
namespace {

class selection_inventory_fixture : public test::items_fixture {
protected:
    void SetUp() override
    {
        items_fixture::SetUp();
        restart();
        set_selection_inventory_for_tests(0, NONE);
    }
    // The map anew: items are taken only as artifacts, so both kinds carry a plain one.
    void restart()
    {
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind(), {plain_kind()}));
        dispose_selection_from_old_map();
        initialize_selection_for_new_map();
        lay_artifact(test::ITEM_A, artifact_of(0));
        lay_artifact(test::ITEM_B, artifact_of(0));
        while (dequeue_outgoing_command()) {}
    }
    void TearDown() override
    {
        dispose_selection_from_old_map();
        items_fixture::TearDown();
    }
    // Items of the kinds handed to the unit in order; their objects.
    std::vector<int16_t> give_to(int16_t monster_index, std::vector<tag> kinds)
    {
        std::vector<int16_t> objects;
        for (tag kind : kinds) {
            int16_t object = item(kind);
            EXPECT_NE(give_object_to_monster(monster_index, object), 0u);
            objects.push_back(object);
        }
        return objects;
    }
    static std::string text(int16_t index, bool show_count = true)
    {
        char buffer[64];
        format_inventory_string(buffer, int32_t(sizeof(buffer)), index, true, false, show_count);
        return buffer;
    }
    static std::vector<std::string> unique_texts()
    {
        int16_t count = 0;
        std::vector<std::string> texts;
        if (!get_unique_selection_inventory(true, &count, nullptr)) return texts;
        for (int16_t i = 0; i < count; ++i) texts.push_back(text(i));
        return texts;
    }
    // The verb and record of the one command on the outgoing queue; verb NONE for none.
    static std::pair<int8_t, command_inventory_data> sent()
    {
        command_header *command = dequeue_outgoing_command();
        if (!command) return {int8_t(NONE), {}};
        decoded_command decoded;
        EXPECT_TRUE(decode_monster_command(command, &decoded));
        EXPECT_EQ(dequeue_outgoing_command(), nullptr);
        return {command->verb, *static_cast<command_inventory_data *>(decoded.record)};
    }
};

TEST_F(selection_inventory_fixture, the_inventory_is_the_multiset_the_units_share_by_unique_types)
{
    // Texts: no item kind names an artifact with a text, so each is the carried projectile; "(x2)" counts twice.
    struct row {
        const char *name;
        std::vector<tag> subject, other;
        int16_t count;
        std::vector<std::string> unique;
    };
    const row rows[] = {
        {"(A, A, B) and (A, B, B)", {test::ITEM_A, test::ITEM_A, test::ITEM_B},
            {test::ITEM_A, test::ITEM_B, test::ITEM_B}, 2, {"1. Carried Projectile", "2. Carried Projectile"}},
        {"(A, A, B) and (A, A)", {test::ITEM_A, test::ITEM_A, test::ITEM_B}, {test::ITEM_A, test::ITEM_A}, 2,
            {"1. Carried Projectile (x2)"}},
        {"nothing shared", {test::ITEM_A}, {test::ITEM_B}, 0, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        restart();
        give_to(subject, r.subject);
        give_to(other, r.other);
        add_monster_index_to_current_selection(subject);
        add_monster_index_to_current_selection(other);
        EXPECT_EQ(build_selection_inventory(false), r.count);
        EXPECT_EQ(unique_texts(), r.unique);
    }
    EXPECT_EQ(text(NONE), "0. None");
}

TEST_F(selection_inventory_fixture, a_unit_that_carries_one_item_only_or_an_unholsterable_one_in_hand_empties_it)
{
    std::vector<int16_t> objects = give_to(subject, {test::ITEM_A, test::ITEM_B});
    give_to(other, {test::ITEM_A, test::ITEM_B});
    add_monster_index_to_current_selection(subject);
    add_monster_index_to_current_selection(other);
    ASSERT_EQ(build_selection_inventory(false), 2);

    // The item in hand may not be put away: empty for the menus, not for the drop key.
    lay_artifact(test::ITEM_A, artifact_of(_artifact_cannot_be_holstered_flag));
    get_monster_data(subject)->carrying_object_index = objects[0];
    EXPECT_EQ(build_selection_inventory(false), 0);
    EXPECT_FALSE(get_unique_selection_inventory(true, nullptr, nullptr));
    EXPECT_EQ(build_selection_inventory(true), 2);

    // The other unit turned into a kind that carries one item only.
    get_monster_data(other)->type = kind_type(1);
    EXPECT_EQ(build_selection_inventory(true), 0);
}

TEST_F(selection_inventory_fixture, choosing_sends_the_type_and_its_first_place_and_a_drop_needs_a_discardable_item)
{
    lay_artifact(test::ITEM_B, artifact_of(_artifact_cannot_be_discarded_flag));
    give_to(subject, {test::ITEM_B, test::ITEM_A});
    add_monster_index_to_current_selection(subject);
    ASSERT_EQ(build_selection_inventory(false), 2);
    const int16_t a = type_of(test::ITEM_A);
    struct row {
        int16_t unique_index;
        bool drop;
        int8_t verb;
        command_inventory_data record;
    };
    const row rows[] = {
        {-1, false, _command_inventory, {NONE, NONE}}, // key 0: no item
        {1, false, _command_inventory, {a, 1}},        // A, second in the list
        {1, true, _command_inventory_drop, {a, 1}},    // A may be dropped
        {0, true, int8_t(NONE), {}},                   // B may not
        {-1, true, int8_t(NONE), {}},                  // no item to drop
        {2, false, int8_t(NONE), {}},                  // past the unique entries
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.unique_index << " " << r.drop);
        set_selection_inventory_unique(r.unique_index, r.drop);
        auto [verb, record] = sent();
        EXPECT_EQ(verb, r.verb);
        if (verb == int8_t(NONE)) continue;
        EXPECT_EQ(record.type, r.record.type);
        EXPECT_EQ(record.number, r.record.number);
    }
}

TEST_F(selection_inventory_fixture, the_carried_item_counts_charges_percent_or_seconds)
{
    std::vector<int16_t> objects = give_to(subject, {test::ITEM_A});
    add_monster_index_to_current_selection(subject);
    struct row {
        const char *name;
        uint32_t flags;
        int16_t lower, delta, charges;
        uint32_t timer;
        int16_t count;
    };
    const row rows[] = {
        {"charges", 0, 3, 0, 2, 0, 2},
        {"50 of 200 as percent", _artifact_display_charges_as_percent_flag, 150, 50, 50, 0, -25},
        {"199 of 200 truncates", _artifact_display_charges_as_percent_flag, 200, 0, 199, 0, -99},
        {"no range shows 0", _artifact_display_charges_as_percent_flag, 0, 0, 50, 0, 0},
        {"a timed one in seconds", _artifact_has_timed_expiry_flag, 3, 0, 2, 95, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        artifact_definition definition = artifact_of(r.flags);
        definition.initial_charges_lower_bound = r.lower;
        definition.initial_charges_delta = r.delta;
        int16_t artifact = lay_artifact(test::ITEM_A, definition);
        get_artifact_definition(artifact)->collection_index = 3;
        get_artifact_definition(artifact)->sequence_indexes[0] = 1;
        monster_data *monster = get_monster_data(subject);
        monster->carrying_object_index = objects[0];
        monster->artifact_index = artifact;
        monster->artifact_timer = r.timer;
        get_object_data(objects[0])->state = r.charges;
        int16_t collection = 0, sequence = 0, colors = 0, count = 1234;
        get_selection_item(&collection, &sequence, &colors, &count);
        EXPECT_EQ(collection, 3);
        EXPECT_EQ(sequence, 1);
        EXPECT_EQ(colors, NONE);
        EXPECT_EQ(count, r.count);
    }
    // Two units selected: nothing is shown and the count is left alone.
    add_monster_index_to_current_selection(other);
    int16_t collection = 0, sequence = 0, colors = 0, count = 1234;
    get_selection_item(&collection, &sequence, &colors, &count);
    EXPECT_EQ(collection, NONE);
    EXPECT_EQ(count, 1234);
}

} // namespace
} // namespace vesk
