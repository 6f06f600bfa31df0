// loading_progress_dialog_test.cpp: the progress dialog's verbs, the map-loading and restoring wrappers, the quiet
// time of a plugin download across the tick count's wrap, and texts from data that are not formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/mesh_writer.h"
#include "content/progress_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/dialogs.h"
#include "dialogs/slider_control.h"
#include "dialogs/static_text_control.h"
#include "interface/loading_progress_dialog.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "support/log_capture.h"
#include "support/mesh_fixture.h"

namespace vesk {
namespace {

// Drives the one progress dialog through progress_function and the wrappers for map loading,
// restoring and fractional progress, then reads the outcome from get_progress_bar_state and from
// the dialog's items. The dialog belongs to the module and not to the fixture, so tests open and
// close it by calls, and TearDown closes what is still open. Hooks replace the clock, the modal
// step and the screen draw, and a test steers the first two by writing clock_now and next_hit
// before a call. Two derived fixtures change the texts or leave out the layouts before the base
// SetUp runs.
constexpr tag MAP_DESCRIPTION_TAG = make_tag("tmd0");

// Unsigned and 32 bits wide, so adding to it wraps past 0xFFFFFFFF to 0, which the plugin download
// test relies on.
uint32_t clock_now = 0;
uint32_t test_clock()
{
    return clock_now;
}

// The shell draws what is dirty on screen; here only the request is counted.
void draw_nothing()
{
}

// Item the modal step reports as hit, NONE for nothing. It is not used up by a step, so it holds
// for later idles until a test changes it.
int16_t next_hit = NONE;
int16_t answer_modal_step(dialog_data *)
{
    return next_hit;
}

class progress_dialog : public test::field_font_fixture {
protected:
    // Reads layouts and strings, so a derived fixture must set both before it calls this class's
    // SetUp.
    void add_tags(std::vector<std::vector<content_tag>> &files) override
    {
        std::vector<content_tag> tags = progress_dialog_tags();
        // This drops the progress texts as well as the layouts; the tags pushed further down are
        // still added.
        if (!layouts) tags.clear();
        // The texts are replaced by those the test gives.
        if (!strings.empty()) {
            // The old list goes first, so that just one string list answers to this tag.
            tags.erase(std::remove_if(tags.begin(), tags.end(),
                           [](const content_tag &t) { return t.subgroup_tag == PROGRESS_STRING_LIST_TAG; }),
                tags.end());
            tags.push_back(make_string_list_tag(PROGRESS_STRING_LIST_TAG, "progress", strings));
        }
        tags.push_back(dialog_elements_collection_tag());
        tags.push_back(make_string_list_tag(MAP_DESCRIPTION_TAG, "map description", {"Lake Vigil", "Hold it."}));
        content_map map = test::flat_map(1, 1);
        map.header.map_description_string_list_tag = MAP_DESCRIPTION_TAG;
        tags.push_back(make_mesh_tag(test::TEST_MAP_TAG, "test map", map));
        // Every tag carries the index of the file it belongs to, so files must already have an
        // entry at that index.
        for (content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
    }
    void SetUp() override
    {
        field_font_fixture::SetUp();
        initialize_shapes_for_new_map(false);
        set_progress_dialog_hooks_for_tests({test_clock, answer_modal_step, draw_nothing});
        clock_now = 1000;
        next_hit = NONE;
    }
    void TearDown() override
    {
        // Closed while the shapes and the test hooks are still in place. With no dialog open this
        // does nothing, so tests may close their own.
        progress_function(_close_progress_dialog, nullptr, 0);
        set_progress_dialog_hooks_for_tests({});
        dispose_shapes_from_old_map();
        field_font_fixture::TearDown();
    }
    // Needs an open dialog, because the state's dialog pointer is passed on without a check. The
    // buffer starts out empty, so an item that writes no text reads as "".
    std::string text_of(int16_t item)
    {
        char text[512] = "";
        get_bitmap_dialog_static_item_text(get_progress_bar_state().dialog, item, text, int16_t(sizeof(text)));
        return text;
    }

    // Set to false by a fixture that wants no progress dialog to be available.
    bool layouts = true;
    // Texts that replace the standard progress list; while empty, the standard list stays.
    std::vector<std::string> strings;
    test::registered_control_kinds kinds;
};

// One row of the verb table: the dialog is opened with one verb or left closed, a second verb is
// given, and its answer, the dialog and the log are compared with the row.
struct verb_case {
    const char *what;
    int16_t opening;  // verb that opens first, NONE for no dialog
    int16_t verb;     // then this one
    const char *text; // given with it
    // Counted in 256ths, so 128 is half and 256 a full bar.
    short_fixed fraction;
    int16_t hit; // what the modal step answers
    boolean result;
    boolean open_after;
    const char *logged; // a soft assertion expected, or null for a clean log
};

TEST_F(progress_dialog, each_verb_does_its_one_thing_and_only_idle_answers_true)
{
    const verb_case cases[] = {
        {"open bar", NONE, _open_progress_bar_dialog, nullptr, 0, NONE, false, true, nullptr},
        {"open without bar", NONE, _open_progress_infinite_dialog, "Waiting", 0, NONE, false, true, nullptr},
        {"open for plugin", NONE, _open_progress_bar_dialog_plugin, nullptr, 0, NONE, false, true, nullptr},
        {"second open", _open_progress_bar_dialog, _open_progress_infinite_dialog, nullptr, 0, NONE, false, true,
            "!progress_bar_globals.dialog"},
        {"close", _open_progress_bar_dialog, _close_progress_dialog, nullptr, 0, NONE, false, false, nullptr},
        {"close with none", NONE, _close_progress_dialog, nullptr, 0, NONE, false, false, nullptr},
        {"idle, cancel hit", _open_progress_bar_dialog, _idle_progress_dialog, nullptr, 0, iPROGRESS_CANCEL, true, true,
            nullptr},
        {"idle, message hit", _open_progress_bar_dialog, _idle_progress_dialog, nullptr, 0, iPROGRESS_MESSAGE, false,
            true, nullptr},
        {"idle, nothing hit", _open_progress_bar_dialog, _idle_progress_dialog, nullptr, 0, NONE, false, true, nullptr},
        {"idle with none", NONE, _idle_progress_dialog, nullptr, 0, iPROGRESS_CANCEL, false, false,
            "progress_bar_globals.dialog"},
        {"fraction", _open_progress_bar_dialog, _set_progress_bar_dialog, nullptr, 128, NONE, false, true, nullptr},
        {"fraction past full", _open_progress_bar_dialog, _set_progress_bar_dialog, nullptr, 300, NONE, false, true,
            nullptr},
        {"fraction without bar", _open_progress_infinite_dialog, _set_progress_bar_dialog, nullptr, 64, NONE, false,
            true, "progress_bar_globals.has_bar"},
        {"message", _open_progress_bar_dialog, _set_progress_bar_message, "Half way", 0, NONE, false, true, nullptr},
        {"render", _open_progress_bar_dialog, _render_progress_dialog, nullptr, 0, NONE, false, true, nullptr},
        {"unknown verb", _open_progress_bar_dialog, 8, nullptr, 0, iPROGRESS_CANCEL, false, true, "halt"},
    };
    for (const verb_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Closes what the row before left open, so that rows do not depend on their order.
        progress_function(_close_progress_dialog, nullptr, 0);
        if (c.opening != NONE) progress_function(c.opening, nullptr, 0);
        next_hit = c.hit;
        // Begins after the opening verb, so that only what the tested verb logs is judged.
        test::log_capture log;
        EXPECT_EQ(progress_function(c.verb, c.text, c.fraction), c.result);
        progress_bar_state state = get_progress_bar_state();
        EXPECT_EQ(state.open, c.open_after);
        // Centring on a screen that tests never start logs on its own; only this module's checks count here.
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        } else {
            EXPECT_FALSE(log.contains("loading_progress_dialog")) << log.text();
        }
        if (!state.open) continue;
        dialog_data *dialog = state.dialog;
        // Checks what an opening verb built. The "second open" row stays out through its expected
        // log, so its dialog is not measured against the layout that the refused verb asked for.
        if (c.verb <= _open_progress_bar_dialog_plugin && !c.logged) {
            const bool bar = c.verb != _open_progress_infinite_dialog;
            // The two values differ by 64, the bit that is added when the dialog has a bar.
            EXPECT_EQ(dialog->flags, bar ? 88 : 24);
            EXPECT_EQ(state.has_bar, bar);
            EXPECT_EQ(find_control(dialog, iPROGRESS_BAR) != nullptr, bar) << "the layout with or without the bar";
            // A null text brings up the default, while "Waiting" in the row without a bar is shown
            // as given.
            EXPECT_EQ(text_of(iPROGRESS_MESSAGE), c.text ? c.text : "Loading...");
            EXPECT_EQ(bitmap_get_item_visible(dialog, iPROGRESS_CANCEL), c.verb != _open_progress_bar_dialog_plugin);
            EXPECT_NE(dialog->background_collection_index, NONE);
        }
        // has_bar is tested first, since in the layout without a bar find_control returns null and
        // the line below would read through it.
        if (c.verb == _set_progress_bar_dialog && state.has_bar) {
            auto *bar = static_cast<progress_bar_control_data *>(find_control(dialog, iPROGRESS_BAR)->extra_data);
            // A fraction past full is held at 256: the row with 300 ends at 256, the one with 128
            // keeps 128.
            EXPECT_EQ(bar->fraction, c.fraction > 256 ? 256 : c.fraction);
        }
        if (c.verb == _set_progress_bar_message) {
            EXPECT_EQ(text_of(iPROGRESS_MESSAGE), c.text);
        }
    }
}

TEST_F(progress_dialog, a_map_load_names_the_map_counts_42_steps_and_logs_each_one_past_them_with_the_bar_full)
{
    open_map_loading_progress_dialog(test::TEST_MAP_TAG, true);
    progress_bar_state state = get_progress_bar_state();
    ASSERT_TRUE(state.open);
    EXPECT_EQ(text_of(iPROGRESS_MESSAGE), "Loading Lake Vigil...");
    // The true passed on opening puts this third progress string into the information line.
    EXPECT_EQ(text_of(iINFORMATION_STATIC_TEXT), progress_strings()[2]);
    EXPECT_FALSE(bitmap_get_item_visible(state.dialog, iPROGRESS_CANCEL));
    EXPECT_EQ(state.maximum_count, MAXIMUM_COUNT_GUESS);

    // steps is how many updates to add and count the total after them: 1, then 1 + 20 = 21, then
    // 21 + 21 = 42. The fraction is count * 256 / 42 rounded down: 256 / 42 gives 6, 5376 / 42
    // gives 128 and 10752 / 42 gives 256.
    const struct {
        int steps;
        int32_t count;
        short_fixed fraction;
    } marks[] = {{1, 1, 6}, {20, 21, 128}, {21, 42, 256}};
    for (const auto &mark : marks) {
        test::log_capture log;
        for (int i = 0; i < mark.steps; ++i) update_map_loading_progress_dialog();
        EXPECT_EQ(get_progress_bar_state().count, mark.count);
        EXPECT_EQ(get_progress_bar_state().fraction, mark.fraction);
        EXPECT_EQ(log.text(), "") << "step " << mark.count;
    }
    // Steps 43 and 44 trip the soft check but are still counted; only the fraction stops, since
    // more than 256 would overfill the bar.
    for (int32_t past = 43; past <= 44; ++past) {
        test::log_capture log;
        update_map_loading_progress_dialog();
        EXPECT_TRUE(log.contains("progress_bar_globals.count <= MAXIMUM_COUNT_GUESS")) << past;
        EXPECT_EQ(get_progress_bar_state().count, past);
        EXPECT_EQ(get_progress_bar_state().fraction, 256);
    }

    // A reset clears the count, the fraction and the information line but leaves the dialog open,
    // which text_of needs three lines on.
    reset_open_map_progress_dialog();
    EXPECT_EQ(get_progress_bar_state().count, 0);
    EXPECT_EQ(get_progress_bar_state().fraction, 0);
    EXPECT_EQ(text_of(iINFORMATION_STATIC_TEXT), "");
    close_map_loading_progress_dialog();
    EXPECT_FALSE(get_progress_bar_state().open);
}

TEST_F(progress_dialog, a_map_whose_header_cannot_be_read_shows_an_empty_message_and_no_cache_note)
{
    open_map_loading_progress_dialog(make_tag("none"), false);
    ASSERT_TRUE(get_progress_bar_state().open);
    EXPECT_EQ(text_of(iPROGRESS_MESSAGE), "") << "an empty text is given, so the default is not used";
    EXPECT_EQ(text_of(iINFORMATION_STATIC_TEXT), "");
}

TEST_F(progress_dialog, a_restore_counts_to_its_own_maximum_without_the_step_check)
{
    open_save_game_restoring_progress_dialog(4);
    ASSERT_TRUE(get_progress_bar_state().open);
    // A search with rfind from position 0 can match only at the start, so this tests the beginning
    // of the text and leaves the rest open.
    EXPECT_EQ(text_of(iPROGRESS_MESSAGE).rfind("Restoring ", 0), 0u) << text_of(iPROGRESS_MESSAGE);
    EXPECT_FALSE(bitmap_get_item_visible(get_progress_bar_state().dialog, iPROGRESS_CANCEL));
    // Starts after the opening, whose centring may log, so that the empty log below speaks for the
    // updates alone.
    test::log_capture log;
    for (int i = 0; i < 3; ++i) update_save_game_progress_dialog();
    // Three steps of the four given on opening: 3 * 256 / 4 = 192.
    EXPECT_EQ(get_progress_bar_state().fraction, 192);
    // Brings the count to 48, past both its own maximum of 4 and the 42 of a map load. The bar
    // stays full and nothing is logged, unlike in a map load.
    for (int i = 0; i < 45; ++i) update_save_game_progress_dialog();
    EXPECT_EQ(get_progress_bar_state().fraction, 256);
    EXPECT_EQ(log.text(), "");
    close_save_game_progress_dialog();
    EXPECT_FALSE(get_progress_bar_state().open);
}

TEST_F(progress_dialog, every_wrapper_does_nothing_without_a_dialog)
{
    // The values are compared with those from before and not with zero, because the module keeps
    // its state between tests.
    progress_bar_state before = get_progress_bar_state();
    ASSERT_FALSE(before.open);
    test::log_capture log;
    update_map_loading_progress_dialog();
    reset_open_map_progress_dialog();
    close_map_loading_progress_dialog();
    update_save_game_progress_dialog();
    close_save_game_progress_dialog();
    EXPECT_FALSE(update_fractional_progress_dialog(0.5f, "title"));
    close_fractional_progress_dialog();
    progress_bar_state after = get_progress_bar_state();
    EXPECT_FALSE(after.open);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.fraction, before.fraction);
    EXPECT_EQ(after.renders, before.renders);
    EXPECT_EQ(log.text(), "");
}

TEST_F(progress_dialog, a_plugin_download_draws_nothing_for_5000_ms_also_across_the_tick_counts_wrap)
{
    // The second start lies 4096 ticks before the wrap, so start + 4999 is 903 as a 32-bit number.
    // The time passed still comes out as 4999 if it is taken by unsigned subtraction, while
    // comparing the two times directly would go wrong.
    for (uint32_t start : {1000u, 0xFFFFF000u}) {
        SCOPED_TRACE(start);
        clock_now = start;
        progress_function(_open_progress_bar_dialog_plugin, "Downloading", 0);
        ASSERT_TRUE(get_progress_bar_state().open);
        // The limit itself is still quiet: nothing is drawn at 5000, and drawing begins at 5001.
        const struct {
            uint32_t after;
            bool drawn;
        } moments[] = {{0, false}, {4999, false}, {5000, false}, {5001, true}, {90000, true}};
        for (const auto &moment : moments) {
            clock_now = start + moment.after;
            // Marked dirty before each render, so that a missing draw comes from the quiet time
            // and not from there being nothing to draw.
            set_dialog_dirty(get_progress_bar_state().dialog);
            int32_t renders = get_progress_bar_state().renders;
            progress_function(_render_progress_dialog, nullptr, 0);
            EXPECT_EQ(get_progress_bar_state().renders - renders, moment.drawn ? 1 : 0) << moment.after;
        }
        progress_function(_close_progress_dialog, nullptr, 0);
        // An ordinary bar opened later draws at once.
        progress_function(_open_progress_bar_dialog, nullptr, 0);
        set_dialog_dirty(get_progress_bar_state().dialog);
        int32_t renders = get_progress_bar_state().renders;
        progress_function(_render_progress_dialog, nullptr, 0);
        EXPECT_EQ(get_progress_bar_state().renders - renders, 1);
        progress_function(_close_progress_dialog, nullptr, 0);
    }
}

TEST_F(progress_dialog, the_fractional_dialog_keeps_its_title_and_answers_cancel)
{
    // The second argument decides whether the Cancel button is enabled: false here, true for the
    // dialog opened at the end.
    open_fractional_progress_dialog("Copying", false);
    ASSERT_TRUE(get_progress_bar_state().open);
    EXPECT_FALSE(bitmap_get_item_enabled(get_progress_bar_state().dialog, iPROGRESS_CANCEL));
    EXPECT_EQ(text_of(iPROGRESS_MESSAGE), "Copying");
    // A null title leaves the old one standing, and 0.25 becomes 0.25 * 256 = 64.
    EXPECT_FALSE(update_fractional_progress_dialog(0.25f, nullptr));
    EXPECT_EQ(get_progress_bar_state().fraction, 64);
    EXPECT_EQ(text_of(iPROGRESS_MESSAGE), "Copying");
    // The hook reports the hit although the button is disabled, so the true answer below follows
    // from the hit alone. The new title is still set in that same call.
    next_hit = iPROGRESS_CANCEL;
    EXPECT_TRUE(update_fractional_progress_dialog(0.5f, "Copying more"));
    EXPECT_EQ(text_of(iPROGRESS_MESSAGE), "Copying more");
    close_fractional_progress_dialog();
    EXPECT_FALSE(get_progress_bar_state().open);
    open_fractional_progress_dialog("Again", true);
    EXPECT_TRUE(bitmap_get_item_enabled(get_progress_bar_state().dialog, iPROGRESS_CANCEL));
}

// Replaces the progress texts: the first is the one for loading a map, the second the one for
// restoring a game.
class progress_dialog_with_odd_texts : public progress_dialog {
protected:
    void SetUp() override
    {
        strings = {"%s%n", "Restoring %d %s", "ok"};
        progress_dialog::SetUp();
    }
};

TEST_F(progress_dialog_with_odd_texts, a_text_that_is_not_a_format_of_one_string_is_shown_as_it_is)
{
    open_map_loading_progress_dialog(test::TEST_MAP_TAG, false);
    // The name is filled in only where a text holds a single %s and no other conversion. Here %n
    // would make a printf call write through an argument that was not given, so the text is shown
    // unchanged and without the map's name.
    EXPECT_EQ(text_of(iPROGRESS_MESSAGE), "%s%n");
    close_map_loading_progress_dialog();
    open_save_game_restoring_progress_dialog(3);
    // The same rule for a number: %d would read an argument that is not there.
    EXPECT_EQ(text_of(iPROGRESS_MESSAGE), "Restoring %d %s");
}

// Runs the module on a map without any progress tags, so that opening must fail.
class progress_dialog_without_layouts : public progress_dialog {
protected:
    void SetUp() override
    {
        layouts = false;
        progress_dialog::SetUp();
    }
};

TEST_F(progress_dialog_without_layouts, no_layout_means_no_dialog_and_every_verb_goes_on)
{
    // An opening verb answers false even when it succeeds, so only the state can tell whether a
    // dialog came up.
    for (int16_t verb : {_open_progress_bar_dialog, _open_progress_infinite_dialog, _open_progress_bar_dialog_plugin}) {
        EXPECT_FALSE(progress_function(verb, nullptr, 0));
        EXPECT_FALSE(get_progress_bar_state().open) << verb;
    }
    open_map_loading_progress_dialog(test::TEST_MAP_TAG, true);
    // Callers do not look at whether the opening worked, so updates and later verbs must cope with
    // there being no dialog.
    update_map_loading_progress_dialog();
    EXPECT_FALSE(get_progress_bar_state().open);
    EXPECT_FALSE(progress_function(_set_progress_bar_dialog, nullptr, 128));
}

} // namespace
} // namespace vesk
