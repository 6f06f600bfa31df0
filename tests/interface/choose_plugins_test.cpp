// choose_plugins_test.cpp: the plugins dialog: which plugins it offers, the cap of the active list, OK and Cancel
// on the caller's encoded list, the selected plugin's banner and note, double clicks, and the filter it adds.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/choose_plugins_writer.h"
#include "content/preferences_dialog_writer.h"
#include "dialogs/bitmap_item_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/plugin_list_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "interface/choose_plugins.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

using step_proc = std::function<int16_t(dialog_data *)>;
// The steps of one run of the dialog, played from the front. Each step gets the open dialog, may
// change or inspect it, and returns the item to report as hit, or NONE for no hit. A test fills
// the list just before it calls do_choose_plugins_dialog.
std::vector<step_proc> script;
// Installed as the dialog's modal step, so no real input is needed. Once the steps run out it
// reports Cancel, which ends the dialog; a script without a closing press therefore leaves the
// caller's list alone.
int16_t scripted_step(dialog_data *dialog)
{
    if (script.empty()) return iCANCEL_BUTTON;
    // Copied out before the erase, which destroys the stored function; the step must stay alive
    // while it runs.
    step_proc step = script.front();
    script.erase(script.begin());
    return step(dialog);
}

using names = std::vector<std::string>;

// Fixture with a registry of hand-made plugins: eighteen without maps, one with maps, one that
// relies on another plugin, and one whose version carries no flags. Tests encode a caller's list,
// run the dialog through the script and decode the list again.
class choose_plugins_dialog : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        std::vector<content_tag> tags = choose_plugins_dialog_tags();
        // Found for every plugin of the registry made here, which has no file to open on top.
        tags.push_back(make_dialog_background_collection_tag(PLUGIN_BANNER_COLLECTION_TAG, "banner"));
        start(_32bit_encoding, 32, false, tags);
        for (int number = 1; number <= 18; ++number) {
            char name[8];
            // The zero padding makes order by name equal to order by number; without it P10 would
            // sort before P2.
            slprintf(name, sizeof(name), "P%02d", number);
            mapless.push_back(plugin(name, 0));
        }
        mapset = plugin("Mapset", 3);
        relies = plugin("Relies", 0, _plugin_compatible_with_vkrv_flag | _plugin_relies_on_another_plugin_flag, "P01");
        // It names P02 just as a dependent plugin would, so a test can tell whether the flags or
        // the name alone decide about the note.
        no_flags = plugin("No Flags", 0, int16_t(PLUGIN_NO_FLAGS), "P02");
        set_choose_plugins_modal_step_for_tests(scripted_step);
    }
    void TearDown() override
    {
        set_choose_plugins_modal_step_for_tests(nullptr);
        // Steps often capture a test's local variables by reference, so none may be left for a
        // later test.
        script.clear();
        stop();
    }
    // Makes a registry entry directly, with no file behind it. The url field holds the name of the
    // plugin this one relies on.
    int16_t plugin(const char *name, int16_t solo, int16_t version = _plugin_compatible_with_vkrv_flag,
        const char *url = "")
    {
        int16_t index = plugin_datum_new();
        plugin_datum *datum = get_plugin_data(index);
        datum->type = _tag_file_type_plugin;
        datum->cached_mono_index = NONE;
        datum->version = version;
        // Derived from the index so that no two entries made here share a checksum: index 5 gives
        // 0x3005.
        datum->checksum = 0x3000u + uint32_t(index);
        datum->solo_entrypoints = solo;
        strlcpy(datum->name, name, sizeof(datum->name));
        strlcpy(datum->url, url, sizeof(datum->url));
        return index;
    }
    std::vector<byte> encoded(const std::vector<int16_t> &plugins)
    {
        // The whole buffer is filled with a known byte first, so comparing two buffers also covers
        // the bytes after the encoded list.
        std::vector<byte> buffer(MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE, 0xEE);
        tag_file_plugins_encode(plugins.data(), int16_t(plugins.size()), buffer.data());
        return buffer;
    }
    // Reads the list back as names in their stored order, which lets the tests check order as well
    // as content.
    names decoded(const std::vector<byte> &buffer)
    {
        int16_t indexes[MAXIMUM_ENCODED_PLUGINS] = {}, count = 0;
        tag_file_plugins_decode(indexes, &count, buffer.data(), nullptr);
        names found;
        for (int16_t i = 0; i < count; ++i) found.emplace_back(get_plugin_data(indexes[i])->name);
        return found;
    }
    // The rows' names; only this fixture's plugins, since the registry also holds the gameplay versions' entries.
    static names rows(dialog_data *dialog, int16_t list)
    {
        // Position n of the result is row n of the list; select and the filter test use these
        // positions as row numbers.
        names found;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, list); ++row) {
            plugin_list_data data = {};
            // Passed by address along with the data, so it is set to the full size again for each
            // row.
            int16_t length = int16_t(sizeof(data));
            bitmap_get_listbox_row_data(dialog, list, row, &data, &length);
            found.emplace_back(data.name);
        }
        return found;
    }
    static bool select(dialog_data *dialog, int16_t list, const std::string &name)
    {
        names found = rows(dialog, list);
        for (size_t row = 0; row < found.size(); ++row) {
            // The first row of that name is taken. A missing name is recorded as a failure, but
            // the step that asked carries on, as the callers don't look at the result.
            if (found[row] != name) continue;
            bitmap_select_list_item(dialog, list, int16_t(row));
            return true;
        }
        ADD_FAILURE() << name << " is not in list " << list;
        return false;
    }
    // Selects a row and reports the list as hit.
    static step_proc pick(int16_t list, const char *name)
    {
        // Captures the pointer and not the text, so the name must outlive the script; the tests
        // pass string literals.
        return [=](dialog_data *dialog) {
            select(dialog, list, name);
            return list;
        };
    }
    static step_proc move(int16_t list, const char *name)
    {
        // Only sets the selection and then reports the button that leads out of that list, so the
        // dialog gets one hit, the button's, and none for the list.
        return [=](dialog_data *dialog) {
            select(dialog, list, name);
            return list == iINACTIVE_PLUGIN_LIST_CONTROL ? iINACTIVE_TO_ACTIVE_BUTTON : iACTIVE_TO_INACTIVE_BUTTON;
        };
    }
    static step_proc press(int16_t item)
    {
        return [=](dialog_data *) { return item; };
    }
    // Runs a check and reports NONE, so the dialog stays open and the next step follows.
    static step_proc look(std::function<void(dialog_data *)> check)
    {
        return [=](dialog_data *dialog) {
            check(dialog);
            return int16_t(NONE);
        };
    }

    // P01 is at index 0, so plugin number n is mapless[n - 1].
    std::vector<int16_t> mapless;
    int16_t mapset = NONE, relies = NONE, no_flags = NONE;
};

TEST_F(choose_plugins_dialog, only_plugins_without_maps_are_offered_and_the_callers_keep_their_order)
{
    // P03, the plugin with maps, then P01: neither by name nor wholly without maps, so both the
    // order and the dropped entry show in the result.
    std::vector<byte> list = encoded({mapless[2], mapset, mapless[0]});
    names inactive, active;
    script = {look([&](dialog_data *dialog) {
        inactive = rows(dialog, iINACTIVE_PLUGIN_LIST_CONTROL);
        active = rows(dialog, iACTIVE_PLUGIN_LIST_CONTROL);
    })};
    do_choose_plugins_dialog(list.data(), _called_from_local_dialog);
    EXPECT_EQ(active, (names{"P03", "P01"}));
    names expected = {"No Flags", "P02"};
    for (int16_t index : mapless) {
        // Indexes grow in the order the plugins were made, so this adds P04 to P18. P02 is already
        // in the list by hand, and P01 and P03 are missing because they are active.
        if (index > mapless[2]) expected.emplace_back(get_plugin_data(index)->name);
    }
    expected.emplace_back("Relies");
    EXPECT_EQ(inactive, expected) << "by name; no mapset, none of the caller's";
    // Here dialog is the fixture's own; finding it first again shows that the plugins dialog has
    // gone.
    EXPECT_EQ(get_first_dialog(), dialog) << "disposed";
}

TEST_F(choose_plugins_dialog, sixteen_active_disable_the_move_button_and_removing_one_enables_it)
{
    std::vector<int16_t> fifteen(mapless.begin(), mapless.begin() + 15);
    std::vector<byte> list = encoded(fifteen);
    std::vector<bool> enabled;
    auto note = [&](dialog_data *dialog) {
        enabled.push_back(bitmap_get_item_enabled(dialog, iINACTIVE_TO_ACTIVE_BUTTON));
        // Checked at every look: the keyboard focus is still on the filter box after each move.
        EXPECT_EQ(get_dialog_focus(dialog), iFILTER_BOX);
    };
    script = {look(note), move(iINACTIVE_PLUGIN_LIST_CONTROL, "P16"), look(note),
        move(iACTIVE_PLUGIN_LIST_CONTROL, "P02"), look(note), move(iINACTIVE_PLUGIN_LIST_CONTROL, "P17"), look(note),
        press(iOK_BUTTON)};
    do_choose_plugins_dialog(list.data(), _called_from_local_dialog);
    // 15 active leave the button enabled; P16 makes 16 and disables it; taking P02 out gives 15
    // again; P17 fills the last place.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(decoded(list),
        (names{"P01", "P03", "P04", "P05", "P06", "P07", "P08", "P09", "P10", "P11", "P12", "P13", "P14", "P15", "P16",
            "P17"}));
}

TEST_F(choose_plugins_dialog, a_full_list_opens_with_the_move_button_disabled)
{
    std::vector<byte> list = encoded(std::vector<int16_t>(mapless.begin(), mapless.begin() + 16));
    // Starts as true so that the test fails if the look never runs.
    bool enabled = true;
    script = {
        look([&](dialog_data *dialog) { enabled = bitmap_get_item_enabled(dialog, iINACTIVE_TO_ACTIVE_BUTTON); })};
    do_choose_plugins_dialog(list.data(), _called_from_local_dialog);
    EXPECT_FALSE(enabled);
}

TEST_F(choose_plugins_dialog, cancel_after_moves_leaves_the_callers_list_byte_identical)
{
    std::vector<byte> list = encoded({mapless[4], mapless[1]});
    const std::vector<byte> before = list;
    script = {move(iINACTIVE_PLUGIN_LIST_CONTROL, "P09"), move(iACTIVE_PLUGIN_LIST_CONTROL, "P05"),
        press(iCANCEL_BUTTON)};
    do_choose_plugins_dialog(list.data(), _called_from_local_dialog);
    // Compares the full buffer, the filler bytes included, after one move in each direction.
    EXPECT_EQ(list, before);
    // An empty script proves that both moves and the press on Cancel were really played.
    EXPECT_TRUE(script.empty());

    // A second run on the same buffer starts again from P05 and P02, so nothing of the cancelled
    // moves has stayed behind.
    script = {move(iINACTIVE_PLUGIN_LIST_CONTROL, "P09"), press(iOK_BUTTON)};
    do_choose_plugins_dialog(list.data(), _called_from_local_dialog);
    EXPECT_EQ(decoded(list), (names{"P05", "P02", "P09"})) << "OK writes the moves, the new one last";
}

TEST_F(choose_plugins_dialog, the_selected_plugin_shows_its_banner_and_the_plugin_it_relies_on)
{
    const struct {
        int16_t list;
        const char *name;
        const char *note;
    } cases[] = {
        {iINACTIVE_PLUGIN_LIST_CONTROL, "Relies", "|BREQUIRES PLUGIN|p \"P01\""},
        {iINACTIVE_PLUGIN_LIST_CONTROL, "No Flags", ""}, // a version of no flags at all relies on nothing
        {iINACTIVE_PLUGIN_LIST_CONTROL, "P03", ""},
        {iACTIVE_PLUGIN_LIST_CONTROL, "P01", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // P01 is active in every case, so the note for Relies appears even though the plugin it
        // needs is already in the active list.
        std::vector<byte> list = encoded({mapless[0]});
        // Start values the dialog wouldn't produce, so a look that never ran can't pass for an
        // empty note or a banner.
        std::string note = "(not seen)";
        int16_t banner = NONE;
        script = {pick(c.list, c.name), look([&](dialog_data *dialog) {
                      char text[300] = "";
                      get_bitmap_dialog_static_item_text(dialog, iLOAD_INSTRUCTIONS, text, int16_t(sizeof(text)));
                      note = text;
                      banner = static_cast<bitmap_extra_data *>(find_control(dialog, iPLUGIN_GRAPHIC)->extra_data)
                                   ->collection_index;
                  }),
            move(c.list, c.name), look([&](dialog_data *dialog) {
                // Starts as "x", so the empty text must come from the call and not from the
                // buffer's own start value.
                char text[300] = "x";
                get_bitmap_dialog_static_item_text(dialog, iLOAD_INSTRUCTIONS, text, int16_t(sizeof(text)));
                EXPECT_STREQ(text, "") << "a move clears the note";
                EXPECT_EQ(static_cast<bitmap_extra_data *>(find_control(dialog, iPLUGIN_GRAPHIC)->extra_data)
                              ->collection_index,
                    NONE)
                    << "and the banner";
            })};
        do_choose_plugins_dialog(list.data(), _called_from_local_dialog);
        EXPECT_EQ(note, c.note);
        EXPECT_NE(banner, NONE);
    }
}

TEST_F(choose_plugins_dialog, a_double_click_in_either_list_moves_the_row)
{
    std::vector<byte> list = encoded({mapless[0]});
    // Builds a step that selects a row, finds a point on it and sends the list's handler the
    // clicks directly.
    auto double_click = [](int16_t list_id, const char *name) -> step_proc {
        return [=](dialog_data *dialog) {
            select(dialog, list_id, name);
            rectangle2d bounds;
            get_dialog_item_bounds(dialog, list_id, &bounds);
            int16_t row = bitmap_get_listbox_value(dialog, list_id);
            // Scans down the list 20 pixels in from its left edge until a point falls on the
            // selected row, so the test needs no row height or scroll position.
            for (int16_t y = bounds.top; y < bounds.bottom; ++y) {
                point2d where = {int16_t(bounds.left + 20), y};
                rectangle2d distances = {};
                if (bitmap_list_get_row_at_point(dialog, list_id, where, &distances) != row) continue;
                control_data *control = find_control(dialog, list_id);
                // Two presses, each with its release. The second press carries the double-click
                // bit as well as the ordinary one.
                for (bool second : {false, true}) {
                    action_data action = {};
                    action.pointer = where;
                    set_action_flag(&action, _left_mouse_down_bit);
                    if (second) set_action_flag(&action, _double_left_mouse_down_bit);
                    param_control_click_verb down = {&action};
                    control->handler(_control_click_verb, dialog, list_id, &down);
                    action_data up = {};
                    up.pointer = where;
                    param_control_click_verb release = {&up};
                    control->handler(_control_click_verb, dialog, list_id, &release);
                }
                break;
            }
            // The press the double click began ends as a hit of its item.
            int16_t pressed = dialog->item_clicked;
            // Taken off the dialog and returned as this step's hit, so the same press can't be
            // reported a second time.
            dialog->item_clicked = NONE;
            return pressed;
        };
    };
    script = {double_click(iINACTIVE_PLUGIN_LIST_CONTROL, "P07"), double_click(iACTIVE_PLUGIN_LIST_CONTROL, "P01"),
        press(iOK_BUTTON)};
    do_choose_plugins_dialog(list.data(), _called_from_local_dialog);
    // P07 went in and P01 came out, which leaves P07 alone.
    EXPECT_EQ(decoded(list), (names{"P07"}));
}

TEST_F(choose_plugins_dialog, the_filter_stands_left_of_ok_and_narrows_the_inactive_list)
{
    std::vector<byte> list = encoded({});
    rectangle2d ok = {}, text = {}, box = {};
    std::string label;
    names filtered;
    script = {look([&](dialog_data *dialog) {
        get_dialog_item_bounds(dialog, iOK_BUTTON, &ok);
        get_dialog_item_bounds(dialog, iFILTER_TEXT, &text);
        get_dialog_item_bounds(dialog, iFILTER_BOX, &box);
        char buffer[32] = "";
        get_bitmap_dialog_static_item_text(dialog, iFILTER_TEXT, buffer, int16_t(sizeof(buffer)));
        label = buffer;
        EXPECT_EQ(get_dialog_focus(dialog), iFILTER_BOX);
        // The filter is set on the list itself, not typed into the box.
        set_plugin_list_filter_text(dialog, iINACTIVE_PLUGIN_LIST_CONTROL, "P1");
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iINACTIVE_PLUGIN_LIST_CONTROL); ++row) {
            // Filtered rows keep their numbers and are only invisible, so every row is visited and
            // its number still fits the result of rows().
            if (!bitmap_list_item_visible(dialog, iINACTIVE_PLUGIN_LIST_CONTROL, row)) continue;
            filtered.push_back(rows(dialog, iINACTIVE_PLUGIN_LIST_CONTROL)[size_t(row)]);
        }
    })};
    do_choose_plugins_dialog(list.data(), _called_from_local_dialog);
    EXPECT_EQ(label, "Filter:");
    // The label is 40 wide, followed by a gap of 10 and a box 200 wide that ends 104 left of OK:
    // -354 + 250 = -104. Both are 16 high, with the box one pixel above the label.
    EXPECT_EQ(text.left, ok.left - 354);
    EXPECT_EQ(text.right, ok.left - 314);
    EXPECT_EQ(text.top, ok.top + 5);
    EXPECT_EQ(text.bottom, ok.top + 21);
    EXPECT_EQ(box.left, text.left + 50);
    EXPECT_EQ(box.right, text.left + 250);
    EXPECT_EQ(box.top, text.top - 1);
    EXPECT_EQ(box.bottom, text.bottom - 1);
    // P01 has both characters but not next to each other, so "P1" leaves it out.
    EXPECT_EQ(filtered, (names{"P10", "P11", "P12", "P13", "P14", "P15", "P16", "P17", "P18"}));
}

} // namespace
} // namespace vesk
