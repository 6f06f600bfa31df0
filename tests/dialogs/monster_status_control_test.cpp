// monster_status_control_test.cpp: the unit status panel: its count texts, the experience and battles rows (capped,
// in full, or one number and an icon), the left text, the double click that switches the full display and its
// preference, what redraws it, and the panel drawn at each screen encoding.

#include <gtest/gtest.h>

#include <string>

#include "content/chooser_art_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/monster_status_control.h"
#include "foundation/definitions.h"
#include "foundation/game_preferences.h"
#include "interface/interface.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Drives one status panel through its setter functions, then reads the result back either from the
// control's extra data or by counting pixels in a drawn bitmap. A shared fixture starts the dialog
// with the test icon collection, adds the panel as an item and restores the preferences
// afterwards. One suite runs it at 32 bits for behaviour, and a parameterized suite runs it at
// each golden screen for a picture comparison. The count texts need no dialog and are tested on
// their own.
constexpr int16_t STATUS = 1;
// Rectangles are written top, left, bottom, right, so the panel is 16 pixels high and 300 wide.
constexpr rectangle2d STATUS_BOUNDS = {10, 10, 26, 310};

// The set-up is split into begin and end, not SetUp and TearDown, so that a plain suite and a
// parameterized one can both inherit it and pass their own encoding and depth.
class status_fixture : public test::generic_controls_fixture {
protected:
    void begin(int16_t encoding, int16_t bit_depth)
    {
        // Taken before the dialog starts, because the double click test changes the global
        // preference.
        saved_flags = game_preferences.flags;
        start(encoding, bit_depth, false, {status_experience_collection_tag()});
        // Has to follow start, which is handed the collection's tag; the lookup here turns that
        // tag into an index.
        set_status_bar_collections_for_tests(NONE,
            try_definition_tag_to_index(&collection_definitions, STATUS_BAR_EXP_COLLECTION_TAG, false, false));
        icons = get_status_bar_exp_collection_index();
        ASSERT_NE(icons, NONE);
        add(MONSTER_STATUS_CONTROL_TAG, STATUS, STATUS_BOUNDS);
        ASSERT_NE(status(), nullptr);
    }
    void end()
    {
        // Undoes begin: the global collection indices are cleared before the dialog is stopped,
        // and the flags go back last so that a switched preference cannot reach the next test.
        set_status_bar_collections_for_tests(NONE, NONE);
        stop();
        game_preferences.flags = saved_flags;
    }
    status_control_data *status()
    {
        return static_cast<status_control_data *>(get_dialog_item_extra_data(dialog, STATUS));
    }
    // The icons of one colour drawn: the pixels of that face colour over one icon's face.
    int icons_of(const bitmap_data *bitmap, int16_t place)
    {
        const rgb_color &color = status_icon_colors[place];
        // The colour is converted to the bitmap's own encoding, and the top byte is masked off so
        // that only the low 24 bits are compared.
        uint32_t wanted = rgb_color_to_pixel(bitmap, &color, 0) & 0xFFFFFF;
        int count = 0;
        for (int16_t y = 0; y < bitmap->height; ++y) {
            for (int16_t x = 0; x < bitmap->width; ++x) count += pixel(bitmap, x, y) == wanted;
        }
        // An icon's face is its size less a one-pixel edge on each side. Integer division drops a
        // remainder, so a few stray pixels of the colour count as no icon.
        return count / ((STATUS_ICON_WIDTH - 2) * (STATUS_ICON_HEIGHT - 2));
    }
    // The leftmost column with ink, NONE for none.
    static int16_t leftmost_ink(const bitmap_data *bitmap)
    {
        // Columns are the outer loop, so the first non-zero pixel met is the leftmost one.
        for (int16_t x = 0; x < bitmap->width; ++x) {
            for (int16_t y = 0; y < bitmap->height; ++y) {
                if (pixel(bitmap, x, y)) return x;
            }
        }
        return int16_t(NONE);
    }

    uint32_t saved_flags = 0;
    int16_t icons = NONE;
};

class monster_status : public ::testing::Test, public status_fixture {
protected:
    void SetUp() override { begin(_32bit_encoding, 32); }
    void TearDown() override { end(); }
};

TEST(monster_status_texts, counts_read_as_the_panel_shows_them)
{
    // A null item text means status_item_text must answer false. The limits are tested from both
    // sides: 9999 stays in full and 10000 becomes "10k", while a row shows 249 as it is and 250 as
    // "250+". A count of -75 reads "75%" only as an item.
    const struct {
        int16_t count;
        const char *ammunition, *item, *row;
    } cases[] = {
        {0, "0", nullptr, "0"},
        {7, "7", "7", "7"},
        {9999, "9999", "9999", "250+"},
        {10000, "10k", "10k", "250+"},
        {12000, "12k", "12k", "250+"},
        {15000, "15k", "15k", "250+"},
        {-75, "-75", "75%", "-75"},
        {249, "249", "249", "249"},
        {250, "250", "250", "250+"},
        {300, "300", "300", "250+"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // Filled beforehand, so a function that leaves the buffer untouched fails the comparison.
        char text[32] = "stale";
        status_ammunition_text(c.count, text, sizeof(text));
        EXPECT_STREQ(text, c.ammunition);
        strlcpy(text, "stale", sizeof(text));
        EXPECT_EQ(status_item_text(c.count, text, sizeof(text)), c.item != nullptr);
        if (c.item) {
            EXPECT_STREQ(text, c.item);
        }
        status_row_count_text(c.count, text, sizeof(text));
        EXPECT_STREQ(text, c.row);
    }
}

TEST_F(monster_status, experience_rows_are_capped_unless_the_full_display_is_on)
{
    constexpr int16_t ALLEGIANCE = 1; // experience in view 1, battles in view 2
    // With the full display off, nine icons are drawn but ten become one icon beside a number.
    // With it on, ten are drawn, yet 300 battles or 40 experience still fall back to one.
    const struct {
        bool full;
        int16_t experience, battles;
        int experience_icons, battles_icons;
    } cases[] = {
        {false, 9, 0, 9, 0}, {false, 10, 0, 1, 0}, {true, 10, 0, 10, 0}, {true, 3, 300, 3, 1}, {false, 0, 4, 0, 4},
        {true, 40, 0, 1, 0}, // more than fit in the item
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.full << " " << c.experience << " " << c.battles);
        status()->show_full_vets = c.full;
        set_status_data_experience(dialog, STATUS, c.experience, c.battles, ALLEGIANCE);
        test::bitmap_pointer drawn = draw(STATUS);
        // Row colours start at place 2, so view 1 is looked up at place 3 and the opposing view, 3
        // - 1 = 2, at place 4.
        EXPECT_EQ(icons_of(drawn.get(), 2 + ALLEGIANCE), c.experience_icons);
        EXPECT_EQ(icons_of(drawn.get(), 2 + 3 - ALLEGIANCE), c.battles_icons);
    }
    // Without an allegiance no experience icon is drawn, although the count is 5.
    set_status_data_experience(dialog, STATUS, 5, 5, NONE);
    EXPECT_EQ(icons_of(draw(STATUS).get(), 2 + ALLEGIANCE), 0);
}

TEST_F(monster_status, ammunition_and_item_icons_show_while_their_collections_are_set)
{
    // A count of zero still shows its icon; it is the collection that decides.
    set_status_data_ammunition(dialog, STATUS, 0, icons, STATUS_AMMUNITION_SEQUENCE, 0);
    set_status_data_item(dialog, STATUS, icons, STATUS_ITEM_SEQUENCE, 0, -75);
    test::bitmap_pointer drawn = draw(STATUS);
    EXPECT_EQ(icons_of(drawn.get(), 0), 1);
    EXPECT_EQ(icons_of(drawn.get(), 1), 1);
    set_status_data_ammunition(dialog, STATUS, 12000, NONE, STATUS_AMMUNITION_SEQUENCE, 0);
    set_status_data_item(dialog, STATUS, NONE, STATUS_ITEM_SEQUENCE, 0, 0);
    drawn = draw(STATUS);
    EXPECT_EQ(icons_of(drawn.get(), 0), 0);
    EXPECT_EQ(icons_of(drawn.get(), 1), 0);
    // No ink at all is left, so the count text of 12000 went away together with its icon.
    EXPECT_EQ(inked(drawn.get()), 0);
}

TEST_F(monster_status, an_empty_name_puts_the_type_at_the_left_edge)
{
    set_status_data_type(dialog, STATUS, "Archer");
    int16_t type_alone = leftmost_ink(draw(STATUS).get());
    ASSERT_NE(type_alone, NONE);
    // The item starts at column 10, so the first ink may come no later than column 13.
    EXPECT_LE(type_alone, STATUS_BOUNDS.left + 3);
    set_status_data_name(dialog, STATUS, "Ilse");
    set_status_data_type(dialog, STATUS, "");
    // A name without a type starts at the same column as the type did without a name.
    EXPECT_EQ(leftmost_ink(draw(STATUS).get()), type_alone);
}

TEST_F(monster_status, a_double_click_switches_the_full_display_and_its_preference)
{
    game_preferences.flags &= ~uint32_t(_game_pref_show_full_vets_flag);
    // The rows build on each other: a single click keeps the state the previous row left, and a
    // double click flips it, giving off, on, on, off.
    const struct {
        bool double_click;
        bool full_after;
    } clicks[] = {{false, false}, {true, true}, {false, true}, {true, false}};
    bool full = status()->show_full_vets;
    // The table assumes the capped display at the start, so the test stops here otherwise.
    ASSERT_FALSE(full);
    for (const auto &c : clicks) {
        control_data *control = find_control(dialog, STATUS);
        action_data action;
        build_synthetic_click_action(control, &action);
        set_action_flag(&action, _left_mouse_down_bit);
        if (c.double_click) set_action_flag(&action, _double_left_mouse_down_bit);
        // Clears earlier dirt, so the check at the end of the loop sees only what this click
        // caused.
        dirty_then_clean(STATUS);
        param_control_click_verb parameters = {&action};
        control->handler(_control_click_verb, dialog, STATUS, &parameters);
        EXPECT_EQ(bool(status()->show_full_vets), c.full_after);
        EXPECT_EQ((game_preferences.flags & _game_pref_show_full_vets_flag) != 0, c.full_after);
        EXPECT_EQ(dirty_then_clean(STATUS), c.double_click);
    }
    // A new panel starts from the preference.
    game_preferences.flags |= _game_pref_show_full_vets_flag;
    // The last click left the preference off, so the flag is set again first; a panel ignoring it
    // would come up capped.
    add(MONSTER_STATUS_CONTROL_TAG, STATUS + 1, {30, 10, 46, 310});
    EXPECT_TRUE(static_cast<status_control_data *>(get_dialog_item_extra_data(dialog, STATUS + 1))->show_full_vets);
}

TEST_F(monster_status, the_seed_alone_does_not_redraw)
{
    dirty_then_clean(STATUS);
    set_status_data_random_seed(dialog, STATUS, 2);
    EXPECT_FALSE(dirty_then_clean(STATUS));
    // The seed is stored even though nothing was marked for redrawing.
    EXPECT_EQ(status()->random_seed, 2);
    set_status_data_name(dialog, STATUS, "Ilse");
    EXPECT_TRUE(dirty_then_clean(STATUS));
    // A name of 400 characters is cut to the maximum length, not refused.
    std::string long_name(400, 'x');
    set_status_data_name(dialog, STATUS, long_name.c_str());
    EXPECT_EQ(std::string(status()->name).size(), size_t(MAXIMUM_ITEM_STRING_LENGTH));
}

class monster_status_goldens : public ::testing::TestWithParam<test::golden_screen>, public status_fixture {
protected:
    void SetUp() override { begin(GetParam().encoding, GetParam().bit_depth); }
    void TearDown() override { end(); }
};

// Three panels: everything shown with short rows; a long battles row as "250+"; a type alone.
TEST_P(monster_status_goldens, three_panels)
{
    constexpr rectangle2d DIALOG_BOUNDS = {40, 20, 160, 620};
    move_dialog(dialog, &DIALOG_BOUNDS);
    set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);
    // Widens the first panel from 300 to 580 pixels, the width the other two are added with.
    constexpr rectangle2d WIDE = {10, 10, 26, 590};
    set_dialog_item_bounds(dialog, STATUS, &WIDE);
    set_status_data_random_seed(dialog, STATUS, 1);
    set_status_data_name(dialog, STATUS, "Ilse Marrow");
    set_status_data_type(dialog, STATUS, "Archer");
    set_status_data_experience(dialog, STATUS, 4, 2, 1);
    // By the text rules tested above, 12000 is drawn as "12k" and the item's -75 as "75%".
    set_status_data_ammunition(dialog, STATUS, 12000, icons, STATUS_AMMUNITION_SEQUENCE, 0);
    set_status_data_item(dialog, STATUS, icons, STATUS_ITEM_SEQUENCE, 0, -75);

    add(MONSTER_STATUS_CONTROL_TAG, 2, {40, 10, 56, 590});
    set_status_data_name(dialog, 2, "Old Tam");
    set_status_data_experience(dialog, 2, 10, 300, 0);
    set_status_data_ammunition(dialog, 2, 0, icons, STATUS_AMMUNITION_SEQUENCE, 0);

    add(MONSTER_STATUS_CONTROL_TAG, 3, {70, 10, 86, 590});
    set_status_data_type(dialog, 3, "Wolf");
    // The item count 15000 reads "15k"; no name is set, so the type stands first.
    set_status_data_item(dialog, 3, icons, STATUS_ITEM_SEQUENCE, 0, 15000);

    EXPECT_TRUE(test::dialogs_match_golden(dialog, GetParam(), "unit_status"));
}

INSTANTIATE_TEST_SUITE_P(screens, monster_status_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
