// overhead_text_test.cpp: the labels over units: creation from a template, the 64-label table, the per-tick countdown
// and removal, the unit's link, and the text looked up from its string list.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "content/string_list_writer.h"
#include "foundation/string_definitions.h"
#include "graphics/bitmap_text.h"
#include "interface/overhead_text.h"
#include "support/mesh_fixture.h"
#include "units/monsters.h"

namespace vesk {
namespace {

// Exercises the table of labels shown over units, from creation through countdown to removal.
// Labels and units sit in two global tables that refer to each other by index: a label names its
// unit, and the unit names the label it shows. The helpers build a template, a bare unit and the
// two-way link between them; the tests then run updates or deletions and check that both sides
// still agree. The tables are created once and emptied for each test, so slot numbers start from 0
// every time.
class overhead_text : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the one-time initialisation runs for the first test only; later tests repeat
        // just the per-map part.
        static bool initialized = false;
        if (!initialized) {
            initialized = true;
            initialize_monsters();
            initialize_overhead_text();
        }
        initialize_monsters_for_new_map();
        initialize_overhead_text_for_new_map();
    }
    void TearDown() override
    {
        // Labels refer to units by index, so they go first, while the unit table is still there.
        dispose_overhead_text_from_old_map();
        dispose_monsters_from_old_map();
    }

    static overhead_text_data label(int32_t timer, int32_t string_index = 0)
    {
        overhead_text_data data = {};
        data.identifier = 0x1234; // never copied: the table gives each label its own
        data.monster_index = NONE;
        // No string list is loaded in this fixture and its tests never look the text up, so this
        // number only has to survive the copy.
        data.string_list_index = 3;
        data.string_index = string_index;
        data.font_index = 1;
        data.style = NONE;
        // Each channel has its own value, so a copy that swapped or dropped one would be noticed.
        data.color = {0xFFFF, 0x8000, 0x0001, 0};
        data.text_flags = _draw_string_center_horizontal_flag | _draw_string_shadow_flag;
        data.timer = timer;
        return data;
    }
    static int16_t unit()
    {
        // The cast keeps the low 16 bits, the form in which unit indexes are used throughout these
        // tests.
        int16_t index = int16_t(new_datum(&monster_data_globals));
        // NONE has to be written by hand: 0 is a valid label index, and show() would delete that
        // label as if the unit owned it.
        get_monster_data(index)->current_overhead_text_index = NONE;
        return index;
    }
    // What the unit indicators action does for one unit.
    static int16_t show(int16_t monster_index, const overhead_text_data &data)
    {
        // The old label is deleted before the new one is made, so a unit can change its label even
        // when the table is full.
        monster_data *monster = get_monster_data(monster_index);
        if (monster->current_overhead_text_index != NONE) {
            delete_overhead_text(monster->current_overhead_text_index);
            monster->current_overhead_text_index = NONE;
        }
        int16_t index = new_overhead_text(&data);
        // Stored even when the table refused the label, so that the unit then shows NONE and not a
        // stale index.
        monster->current_overhead_text_index = index;
        if (index != NONE) {
            // The link back is written to the stored label, since the template is const and may
            // serve several units. Without it, removing the label could not find the unit whose
            // index has to be cleared.
            get_overhead_text(index)->monster_index = monster_index;
        }
        return index;
    }
};

TEST_F(overhead_text, a_label_copies_its_template_and_the_65th_is_refused)
{
    overhead_text_data data = label(300, 2);
    std::vector<int16_t> indexes;
    for (int i = 0; i < MAXIMUM_OVERHEAD_TEXT_PER_MAP; ++i) indexes.push_back(new_overhead_text(&data));
    // Slots are handed out in order from 0, which the later tests rely on when they expect a
    // certain index.
    for (int i = 0; i < MAXIMUM_OVERHEAD_TEXT_PER_MAP; ++i) EXPECT_EQ(indexes[size_t(i)], i);
    EXPECT_EQ(new_overhead_text(&data), NONE);
    EXPECT_EQ(overhead_text_data_globals.total_count, MAXIMUM_OVERHEAD_TEXT_PER_MAP);

    const overhead_text_data *stored = get_overhead_text(17);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored->identifier, 0);
    // The identifier is the one field that must differ from the template; it must not be 0 either.
    EXPECT_NE(stored->identifier, data.identifier);
    EXPECT_EQ(stored->monster_index, NONE);
    EXPECT_EQ(stored->string_list_index, 3);
    EXPECT_EQ(stored->string_index, 2);
    EXPECT_EQ(stored->font_index, 1);
    EXPECT_EQ(stored->style, NONE);
    EXPECT_EQ(stored->color.red, 0xFFFF);
    EXPECT_EQ(stored->color.green, 0x8000);
    EXPECT_EQ(stored->color.blue, 0x0001);
    EXPECT_EQ(stored->text_flags, _draw_string_center_horizontal_flag | _draw_string_shadow_flag);
    EXPECT_EQ(stored->timer, 300);

    // A freed slot is taken again.
    delete_overhead_text(17);
    EXPECT_EQ(get_overhead_text(17), nullptr);
    // Slot 17 is the only free one, so the new label has to land there, and the next request is
    // refused again.
    EXPECT_EQ(new_overhead_text(&data), 17);
    EXPECT_EQ(new_overhead_text(&data), NONE);

    // A new map starts empty.
    initialize_overhead_text_for_new_map();
    EXPECT_EQ(get_overhead_text(0), nullptr);
    EXPECT_EQ(new_overhead_text(&data), 0);
}

TEST_F(overhead_text, a_label_goes_at_the_tick_that_brings_its_timer_to_0_and_its_unit_shows_none)
{
    // A timer of n goes at update n. Timers of 0 and -7 go at the first update, so a label that
    // starts at or below 0 does not stay for ever.
    struct row {
        int32_t timer;
        int ticks; // the update that removes it
    } rows[] = {{300, 300}, {2, 2}, {1, 1}, {0, 1}, {-7, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.timer);
        int16_t monster = unit();
        int16_t index = show(monster, label(r.timer));
        ASSERT_NE(index, NONE);
        for (int tick = 1; tick < r.ticks; ++tick) update_overhead_text();
        ASSERT_NE(get_overhead_text(index), nullptr);
        // One update before removal, a timer of 300 stands at 300 - 299 = 1, while 0 and -7 are
        // still untouched, as no update has run yet.
        EXPECT_EQ(get_overhead_text(index)->timer, r.timer - (r.ticks - 1));
        EXPECT_EQ(get_monster_overhead_text(monster), get_overhead_text(index));
        update_overhead_text();
        EXPECT_EQ(get_overhead_text(index), nullptr);
        // Removal has to clear the unit's index as well, or the unit would show whatever label
        // takes the slot next.
        EXPECT_EQ(get_monster_data(monster)->current_overhead_text_index, NONE);
        EXPECT_EQ(get_monster_overhead_text(monster), nullptr);
    }
}

TEST_F(overhead_text, each_label_counts_down_on_its_own_in_one_pass)
{
    // Labels that end together and one that outlasts them; the last slot in use going first shortens the table.
    int16_t a = unit(), b = unit(), c = unit();
    int16_t long_label = show(a, label(5));
    int16_t short_label = show(b, label(2));
    int16_t last = show(c, label(2));
    // Makes sure the third label holds the highest slot in use, the case in which removal shortens
    // the table during the pass.
    ASSERT_EQ(last, 2);
    update_overhead_text();
    update_overhead_text();
    EXPECT_EQ(get_overhead_text(short_label), nullptr);
    EXPECT_EQ(get_overhead_text(last), nullptr);
    EXPECT_EQ(get_monster_data(b)->current_overhead_text_index, NONE);
    EXPECT_EQ(get_monster_data(c)->current_overhead_text_index, NONE);
    ASSERT_NE(get_overhead_text(long_label), nullptr);
    // 5 - 2 = 3: the long label loses exactly one per update, even in the pass that removes its
    // two neighbours.
    EXPECT_EQ(get_overhead_text(long_label)->timer, 3);
    EXPECT_EQ(get_monster_data(a)->current_overhead_text_index, long_label);
}

TEST_F(overhead_text, deleting_a_label_leaves_a_unit_that_shows_another_alone)
{
    int16_t monster = unit();
    int16_t first = show(monster, label(300));
    // The unit moves on to a second label, while the first still names it.
    overhead_text_data data = label(300);
    int16_t second = new_overhead_text(&data);
    get_overhead_text(second)->monster_index = monster;
    get_monster_data(monster)->current_overhead_text_index = second;
    // Deletion clears a unit's index only if the unit still shows that very label. Here it shows
    // the second, so its index must stay.
    delete_overhead_text(first);
    EXPECT_EQ(get_overhead_text(first), nullptr);
    EXPECT_EQ(get_monster_data(monster)->current_overhead_text_index, second);

    // Showing a third through the action replaces the second, and the unit names the third.
    int16_t third = show(monster, label(300));
    // The second label's slot stays empty because the third takes slot 0, which the first label
    // freed earlier.
    EXPECT_EQ(get_overhead_text(second), nullptr);
    EXPECT_EQ(get_monster_data(monster)->current_overhead_text_index, third);

    // A label without a unit, or whose unit is gone, just goes; a free or NONE index is nothing.
    int16_t orphan = new_overhead_text(&data);
    delete_overhead_text(orphan);
    EXPECT_EQ(get_overhead_text(orphan), nullptr);
    // The unit goes while the third label still names it, so deleting that label must cope with a
    // unit that no longer exists.
    delete_datum(&monster_data_globals, monster);
    delete_overhead_text(third);
    EXPECT_EQ(get_overhead_text(third), nullptr);
    delete_overhead_text(third);
    delete_overhead_text(int16_t(NONE));
    // Deleting a free slot or NONE must not count down either; otherwise the total would fall
    // below 0 here.
    EXPECT_EQ(overhead_text_data_globals.total_count, 0);
}

// Looking up text needs a loaded string list, so these tests use the fixture that writes and loads
// a map instead of the bare tables above.
class overhead_text_strings : public test::mesh_fixture {};

TEST_F(overhead_text_strings, the_text_is_the_string_of_its_list_or_empty_where_none_is_named)
{
    ASSERT_TRUE(write_map(test::flat_map(1, 1), {make_string_list_tag(make_tag("otx0"), "labels", {"Hold", "Go"})}));
    ASSERT_TRUE(load());
    int16_t list = string_list_tag_to_string_index(make_tag("otx0"));
    // If the list were not found, the first two rows would fail for a reason that has nothing to
    // do with the lookup.
    ASSERT_NE(list, NONE);
    struct row {
        // Both indexes are 32 bits wide so that the large values arrive uncut: list + 65536 would
        // turn back into list at 16 bits, and INT_MIN would turn into 0.
        int32_t list, index;
        const char *text;
    } rows[] = {
        {list, 0, "Hold"},
        {list, 1, "Go"},
        {list, 2, ""},
        {list, -1, ""},
        {list, 65536, ""}, // would name string 0 if cut to 16 bits
        {list + 65536, 0, ""},
        {NONE, 0, ""},
        {INT_MIN, 0, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.list << " " << r.index);
        overhead_text_data data = {};
        data.string_list_index = r.list;
        data.string_index = r.index;
        // A bad index has to give an empty string and not a null pointer, so callers can use the
        // result directly.
        EXPECT_STREQ(get_overhead_text_string(&data), r.text);
    }
}

} // namespace
} // namespace vesk
