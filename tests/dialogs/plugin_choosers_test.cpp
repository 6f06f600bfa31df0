// plugin_choosers_test.cpp: the missing plugins list (its link button, the lookup and what an answer may open) and
// the plugin list (its flavours, the base game row, the filter field, sorting, encoding), and the two drawn at each
// screen encoding against reference frames.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/chooser_art_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/missing_plugins_list_control.h"
#include "dialogs/plugin_list_control.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "game/keyboard.h"
#include "net/plugin_lookup.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Checks the two plugin choosers by sending clicks and keys to their control handlers and reading
// the rows back. A shared fixture builds the dialog, registers made-up plugins and sets what the
// lookup service answers, so the missing plugins tests run without a network library. The plugin
// list tests fill one list in its different flavours and compare row names, selection and
// encoding. The last suite puts both controls in one dialog and compares the drawing with a
// reference frame per screen. Lookup state outlives a dialog, so it is reset before a dialog
// starts and after it stops.
constexpr int16_t LIST = 1, FILTER = 2;
// Rectangles run top, left, bottom, right: this list is 180 tall and 300 wide. row_point scans
// exactly this area, so a missing plugins list has to be created with these bounds for its points
// to be found.
constexpr rectangle2d MISSING_BOUNDS = {20, 20, 200, 320};
constexpr rectangle2d PLUGIN_BOUNDS = {220, 20, 400, 220};

class chooser_fixture : public test::generic_controls_fixture {
protected:
    // The lookup is reset before the dialog starts, so no answer or opened address of an earlier
    // test is left. The icon collection is handed to start() for the missing plugins rows to draw
    // from.
    void begin(int16_t encoding, int16_t bit_depth)
    {
        reset_lookup();
        start(encoding, bit_depth, false, {missing_plugin_icon_collection_tag()});
    }
    // The lookup forgotten; a row the test gives no answer asks no service, as it finds no library to ask with.
    static void reset_lookup()
    {
        reset_plugin_lookup();
        // Static, so the array outlives this call whatever the setter keeps of it.
        static const char *const no_library[] = {"libvesk-no-such-curl.so"};
        set_curl_library_names(no_library, 1);
    }
    // The dialog goes first, then the lookup state that its controls use.
    void end()
    {
        stop();
        reset_plugin_lookup();
    }

    // A registry entry as the tag system would make of a plugin file.
    int16_t plugin(const char *name, int16_t solo, int16_t multi, bool hidden = false,
        byte type = _tag_file_type_plugin)
    {
        // Entries are appended to the shared registry, and the index returned is what the tests
        // pass to the list calls.
        int16_t index = plugin_datum_new();
        EXPECT_NE(index, NONE);
        plugin_datum *datum = get_plugin_data(index);
        datum->type = type;
        datum->hidden = hidden;
        // Derived from the index, so the test's plugins differ from one another and none has 0:
        // index 3 gives 0x1003. Tests pass 0 as the chosen checksum when no plugin is to be
        // preselected.
        datum->checksum = 0x1000u + uint32_t(index);
        datum->solo_entrypoints = solo;
        datum->multi_entrypoints = multi;
        strlcpy(datum->name, name, sizeof(datum->name));
        return index;
    }

    // ---------- missing plugins

    missing_plugins_list_row_data missing_row(int16_t row)
    {
        // Returns a copy, so a test has to call this again after each click to see the new state.
        // The length check catches a row stored with another size.
        missing_plugins_list_row_data data = {};
        int16_t length = sizeof(data);
        bitmap_get_listbox_row_data(dialog, LIST, row, &data, &length);
        EXPECT_EQ(length, int16_t(sizeof(data)));
        return data;
    }
    // The point of the row whose distances from the row's top and right edge are those given.
    point2d row_point(int16_t row, int16_t from_top, int16_t from_right)
    {
        // Searches pixel by pixel through the control's own hit test. Tests can then name a spot
        // by row and distances without knowing the row height or border, and a change of layout
        // needs no new coordinates.
        for (int16_t y = MISSING_BOUNDS.top; y < MISSING_BOUNDS.bottom; ++y) {
            for (int16_t x = MISSING_BOUNDS.left; x < MISSING_BOUNDS.right; ++x) {
                rectangle2d distances = {};
                if (bitmap_list_get_row_at_point(dialog, LIST, {x, y}, &distances) != row) continue;
                if (distances.top == from_top && distances.right == from_right) return {x, y};
            }
        }
        // Reports the failure but still returns a point, since a helper returning a value can't
        // use a fatal assertion.
        ADD_FAILURE() << "no point of row " << row << " at " << from_top << ", " << from_right;
        return {0, 0};
    }
    void mouse(point2d where, bool down)
    {
        control_data *control = find_control(dialog, LIST);
        // Starts from a synthetic click and overrides the pointer. A press is the action with the
        // left button flag set, a release the same action without it, so a full click takes two
        // calls at the same point.
        action_data action;
        build_synthetic_click_action(control, &action);
        action.pointer = where;
        if (down) set_action_flag(&action, _left_mouse_down_bit);
        param_control_click_verb parameters = {&action};
        control->handler(_control_click_verb, dialog, LIST, &parameters);
    }
    void add_missing(const char *name, const char *url)
    {
        missing_plugin_info info = {};
        strlcpy(info.name, name, sizeof(info.name));
        strlcpy(info.url, url, sizeof(info.url));
        info.checksum = 0xABCD;
        add_missing_plugin_to_list(dialog, LIST, &info);
    }

    // ---------- plugin list

    std::vector<std::string> names(bool visible_only = true)
    {
        // Filtered rows stay in the list and are only marked invisible. Pass false to see what the
        // list holds, true to see what the filter leaves.
        std::vector<std::string> rows;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, LIST); ++row) {
            if (visible_only && !bitmap_list_item_visible(dialog, LIST, row)) continue;
            plugin_list_data data = {};
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, LIST, row, &data, &length);
            rows.emplace_back(data.name);
        }
        return rows;
    }
    std::string selected_name()
    {
        int16_t row = bitmap_get_listbox_value(dialog, LIST);
        // No selection gives an empty string, which the table of flavours uses as its expected
        // value for lists that preselect nothing.
        if (row == NONE) return "";
        plugin_list_data data = {};
        int16_t length = sizeof(data);
        bitmap_get_listbox_row_data(dialog, LIST, row, &data, &length);
        return data.name;
    }
    void type_key(char character)
    {
        control_data *control = find_control(dialog, FILTER);
        action_data action;
        build_synthetic_click_action(control, &action);
        // Backspace is the delete key, which types nothing.
        action.ascii_code = character == '\b' ? int16_t(NONE) : int16_t(character);
        action.key_code = character == '\b' ? int16_t(_key_delete) : int16_t(NONE);
        param_control_key_verb parameters = {&action};
        control->handler(_control_key_verb, dialog, FILTER, &parameters);
    }
};

class missing_plugins_list : public ::testing::Test, public chooser_fixture {
protected:
    void SetUp() override
    {
        begin(_32bit_encoding, 32);
        add(MISSING_PLUGINS_LIST_CONTROL_TAG, LIST, MISSING_BOUNDS);
        // One address without a scheme and one with it.
        add_missing("Tall Grass", "www.grass.example/get");
        add_missing("Old Roads", "http://roads.example/");
    }
    void TearDown() override { end(); }
};

TEST_F(missing_plugins_list, rows_are_as_tall_as_the_icon_and_a_border_and_clear_from_the_last)
{
    // Follows the icon size constant, so new icon art of another size needs no change here.
    EXPECT_EQ(bitmap_get_list_line_height(dialog, LIST), MISSING_PLUGIN_ICON_SIZE + 3);
    EXPECT_FALSE(bitmap_get_list_flag(dialog, LIST, _list_can_be_focused_flag));
    // Rows must take clicks even when disabled, while the list itself can't hold the focus.
    EXPECT_TRUE(bitmap_get_list_flag(dialog, LIST, _list_disabled_row_allow_click_flag));
    ASSERT_EQ(bitmap_get_listbox_row_count(dialog, LIST), 2);
    EXPECT_STREQ(missing_row(1).plugin.name, "Old Roads");
    EXPECT_EQ(missing_row(1).plugin.checksum, 0xABCDu);
    clear_missing_plugins_list(dialog, LIST);
    EXPECT_EQ(bitmap_get_listbox_row_count(dialog, LIST), 0);
}

// Pressed on the button, then released on it or off it; the service answers a safe or an unsafe address, or nothing.
TEST_F(missing_plugins_list, a_release_on_the_button_looks_up_and_opens_only_a_web_address)
{
    const struct {
        const char *answer; // null: the service does not know the plugin
        bool release_on_button;
        bool opened;
        bool not_found;
    } cases[] = {
        {"http://mirror.example/tall_grass.zip", true, true, false},
        {"HTTPS://mirror.example/tall_grass.zip", true, true, false},
        {"http://mirror.example/tall_grass.zip", false, false, false},
        {nullptr, true, false, true},
        {"file:/x", true, false, true},
        {"javascript:y", true, false, true},
        {"http://mirror.example/\nrm", true, false, true},
        {"http://mirror.example/\x7f", true, false, true},
        {"ftp://mirror.example/a", true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "(not found)");
        // Each case needs a new row, because one marked as not found no longer takes a press. The
        // count of opened addresses is compared with 0 or 1, so it has to start from zero as well.
        clear_missing_plugins_list(dialog, LIST);
        add_missing("Tall Grass", "www.grass.example/get");
        reset_lookup();
        set_plugin_lookup_answer(c.answer);
        const point2d on_button = row_point(0, 5, 5);
        mouse(on_button, true);
        EXPECT_TRUE(missing_row(0).is_pressed);
        // 60 from the right edge is well clear of the button, which is 20 wide and sits at that
        // edge.
        mouse(c.release_on_button ? on_button : row_point(0, 5, 60), false);
        EXPECT_FALSE(missing_row(0).is_pressed);
        EXPECT_EQ(get_urls_opened_count(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_STREQ(get_last_url_opened(), c.answer);
        }
        EXPECT_EQ(bool(missing_row(0).not_found), c.not_found);
    }
}

TEST_F(missing_plugins_list, the_button_edges_and_a_row_not_found_take_no_press)
{
    // With art of 20 by 20 the button takes presses from 2 to 21 below the row's top. Sideways it
    // takes distances 1 to 19 from the right edge; 20 is already outside.
    const int16_t width = 20, height = 20; // the link button's art
    const struct {
        int16_t from_top, from_right;
        bool pressed;
    } cases[] = {
        {1, 5, false},
        {2, 5, true},
        {int16_t(height + 1), 5, true},
        {int16_t(height + 2), 5, false},
        {5, 1, true}, // the last column of the row
        {5, int16_t(width - 1), true},
        {5, width, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from_top << ", " << c.from_right);
        mouse(row_point(1, c.from_top, c.from_right), true);
        EXPECT_EQ(bool(missing_row(1).is_pressed), c.pressed);
        EXPECT_FALSE(missing_row(0).is_pressed);
        // Releases off the button, which clears the pressed state without a lookup. A release on
        // it would mark the row as not found and spoil the cases after it.
        mouse(row_point(1, 5, 60), false);
    }
    // Once not found the row keeps no button: a later answer is never asked for.
    mouse(row_point(0, 5, 5), true);
    mouse(row_point(0, 5, 5), false);
    // No answer was set, so the lookup fails. The rest of the test makes sense only from this
    // state, hence the fatal assertion.
    ASSERT_TRUE(missing_row(0).not_found);
    set_plugin_lookup_answer("http://mirror.example/");
    mouse(row_point(0, 5, 5), true);
    mouse(row_point(0, 5, 5), false);
    EXPECT_EQ(get_urls_opened_count(), 0);
}

// Registers one plugin for each way of being listed or left out. Those without maps belong to the
// active and inactive lists, and those with a solo or multiplayer count to the list of that kind.
// Hidden ones and the patch belong to none.
class plugin_list : public ::testing::Test, public chooser_fixture {
protected:
    void SetUp() override
    {
        begin(_32bit_encoding, 32);
        // Taken before the plugins below are registered, so indices from here on are this test's
        // own. own() relies on that order.
        base_count = tag_file_get_plugin_count();
        tall_grass = plugin("Tall Grass", 0, 0);
        hidden = plugin("Hidden Helper", 0, 0, true);
        old_roads = plugin("old roads", 0, 0);
        campaign = plugin("Campaign", 5, 0);
        skirmish = plugin("Skirmish Pack", 0, 8);
        both = plugin("Both Kinds", 2, 7);
        // Has maps of both kinds, so only the hidden flag can keep it out of the solo and
        // multiplayer lists.
        secret = plugin("Secret Maps", 9, 9, true);
        patch = plugin("A Patch", 0, 0, false, _tag_file_type_patch);
        add(DIALOG_PLUGIN_LIST_TAG, LIST, PLUGIN_BOUNDS);
        add(DIALOG_EDITTEXT_TAG, FILTER, {190, 230, 206, 400});
    }
    void TearDown() override { end(); }

    // The registry plugins that are not this test's own (the fixture's patches), by name.
    std::vector<std::string> own(std::vector<std::string> rows)
    {
        std::vector<std::string> kept;
        for (const std::string &name : rows) {
            for (int16_t i = base_count; i < tag_file_get_plugin_count(); ++i) {
                // The base game row has no registry entry, so it is let through by name. The break
                // keeps a row from being added once per registry entry.
                if (name == get_plugin_data(i)->name || name == BASE_GAME_PLUGIN_NAME) {
                    kept.push_back(name);
                    break;
                }
            }
        }
        return kept;
    }

    int16_t base_count = 0;
    int16_t tall_grass = NONE, hidden = NONE, old_roads = NONE, campaign = NONE, skirmish = NONE, both = NONE,
            secret = NONE, patch = NONE;
};

using names_list = std::vector<std::string>;

TEST_F(plugin_list, each_flavour_lists_its_plugins_and_never_a_hidden_one)
{
    // Mixes two plugins that qualify for the active list with four that don't: a hidden one, one
    // with maps, an index past the end of the registry and a patch. The bad ones must be dropped
    // without disturbing the rest.
    const int16_t given[] = {hidden, campaign, old_roads, int16_t(tag_file_get_plugin_count() + 3), tall_grass, patch};
    const struct {
        int16_t type;
        uint32_t checksum;
        names_list rows;
        std::string selected;
    } cases[] = {
        {_active_plugin_list_control, 0, {"old roads", "Tall Grass"}, ""},
        {_inactive_plugin_list_control, 0, {}, ""},
        {_solo_plugin_list_control, 0, {BASE_GAME_PLUGIN_NAME, "Campaign", "Both Kinds"}, BASE_GAME_PLUGIN_NAME},
        {_solo_plugin_list_control, get_plugin_data(both)->checksum, {BASE_GAME_PLUGIN_NAME, "Campaign", "Both Kinds"},
            "Both Kinds"},
        {_multi_plugin_list_control, get_plugin_data(skirmish)->checksum,
            {BASE_GAME_PLUGIN_NAME, "Skirmish Pack", "Both Kinds"}, "Skirmish Pack"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " checksum " << c.checksum);
        initialize_plugin_list_control(dialog, LIST, given, int16_t(std::size(given)), false, c.checksum, c.type);
        EXPECT_EQ(own(names(false)), c.rows);
        EXPECT_EQ(selected_name(), c.selected);
    }
    // The inactive list: what the given set leaves out, in registry order.
    const int16_t active[] = {old_roads};
    initialize_plugin_list_control(dialog, LIST, active, 1, false, 0, _inactive_plugin_list_control);
    EXPECT_EQ(own(names(false)), (names_list{"Tall Grass"}));
}

TEST_F(plugin_list, the_map_counts_and_the_base_game_row)
{
    initialize_plugin_list_control(dialog, LIST, nullptr, 0, false, 0, _multi_plugin_list_control);
    // Seeded with a value that isn't the expected one, so the check shows that the index was
    // written.
    int16_t selected = 99;
    ASSERT_TRUE(get_plugin_list_selected_plugin_index(dialog, LIST, &selected));
    EXPECT_EQ(selected, BASE_GAME_PLUGIN_INDEX);
    // The base game row stays on top under either method. By name Both Kinds leads; by map count
    // Skirmish Pack does, with 8 against 7.
    const struct {
        bool alphabetical;
        names_list rows;
    } sorts[] = {
        {true, {BASE_GAME_PLUGIN_NAME, "Both Kinds", "Skirmish Pack"}},
        {false, {BASE_GAME_PLUGIN_NAME, "Skirmish Pack", "Both Kinds"}},
    };
    for (const auto &s : sorts) {
        set_plugin_list_sort_method(dialog, LIST, s.alphabetical);
        EXPECT_EQ(own(names(false)), s.rows);
    }
    // Equal counts by name; more maps first.
    initialize_plugin_list_control(dialog, LIST, nullptr, 0, false, 0, _solo_plugin_list_control);
    plugin_list_data base = {};
    int16_t length = sizeof(base);
    bitmap_get_listbox_row_data(dialog, LIST, 0, &base, &length);
    EXPECT_EQ(base.entry_points, BASE_GAME_ENTRY_POINTS);
    EXPECT_EQ(base.plugin_index, BASE_GAME_PLUGIN_INDEX);
    // The first removal finds the row and the second doesn't, which the return value tells apart.
    EXPECT_TRUE(remove_plugin_from_list(dialog, LIST, campaign));
    EXPECT_FALSE(remove_plugin_from_list(dialog, LIST, campaign));
    EXPECT_EQ(own(names(false)), (names_list{BASE_GAME_PLUGIN_NAME, "Both Kinds"}));
    // Adding one plugin applies the same rules as filling the list: hidden, patch and an index one
    // past the last are refused.
    EXPECT_FALSE(add_plugin_to_list(dialog, LIST, hidden, false, true));
    EXPECT_FALSE(add_plugin_to_list(dialog, LIST, patch, false, true));
    EXPECT_FALSE(add_plugin_to_list(dialog, LIST, int16_t(tag_file_get_plugin_count()), false, true));
    EXPECT_TRUE(add_plugin_to_list(dialog, LIST, campaign, false, true));
    // Sorts after the add, so the expected order rests on the map counts (5 before 2) and not on
    // where the add put the row.
    set_plugin_list_sort_method(dialog, LIST, false);
    EXPECT_EQ(own(names(false)), (names_list{BASE_GAME_PLUGIN_NAME, "Campaign", "Both Kinds"}));
}

TEST_F(plugin_list, the_filter_field_narrows_at_each_key_and_its_placeholder_filters_nothing)
{
    initialize_plugin_list_control(dialog, LIST, nullptr, 0, false, 0, _inactive_plugin_list_control);
    // Attaching the field also writes the placeholder into it. The refilter below runs with that
    // text still in place and must hide nothing.
    set_plugin_list_filter_control(dialog, LIST, FILTER);
    char text[64] = {};
    get_bitmap_dialog_edit_item_text(dialog, FILTER, text, sizeof(text));
    EXPECT_STREQ(text, PLUGIN_FILTER_PLACEHOLDER);
    refilter_plugin_list_now(dialog, LIST, FILTER);
    EXPECT_EQ(own(names()), (names_list{"old roads", "Tall Grass"}));

    // Empties the field first, so that the keys build a filter from nothing and aren't appended to
    // the placeholder.
    set_bitmap_dialog_edit_item_text(dialog, FILTER, "");
    const struct {
        char key;
        names_list rows;
    } keys[] = {
        {'O', {"old roads"}},
        {'A', {"old roads"}},
        {'x', {}},
        {'\b', {"old roads"}},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        // No refilter call follows: the key alone has to update the list through the attached
        // field.
        type_key(k.key);
        EXPECT_EQ(own(names()), k.rows);
    }
    set_bitmap_dialog_edit_item_text(dialog, FILTER, "");
    refilter_plugin_list_now(dialog, LIST, FILTER);
    EXPECT_EQ(own(names()), (names_list{"old roads", "Tall Grass"}));
    set_plugin_list_filter_text(dialog, LIST, "GRASS");
    EXPECT_EQ(own(names()), (names_list{"Tall Grass"}));
}

TEST_F(plugin_list, an_encoded_list_round_trips_and_one_naming_a_missing_plugin_lists_the_installed)
{
    // Given with Tall Grass first but expected second: rows are sorted by name without regard to
    // case. By plain character codes the capital T would come before the small o.
    const int16_t active[] = {tall_grass, old_roads};
    initialize_plugin_list_control(dialog, LIST, active, 2, false, 0, _active_plugin_list_control);
    byte encoded[MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE] = {};
    EXPECT_EQ(get_encoded_plugin_data_from_list(dialog, LIST, encoded), 2);
    // The flag true says that the data is an encoded buffer and not an array of indices. The count
    // passed is 0 because the encoding carries its own, as the decode call further down shows.
    initialize_plugin_list_control(dialog, LIST, encoded, 0, true, 0, _active_plugin_list_control);
    EXPECT_EQ(own(names(false)), (names_list{"old roads", "Tall Grass"}));

    // The same list after one of its plugins went away: the registry entry renamed stands for a missing file.
    strlcpy(get_plugin_data(tall_grass)->name, "Gone", sizeof(get_plugin_data(tall_grass)->name));
    initialize_plugin_list_control(dialog, LIST, encoded, 0, true, 0, _active_plugin_list_control);
    EXPECT_EQ(own(names(false)), (names_list{"old roads"}));

    // Sixteen at most are encoded; the row count is still answered.
    std::vector<int16_t> many;
    // Numbering from 100 keeps three digits in each name, so Pack 100 to Pack 119 sort in the
    // order they were registered. The comparison at the end depends on that.
    for (int i = 0; i < 20; ++i) many.push_back(plugin(("Pack " + std::to_string(100 + i)).c_str(), 0, 0));
    initialize_plugin_list_control(dialog, LIST, many.data(), int16_t(many.size()), false, 0,
        _active_plugin_list_control);
    // The return value is the number of rows, 20, and not the number encoded. A caller can't use
    // it as the count of entries in the buffer.
    EXPECT_EQ(get_encoded_plugin_data_from_list(dialog, LIST, encoded), 20);
    int16_t decoded[MAXIMUM_ENCODED_PLUGINS] = {};
    int16_t count = 0;
    EXPECT_TRUE(tag_file_plugins_decode(decoded, &count, encoded, nullptr));
    // Fatal, because the loop below uses this count to index an array of the maximum size.
    ASSERT_EQ(count, MAXIMUM_ENCODED_PLUGINS);
    for (int16_t i = 0; i < count; ++i) EXPECT_EQ(decoded[i], many[size_t(i)]);
}

class plugin_chooser_goldens : public ::testing::TestWithParam<test::golden_screen>, public chooser_fixture {
protected:
    void SetUp() override { begin(GetParam().encoding, GetParam().bit_depth); }
    void TearDown() override { end(); }
};

// A missing plugins list with a row pressed, a row whose address lacks its scheme, a row not found and a row without
// address; a solo plugin list with its chosen row; the filter field above it.
TEST_P(plugin_chooser_goldens, both_lists_in_one_dialog)
{
    constexpr rectangle2d DIALOG_BOUNDS = {20, 20, 460, 620};
    move_dialog(dialog, &DIALOG_BOUNDS);
    set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);
    add(MISSING_PLUGINS_LIST_CONTROL_TAG, LIST, MISSING_BOUNDS);
    add_missing("Tall Grass", "www.grass.example/get");
    add_missing("Old Roads", "http://roads.example/");
    add_missing("Lost Banners", "banners.example");
    add_missing("No Address", "");
    // The order of clicks matters. Row 2 is clicked fully and, with no answer set, becomes not
    // found. Row 1 is pressed last and not released, so that it is still drawn as pressed.
    mouse(row_point(1, 5, 5), true);
    mouse(row_point(2, 5, 5), true);
    mouse(row_point(2, 5, 5), false);
    mouse(row_point(1, 5, 5), true);
    ASSERT_TRUE(missing_row(2).not_found);
    ASSERT_TRUE(missing_row(1).is_pressed);

    // The registry entries must exist before the list is filled. The hidden plugin has 4 solo
    // maps, so it would show up in the frame if the hidden flag were ignored.
    plugin("Tall Grass", 0, 0);
    int16_t chosen = plugin("Campaign", 5, 0);
    plugin("Both Kinds", 2, 7);
    plugin("Hidden Helper", 4, 0, true);
    // LIST + 2 is item 3, as 1 and 2 are taken by the missing plugins list and the filter field.
    add(DIALOG_PLUGIN_LIST_TAG, LIST + 2, PLUGIN_BOUNDS);
    add(DIALOG_EDITTEXT_TAG, FILTER, {PLUGIN_BOUNDS.top, 240, int16_t(PLUGIN_BOUNDS.top + 16), 400});
    initialize_plugin_list_control(dialog, LIST + 2, nullptr, 0, false, get_plugin_data(chosen)->checksum,
        _solo_plugin_list_control);
    // Also puts the placeholder text into the field, so it is part of the reference frame.
    set_plugin_list_filter_control(dialog, LIST + 2, FILTER);

    EXPECT_TRUE(test::dialogs_match_golden(dialog, GetParam(), "plugin_choosers"));
}

// Runs the comparison once for each entry of GOLDEN_SCREENS; the entry gives begin() its encoding
// and bit depth.
INSTANTIATE_TEST_SUITE_P(screens, plugin_chooser_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
