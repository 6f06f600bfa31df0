// bitmap_controls_test.cpp: the registry of item kinds, the default handler's press, the verbs of item creation, and
// an item's extra data and refcon.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dialogs/banner_control.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/color_picker_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/game_list_control.h"
#include "dialogs/game_list_pref_control.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/list_control.h"
#include "dialogs/missing_plugins_list_control.h"
#include "dialogs/monster_status_control.h"
#include "dialogs/player_list_buddy_control.h"
#include "dialogs/player_list_control.h"
#include "dialogs/plugin_list_control.h"
#include "dialogs/popup_control.h"
#include "dialogs/postgame_report_control.h"
#include "dialogs/prologue_control.h"
#include "dialogs/room_graphic_control.h"
#include "dialogs/slider_control.h"
#include "dialogs/snapshot_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "dialogs/tabbed_button_control.h"
#include "dialogs/tag_list_control.h"
#include "shell/input.h"
#include "shell/vesk.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

// The tag of the tests' own kind, absent from the start-up table. Its items run straight on
// default_control_handler, so a test can look at the default behaviour without a real control's
// additions.
constexpr tag DEFAULT_KIND = make_tag("tdfk");

// Fixture that pairs the registered kinds with one bare dialog. The member kinds is constructed
// before SetUp and destroyed after TearDown, so the registry is in place for the dialog's whole
// life. Tests add items through add_item and then call their handlers directly, with no event loop
// between.
class control_kinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override { dispose_dialog(dialog); }

    // Makes an item in code and returns it by looking up its id. An id already in the dialog
    // replaces the earlier item, so pointers to that one must not be used afterwards.
    control_data *add_item(tag kind, int16_t id, rectangle2d bounds, const char *text = "")
    {
        // The tests' own kind runs on the default handler, whatever kinds the game has built by now.
        if (kind == DEFAULT_KIND) register_control_handler(DEFAULT_KIND, default_control_handler);
        new_unpressed_control(dialog, kind, id, &bounds, text);
        return find_control(dialog, id);
    }

    test::registered_control_kinds kinds;
    dialog_data *dialog = nullptr;
};

// One expected registry slot; the position of the row in the table is part of the expectation.
struct kind_row {
    const char *tag;
    control_def_proc handler;
};

// Compares the registry slot by slot, so a kind that is added, removed or moved must be changed
// here at the same position, together with the counts of 38 in this test and the next.
TEST_F(control_kinds, start_up_registers_the_generic_kinds_then_the_game_kinds_in_their_order)
{
    const kind_row rows[] = {
        {"butt", button_control_def_proc},
        {"stat", static_text_control_def_proc},
        {"bitm", bitmap_control_def_proc},
        {"radi", radio_button_control_def_proc},
        {"chek", checkbox_button_control_def_proc},
        {"edit", edittext_control_def_proc},
        {"list", list_control_def_proc},
        {"popu", popup_control_def_proc},
        {"slst", string_list_control_def_proc},
        {"pass", password_control_def_proc},
        {"colr", color_picker_control_handler},
        {"prog", progress_bar_control_def_proc},
        {"slid", slider_control_def_proc},
        {"numb", double_arrow_control_def_proc},
        {"tabc", tabbed_button_control_def_proc},
        {"sacc", status_bar_control_def_proc},
        {"chat", chat_list_control_def_proc},
        {"plli", player_list_control_def_proc},
        {"pbli", buddy_list_control_def_proc},
        {"poli", order_list_control_def_proc},
        {"bann", banner_control_handler},
        {"cgrf", carnage_graph_control_handler},
        {"cstt", carnage_stats_list_control_handler},
        {"ched", carnage_header_control_handler},
        {"room", room_graphic_control_handler},
        {"game", game_graphic_control_handler},
        {"gaml", game_list_control_handler},
        {"opak", game_list_pref_control_handler},
        {"snap", snapshot_control_handler},
        {"ipop", icon_popup_control_def_proc},
        {"STAT", monster_status_control_handler},
        {"prol", prologue_control_def_proc},
        {"keyb", keybinding_control_def_proc},
        {"lstg", tag_list_control_def_proc},
        {"repo", postgame_report_control_def_proc},
        {"lstp", plugin_list_control_def_proc},
        {"lstm", entry_point_list_control_def_proc},
        {"mpll", missing_plugins_list_control_handler},
    };
    const control_handler_array *registry = get_control_handlers();
    // A fatal check, because the loop below reads 38 slots and must not run on a shorter registry.
    ASSERT_EQ(registry->array_size, 38);
    for (int i = 0; i < 38; ++i) {
        SCOPED_TRACE(rows[i].tag);
        // A tag holds its first character in the highest byte, whatever the machine's byte order:
        // the b of "butt" is the leading 0x62 in the value checked further down.
        EXPECT_EQ(registry->handlers[i].tag, big_endian_32(rows[i].tag));
        EXPECT_EQ(registry->handlers[i].handler, rows[i].handler);
    }
    EXPECT_EQ(make_tag("butt"), 0x62757474u);
    EXPECT_EQ(find_control_handler(DIALOG_ENTRY_POINT_LIST_TAG), nullptr) << "named, and registered by nobody";

    EXPECT_TRUE(register_vesk_controls()) << "a second start-up changes nothing";
    EXPECT_EQ(get_control_handlers()->array_size, 38);
}

// Registering a tag that is already held answers true but leaves the first def proc in place, so
// the return value does not tell whether the new one was taken.
TEST_F(control_kinds, a_held_tag_keeps_its_def_proc_and_a_new_one_is_added_last)
{
    EXPECT_TRUE(register_control_handler(DIALOG_BUTTON_TAG, static_text_control_def_proc));
    EXPECT_EQ(get_control_handlers()->array_size, 38);
    EXPECT_EQ(find_control_handler(DIALOG_BUTTON_TAG), button_control_def_proc);

    tag kind = make_tag("tst1");
    EXPECT_EQ(find_control_handler(kind), nullptr);
    EXPECT_TRUE(register_control_handler(kind, list_control_def_proc));
    // The new kind goes to index 38, just after the start-up kinds at 0 to 37. The check is fatal
    // because the next line reads that slot.
    ASSERT_EQ(get_control_handlers()->array_size, 39);
    EXPECT_EQ(get_control_handlers()->handlers[38].tag, kind);
    EXPECT_EQ(find_control_handler(kind), list_control_def_proc);
}

// Tags differ by letter case. A lookup that folded case would give both items the same handler.
TEST_F(control_kinds, static_text_and_unit_status_are_two_kinds_in_one_dialog)
{
    control_data *text = add_item(make_tag("stat"), 1, {0, 0, 10, 10});
    control_data *status = add_item(make_tag("STAT"), 2, {0, 0, 10, 10});
    ASSERT_TRUE(text && status);
    EXPECT_EQ(text->handler, static_text_control_def_proc);
    EXPECT_EQ(status->handler, monster_status_control_handler);
}

// One click sent to an item whose state is set by hand, so a row does not depend on the row before
// it. The field hit is the handler's answer, true when the click counts as activating the item.
struct click_case {
    const char *what;
    int16_t x, y;
    bool down;
    word state_before;
    word state_after;
    bool hit;
};

TEST_F(control_kinds, the_default_press_is_held_over_the_item_and_hits_on_a_release_inside)
{
    // Bounds: top 10, left 20, bottom 30, right 60; right and bottom are outside.
    const click_case cases[] = {
        {"button down inside", 25, 15, true, _control_unpressed, _control_pressed, false},
        {"held and moved out", 70, 15, true, _control_pressed, _control_unpressed, false},
        {"held on the right edge", 60, 15, true, _control_pressed, _control_unpressed, false},
        {"held back in", 59, 29, true, _control_unpressed, _control_pressed, false},
        {"released inside", 20, 10, false, _control_pressed, _control_unpressed, true},
        {"released on the bottom edge", 25, 30, false, _control_pressed, _control_unpressed, false},
        {"released outside", 5, 5, false, _control_unpressed, _control_unpressed, false},
    };
    // The rows probe both edges of these bounds: (20, 10) is the first pixel inside and (59, 29)
    // the last, while x = 60 and y = 30 are already outside.
    control_data *item = add_item(DIALOG_BUTTON_TAG, 4, {10, 20, 30, 60});
    ASSERT_NE(item, nullptr);
    for (const click_case &c : cases) {
        SCOPED_TRACE(c.what);
        item->state = c.state_before;
        // Cleared before the click, so that the flag read afterwards tells about this click alone.
        // The mask is cast back to word because ~ widens it to int.
        item->flags &= word(~_control_dirty_flag);
        action_data action = {};
        action.pointer = {c.x, c.y};
        // With the bit left clear, the zeroed action reads as a release.
        if (c.down) set_action_flag(&action, _left_mouse_down_bit);
        param_control_click_verb click = {&action};
        EXPECT_EQ(item->handler(_control_click_verb, dialog, 4, &click) != 0, c.hit);
        EXPECT_EQ(item->state, c.state_after);
        // The item is marked for redrawing exactly when its state changed; a release outside an
        // item that was not pressed leaves it clean.
        EXPECT_EQ((item->flags & _control_dirty_flag) != 0, c.state_before != c.state_after);
    }
}

// An item's bounds and the pointer position expected from them.
struct centre_case {
    rectangle2d bounds;
    int16_t x, y;
};

TEST_F(control_kinds, a_press_by_keyboard_is_a_release_at_the_centre_that_hits_at_once)
{
    // The centre is the near edge plus half the size, the half cut to a whole number. For left 20
    // and right 61 that is 20 + 41 / 2 = 40. For left -7 and right 0 it is -7 + 3 = -4, where
    // halving the sum of the edges would give -3. A one-pixel item gets its own pixel, so the
    // release still falls inside.
    const centre_case cases[] = {
        {{10, 20, 31, 61}, 40, 20},
        {{-5, -7, 0, 0}, -4, -3}, // the halves round toward zero
        {{0, 0, 1, 1}, 0, 0},
    };
    // The local time outlives the test, so it is saved here and put back at the end.
    int32_t saved_time = get_local_time();
    set_local_time(1234);
    for (const centre_case &c : cases) {
        control_data *item = add_item(DIALOG_BUTTON_TAG, 1, c.bounds);
        ASSERT_NE(item, nullptr);
        action_data action;
        // Filled with a pattern first, so that a field the builder forgets to set shows up as
        // rubbish and not as a lucky zero.
        memset(&action, 0x5A, sizeof(action));
        build_synthetic_click_action(item, &action);
        EXPECT_EQ(action.time, 1234);
        EXPECT_EQ(action.pointer.x, c.x);
        EXPECT_EQ(action.pointer.y, c.y);
        EXPECT_EQ(action.ascii_code, NONE);
        EXPECT_EQ(action.key_code, NONE);
        EXPECT_EQ(action.time_delta, 0);
        // No flag set means no button held, which the click verb takes as a release.
        EXPECT_EQ(action.flags[0] | action.flags[1], 0u);
        EXPECT_EQ(action.wheel_delta, 0);
        param_control_click_verb click = {&action};
        // The item is fresh and unpressed, so this also shows that a release inside hits without a
        // press before it.
        EXPECT_TRUE(item->handler(_control_click_verb, dialog, 1, &click));
    }
    set_local_time(saved_time);
}

TEST_F(control_kinds, the_default_handler_keeps_a_copy_of_the_text_and_answers_0_to_the_rest)
{
    // A writable array, not a literal, because the text is changed after the item is made to show
    // that the item does not point into it.
    char text[] = "Cancel";
    control_data *item = add_item(DEFAULT_KIND, 2, {0, 0, 10, 10}, text);
    ASSERT_NE(item, nullptr);
    text[0] = 'X';
    ASSERT_NE(item->extra_data, nullptr);
    EXPECT_STREQ(static_cast<const char *>(item->extra_data), "Cancel");

    action_data action = {};
    param_control_key_verb key = {&action};
    param_control_focus_verb focus = {true};
    param_control_draw_verb draw = {nullptr, _control_focused_draw_flag, 0};
    // The -1 stands for a part of the state that does not change; here only enabled is given.
    param_control_accept_new_state_verb accept = {false, -1};
    param_control_idle_verb idle = {0};
    param_control_wheel_verb wheel = {action};
    struct verb_case {
        int16_t verb;
        void *parameters;
    } verbs[] = {{_control_new_completion_verb, nullptr}, {_control_key_verb, &key}, {_control_focus_verb, &focus},
        {_control_draw_verb, &draw}, {_control_accept_new_state_verb, &accept},
        {_control_requires_idle_time_verb, &idle}, {_control_idle_verb, &idle}, {_control_wheel_verb, &wheel}};
    for (const verb_case &v : verbs) EXPECT_EQ(default_control_handler(v.verb, dialog, 2, v.parameters), 0) << v.verb;

    // The two values just outside the range of verbs: the count itself, one past the last verb,
    // and -1 below the first.
    for (int16_t verb : {int16_t(NUMBER_OF_CONTROL_VERBS), int16_t(-1)}) {
        // A new capture for each verb, so the message found for the second cannot be the one left
        // by the first.
        test::log_capture log;
        EXPECT_EQ(default_control_handler(verb, dialog, 2, nullptr), 0);
        EXPECT_TRUE(log.contains("halt: What is verb: " + std::to_string(verb) + "?")) << log.text();
    }
}

// A kind that notes what it was shown while its item was created.
struct creation_notes {
    std::vector<int16_t> verbs;
    word flags_during_new = 0;
    bool at_head_during_new = false;
    // Starts as a non-null dummy that is never dereferenced. The test expects null, which can then
    // come only from the new verb having run and noted it.
    void *extra_data_during_new = reinterpret_cast<void *>(1);
    int16_t bitmap_during_new = 0;
};
// Global because a def proc is a plain function with no room for a test's own pointer. A test must
// reset it before making its item.
creation_notes notes;

// Notes every verb, then leaves the work to the default handler except for two. On completion it
// sets a flag on the control, and it answers 1 when asked whether it wants idle time.
intptr_t noting_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    notes.verbs.push_back(verb);
    control_data *control = find_control(dialog, item_id);
    switch (verb) {
    case _control_new_verb:
        // These are read before the default handler runs, so they show the control as the dialog
        // made it, with the definition's flags still on it and no extra data yet.
        notes.flags_during_new = control->flags;
        notes.at_head_during_new = dialog->first_control == control;
        notes.extra_data_during_new = control->extra_data;
        notes.bitmap_during_new = static_cast<param_control_new_verb *>(parameters)->definition->bitmap_ids[1];
        return default_control_handler(verb, dialog, item_id, parameters);
    case _control_new_completion_verb:
        static_cast<param_control_new_completion_verb *>(parameters)->control->flags |=
            _control_requires_visible_click_time_flag;
        return 0;
    case _control_requires_idle_time_verb: return 1;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

TEST_F(control_kinds, the_definition_flags_are_the_items_only_during_the_new_verb)
{
    notes = {};
    ASSERT_TRUE(register_control_handler(make_tag("note"), noting_def_proc));
    file_control_data definition = {};
    definition.tag = make_tag("note");
    definition.item_id = 3;
    definition.bitmap_ids[1] = 77;
    // Three flags that the finished item must not keep, and different from the two it gains while
    // it is made, so the sources can be told apart.
    definition.flags = _control_is_disabled_flag | _control_checked_flag | _control_has_no_delay_flag;
    definition.bounds = {1, 2, 3, 4};
    // The last argument is added to the id in the definition: 3 + 10 gives item 13.
    control_data *item = new_control_from_definition(dialog, &definition, "note", 10);
    ASSERT_NE(item, nullptr);

    EXPECT_EQ(notes.verbs,
        (std::vector<int16_t>{_control_new_verb, _control_new_completion_verb, _control_requires_idle_time_verb}));
    EXPECT_EQ(notes.flags_during_new, definition.flags);
    EXPECT_TRUE(notes.at_head_during_new);
    EXPECT_EQ(notes.extra_data_during_new, nullptr);
    EXPECT_EQ(notes.bitmap_during_new, 77);
    // Compared as a whole and not by mask. The two flags left come from the completion verb and
    // from the answer about idle time, so both must be applied after the definition's flags are
    // gone.
    EXPECT_EQ(item->flags, _control_requires_visible_click_time_flag | _control_requires_idle_time_flag);
    EXPECT_EQ(item->item_id, 13);
    EXPECT_EQ(item->state, _control_unpressed);
    EXPECT_EQ(item->keyboard_equivalent, NONE);
    EXPECT_EQ(item->keyboard_flag_mask, NONE);
    EXPECT_EQ(item->bounds.right, 4);
    EXPECT_STREQ(static_cast<const char *>(item->extra_data), "note");
}

TEST_F(control_kinds, an_unregistered_kind_is_an_invisible_item_that_answers_nothing)
{
    test::log_capture log;
    // The missing handler is logged as an assert, but the item is still made and linked into the
    // dialog, so the caller gets a usable pointer.
    control_data *item = add_item(make_tag("zzzz"), 6, {0, 0, 10, 10}, "text");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(log.contains("assert: control->handler")) << log.text();
    EXPECT_EQ(item->tag, make_tag("zzzz"));
    EXPECT_EQ(item->extra_data, nullptr);
    EXPECT_TRUE(item->flags & _control_invisible_flag);
    action_data release = {};
    release.pointer = {5, 5};
    param_control_click_verb click = {&release};
    // The handler is called without a null check, so an item of an unknown kind must still carry
    // one. A release inside its bounds is not a hit.
    EXPECT_EQ(item->handler(_control_click_verb, dialog, 6, &click), 0);
    EXPECT_EQ(get_dialog_item_count(dialog), 1);
}

TEST_F(control_kinds, extra_data_and_refcon_of_an_item_and_of_none)
{
    EXPECT_EQ(get_dialog_item_refcon(dialog, 9), NONE);
    EXPECT_EQ(get_dialog_item_extra_data(dialog, 9), nullptr);
    // Setting the refcon of an item that does not exist is ignored. It neither makes the item nor
    // keeps the value for a later one.
    set_dialog_item_refcon(dialog, 9, 5);
    EXPECT_EQ(get_dialog_item_refcon(dialog, 9), NONE);

    add_item(DEFAULT_KIND, 9, {0, 0, 1, 1}, "nine");
    // A real item starts at 0, which differs from the NONE given for a missing item.
    EXPECT_EQ(get_dialog_item_refcon(dialog, 9), 0);
    set_dialog_item_refcon(dialog, 9, -77);
    EXPECT_EQ(get_dialog_item_refcon(dialog, 9), -77);
    EXPECT_STREQ(static_cast<const char *>(get_dialog_item_extra_data(dialog, 9)), "nine");

    // Made again in code, the item is a new one: the old one is disposed, its refcon gone.
    control_data *again = add_item(DEFAULT_KIND, 9, {0, 0, 1, 1}, "again");
    EXPECT_EQ(get_dialog_item_count(dialog), 1);
    EXPECT_EQ(get_dialog_item_refcon(dialog, 9), 0);
    EXPECT_STREQ(static_cast<const char *>(get_dialog_item_extra_data(dialog, 9)), "again");
    // Items made by a call, not from a definition, carry this mark.
    EXPECT_TRUE(again->flags & _control_has_hardcoded_modifications_flag);
}

TEST_F(control_kinds, checkboxes_and_enumeration_selectors_keep_their_state_in_their_own_records)
{
    add_item(DIALOG_CHECKBOX_BUTTON_TAG, 1, {0, 0, 10, 10});
    add_item(DIALOG_DOUBLE_ARROW_TAG, 2, {0, 0, 10, 10});
    add_item(DEFAULT_KIND, 3, {0, 0, 10, 10}, "ab");
    // No dialog elements are loaded here: the two states the checkbox art would give.
    static_cast<button_control_data *>(get_dialog_item_extra_data(dialog, 1))->number_of_states = 2;
    EXPECT_FALSE(get_checkbox_state(dialog, 1));
    // With two states, 0 and 1, the stored state must stay below the count, so a 7 reads back as
    // 1.
    set_checkbox_state(dialog, 1, 7);
    EXPECT_EQ(get_checkbox_state(dialog, 1), 1);

    const enum_selector_data table[] = {{"", 2}, {"low", 10}, {"high", 20}};
    EXPECT_TRUE(set_enum_selector_value(dialog, 2, table, 20));
    EXPECT_EQ(get_enum_selector_value(dialog, 2, table), 20);
    // The value 15 appears in no row of the table. The call answers false and the earlier choice
    // of 20 stands; no nearest value is taken.
    EXPECT_FALSE(set_enum_selector_value(dialog, 2, table, 15));
    EXPECT_EQ(get_enum_selector_value(dialog, 2, table), 20);

    test::log_capture log;
    // Each call meets an item of the wrong kind. Item 3 holds a plain text as its extra data, so
    // writing a button state there would spoil it, and the last check reads the text back to show
    // it did not happen.
    set_checkbox_state(dialog, 3, true);
    EXPECT_FALSE(get_checkbox_state(dialog, 2));
    EXPECT_FALSE(set_enum_selector_value(dialog, 1, table, 10));
    EXPECT_TRUE(log.contains("assert: extra_data")) << log.text();
    EXPECT_STREQ(static_cast<const char *>(get_dialog_item_extra_data(dialog, 3)), "ab");
}

} // namespace
} // namespace vesk
