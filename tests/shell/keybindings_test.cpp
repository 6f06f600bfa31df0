// keybindings_test.cpp: the controls dialog over its written layout (rows and columns of captions and key fields,
// duplicate keys, saving, Cancel, reverting, the set options) and the key binding overlay drawn over a flat colour.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/keybindings.h"
#include "shell/sdl_input.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// The built-in layouts' configurable keyboard slots: 8 to 34, 36 and 48 to 51 (the digits and 35 and 47 are fixed).
std::vector<int16_t> built_in_configurable_slots()
{
    std::vector<int16_t> slots;
    for (int16_t slot = 8; slot <= 51; ++slot)
        if (slot != 35 && slot != 47 && (slot < 37 || slot > 46)) slots.push_back(slot);
    return slots;
}

// The set in use with 44 configurable slots: the fixed keyboard slots 35 to 47 made configurable too.
void make_44_configurable_slots()
{
    for (int16_t slot = 35; slot <= 47; ++slot)
        if (slot != 36) get_input_definition()->controls[slot].action_bit_flags |= _configurable_flag;
}

int16_t key_field(int16_t i)
{
    return int16_t(iKEY + 2 * i);
}
int16_t caption(int16_t i)
{
    return int16_t(iACTION + 2 * i);
}

// The fixture font's width: 6 a glyph, 2 for 'i'.
int16_t fixture_width(const std::string &text)
{
    int16_t width = 0;
    for (char c : text) width = int16_t(width + (c == 'i' ? 2 : test::ADVANCE));
    return width;
}

std::string key_name(int16_t code)
{
    return key_name_strings()[size_t(code)];
}
std::string action_name(int16_t bit)
{
    return action_name_strings()[size_t(bit)];
}

// The stored "input" record, as its bytes stand in the preference file.
std::vector<byte> stored_input_record()
{
    int32_t index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag(INPUT_PREFERENCES_NAME));
    if (index == NONE) return {};
    std::vector<byte> bytes(size_t(tag_file_get_header_data_size(index)));
    if (!tag_file_read(index, 0, int32_t(bytes.size()), bytes.data())) return {};
    return bytes;
}
int32_t big_endian(const std::vector<byte> &bytes, size_t offset, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes.at(offset + size_t(i));
    return width == 2 ? int32_t(int16_t(value)) : int32_t(value);
}
// Where a slot's key code lies in the stored image: the sets from 8, 528 bytes each, the slots from 96 in a set.
size_t stored_code_offset(int set, int slot)
{
    return 8 + size_t(set) * 528 + 96 + size_t(slot) * 8 + 2;
}

class controls_dialog : public test::field_font_fixture {
protected:
    void add_tags(std::vector<std::vector<content_tag>> &files) override
    {
        std::vector<content_tag> tags = preferences_dialog_tags();
        tags.push_back(make_key_names_tag());
        tags.push_back(dialog_elements_collection_tag());
        if (!preference_message.empty()) {
            for (content_tag &t : tags)
                if (t.subgroup_tag == INTERNAL_PREFERENCES_STRINGS)
                    t = make_string_list_tag(INTERNAL_PREFERENCES_STRINGS, "preference strings", {preference_message});
        }
        for (content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
    }
    void SetUp() override
    {
        saved_game = game_;
        field_font_fixture::SetUp();
        // The checkboxes take their states from the dialog art.
        initialize_shapes_for_new_map(false);
        initialize_input_definition();
        saved_current = *get_input_definition();
    }
    void TearDown() override
    {
        if (run.dialog) close_controls_dialog(&run);
        while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
        set_keybindings_allocator_for_tests(nullptr);
        set_keybindings_modal_step_for_tests(nullptr);
        *get_input_definition() = saved_current;
        reset_error_state();
        game_ = saved_game;
        dispose_shapes_from_old_map();
        field_font_fixture::TearDown();
    }

    void open()
    {
        ASSERT_TRUE(open_controls_dialog(&run));
        ASSERT_NE(run.dialog, nullptr);
    }
    // Slot i's field shows a key, as a press on it would.
    void bind(int16_t i, int16_t code) { set_keybinding_control_key(run.dialog, key_field(i), code); }
    std::string status()
    {
        char text[512];
        get_bitmap_dialog_static_item_text(run.dialog, iSTATUS_TEXT, text, int16_t(sizeof(text)));
        return text;
    }
    std::string caption_text(int16_t i)
    {
        char text[256];
        get_bitmap_dialog_static_item_text(run.dialog, caption(i), text, int16_t(sizeof(text)));
        return text;
    }
    int16_t hit(int16_t item) { return controls_dialog_item_hit(&run, item); }
    void choose_set(int16_t set)
    {
        set_enum_selector_value(run.dialog, iCONTROL_SET_SELECTOR, run.set_selector, set);
        hit(iCONTROL_SET_SELECTOR);
    }
    int32_t shown_selector_set()
    {
        return get_enum_selector_value(run.dialog, iCONTROL_SET_SELECTOR, run.set_selector);
    }

    test::registered_control_kinds kinds;
    controls_dialog_run run = {};
    input_definition saved_current = {};
    game_data saved_game = {};
    std::string preference_message;
};

TEST_F(controls_dialog, rows_and_columns_lie_at_the_layout_items_corners_with_captions_as_wide_as_the_widest_name)
{
    const std::vector<int16_t> slots = built_in_configurable_slots();
    struct row {
        const char *what;
        bool forty_four;
        int16_t count, rows;
    };
    const row rows[] = {{"the built-in layout", false, 32, 16}, {"44 slots", true, 44, 22}};
    const content_dialog layout = controls_dialog_definition();
    rectangle2d column1 = {}, column2 = {};
    for (const content_dialog_item &item : layout.items) {
        if (item.item_id == iKEY_COLUMN1_TOP_LEFT) column1 = item.bounds;
        if (item.item_id == iKEY_COLUMN2_TOP_LEFT) column2 = item.bounds;
    }
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        *get_input_definition() = saved_current;
        if (r.forty_four) make_44_configurable_slots();
        open();
        ASSERT_EQ(run.slot_count, r.count);
        int16_t widest = 0;
        for (int16_t i = 0; i < run.slot_count; ++i) {
            widest = std::max(widest,
                fixture_width(action_name(get_input_definition()->controls[run.slots[i]].action_bit)));
        }
        const int16_t caption_width = int16_t(widest + 5);
        EXPECT_FALSE(bitmap_get_item_visible(run.dialog, iKEY_COLUMN1_TOP_LEFT));
        EXPECT_FALSE(bitmap_get_item_visible(run.dialog, iKEY_COLUMN2_TOP_LEFT));
        EXPECT_FALSE(bitmap_get_item_visible(run.dialog, iSYSTEM_KEY_LAYOUT));
        // First, last of column 1, first and last of column 2.
        for (int16_t i : {int16_t(0), int16_t(r.rows - 1), r.rows, int16_t(r.count - 1)}) {
            SCOPED_TRACE(i);
            const int16_t column = int16_t(i / r.rows), line = int16_t(i % r.rows);
            const int16_t left = int16_t(column1.left + column * (column2.left - column1.left));
            const int16_t top = int16_t(column1.top + line * 18);
            rectangle2d bounds;
            get_dialog_item_bounds(run.dialog, caption(i), &bounds);
            EXPECT_EQ(bounds.top, top + 2);
            EXPECT_EQ(bounds.left, left);
            EXPECT_EQ(bounds.bottom, top + 19);
            EXPECT_EQ(bounds.right, left + caption_width);
            get_dialog_item_bounds(run.dialog, key_field(i), &bounds);
            EXPECT_EQ(bounds.top, top);
            EXPECT_EQ(bounds.left, left + caption_width + 3);
            EXPECT_EQ(bounds.bottom, top + 17);
            EXPECT_EQ(bounds.right, left + caption_width + 3 + 115);
        }
        // Each row shows its slot: the name and the key of the set in use.
        for (int16_t i = 0; i < run.slot_count; ++i) {
            const control_definition &control = get_input_definition()->controls[run.slots[i]];
            EXPECT_EQ(caption_text(i), action_name(control.action_bit));
            char key[64];
            get_bitmap_dialog_edit_item_text(run.dialog, key_field(i), key, int16_t(sizeof(key)));
            EXPECT_EQ(std::string(key), key_name(control.code));
        }
        EXPECT_EQ(get_dialog_focus(run.dialog), key_field(0));
        close_controls_dialog(&run);
    }
}

TEST_F(controls_dialog, a_key_on_two_slots_names_it_and_both_actions_disables_ok_and_holds_the_set)
{
    open();
    const std::vector<int16_t> slots = built_in_configurable_slots();
    auto index_of = [&](int16_t slot) { return int16_t(std::find(slots.begin(), slots.end(), slot) - slots.begin()); };
    const int16_t scatter = index_of(25), guard = index_of(32);
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(bitmap_get_item_enabled(run.dialog, iKEYBINDINGS_OK));

    // Space on Scatter too: the message names space, Stop (the first) and Scatter.
    bind(scatter, _key_space);
    EXPECT_EQ(hit(NONE), NONE);
    const std::string two = "\"" + key_name(_key_space) + "\" is bound to both " + action_name(_selection_stop_bit)
        + " and " + action_name(_selection_scatter_bit) + ": give one of them another key.";
    EXPECT_EQ(status(), two);
    EXPECT_FALSE(bitmap_get_item_enabled(run.dialog, iKEYBINDINGS_OK));
    // No other set while it stands: the selector goes back.
    choose_set(_set_3);
    EXPECT_EQ(shown_selector_set(), _set_0);
    EXPECT_EQ(run.shown_set, _set_0);

    // A third slot on space: the first slot and the last other one.
    bind(guard, _key_space);
    hit(NONE);
    EXPECT_NE(status().find(action_name(_selection_stop_bit)), std::string::npos);
    EXPECT_NE(status().find(action_name(_selection_guard_bit)), std::string::npos);
    EXPECT_EQ(status().find(action_name(_selection_scatter_bit)), std::string::npos);

    // OK with the duplicate standing keeps the dialog open and saves nothing.
    const std::vector<byte> before = stored_input_record();
    EXPECT_EQ(hit(iKEYBINDINGS_OK), NONE);
    EXPECT_NE(run.dialog, nullptr);
    EXPECT_EQ(stored_input_record(), before);

    bind(scatter, _key_b);
    bind(guard, _key_g);
    hit(NONE);
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(bitmap_get_item_enabled(run.dialog, iKEYBINDINGS_OK));
    choose_set(_set_3);
    EXPECT_EQ(run.shown_set, _set_3);
}

TEST_F(controls_dialog, ok_saves_every_set_the_mouse_settings_and_the_shown_set_and_cancel_saves_nothing)
{
    open();
    // Edits in two sets, then OK on User 2.
    bind(0, _key_k); // slot 8 of Right Handed
    choose_set(_set_3);
    bind(1, _key_j); // slot 9 of User 2
    set_checkbox_state(run.dialog, iMOUSE_MOVEMENT_ENABLED, false);
    set_enum_selector_value(run.dialog, iWHEEL_ACTION_SELECTOR, mouse_wheel_action_selector_data, _mouse_wheel_zoom);
    set_enum_selector_value(run.dialog, iRIGHT_CLICK_ACTION_SELECTOR, right_click_action_selector_data,
        _right_click_deselect_units);
    EXPECT_EQ(hit(iKEYBINDINGS_OK), 1);
    EXPECT_EQ(run.dialog, nullptr);

    const std::vector<byte> image = stored_input_record();
    ASSERT_EQ(image.size(), 2748u);
    EXPECT_EQ(big_endian(image, 0, 2), _set_3);                        // the shown set is selected
    EXPECT_EQ(big_endian(image, stored_code_offset(0, 8), 2), _key_k); // the first set's edit kept
    EXPECT_EQ(big_endian(image, stored_code_offset(3, 9), 2), _key_j); // the shown set's
    EXPECT_EQ(big_endian(image, stored_code_offset(3, 8), 2), _key_w); // untouched slots as they were
    const size_t user_2_mouse = 2648 + 3 * 20, user_2_flags = 8 + 3 * 528 + 64;
    EXPECT_EQ(big_endian(image, user_2_mouse, 4) & int32_t(_mouse_control_enabled_flag), 0);
    EXPECT_NE(big_endian(image, user_2_mouse, 4) & int32_t(_mouse_control_wheel_zooms_flag), 0);
    EXPECT_NE(big_endian(image, user_2_flags, 4) & int32_t(_input_definition_right_button_deselects_flag), 0);
    // The shown set is the one in use.
    EXPECT_EQ(get_current_input_definition_set_index(), _set_3);
    EXPECT_EQ(get_input_definition()->controls[9].code, _key_j);

    // Cancel after edits: the stored record stays byte for byte.
    open();
    bind(2, _key_m);
    set_checkbox_state(run.dialog, iCONTROL_BAR_INVENTORY, true);
    choose_set(_set_4);
    bind(3, _key_l);
    EXPECT_EQ(hit(iKEYBINDINGS_CANCEL), 0);
    EXPECT_EQ(stored_input_record(), image);
}

TEST_F(controls_dialog, revert_gives_each_set_its_built_in_layout)
{
    struct row {
        int16_t set;
        const input_definition *layout;
    };
    const row rows[] = {
        {_set_3, &default_right_handed_input_definition},
        {_set_1, &default_left_handed_input_definition},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(set_names[r.set]);
        open();
        choose_set(r.set);
        for (int16_t i = 0; i < run.slot_count; ++i) bind(i, int16_t(_key_f1 + i % 12));
        hit(NONE);
        hit(iREVERT_SET);
        EXPECT_EQ(run.shown_set, r.set);
        for (int16_t i = 0; i < run.slot_count; ++i) {
            char key[64];
            get_bitmap_dialog_edit_item_text(run.dialog, key_field(i), key, int16_t(sizeof(key)));
            EXPECT_EQ(std::string(key), key_name(r.layout->controls[run.slots[i]].code)) << i;
        }
        EXPECT_EQ(status(), "");
        close_controls_dialog(&run);
    }
}

TEST_F(controls_dialog, set_options_act_at_once_and_an_unknown_key_text_keeps_the_key)
{
    open();
    const int16_t rotate = 11; // slot 19
    ASSERT_EQ(run.slots[rotate], 19);
    EXPECT_EQ(caption_text(rotate), action_name(_selection_rotate_preset_bit));
    set_checkbox_state(run.dialog, iALTERNATE_PRESET_RECALL, true);
    hit(iALTERNATE_PRESET_RECALL);
    EXPECT_EQ(caption_text(rotate), action_name_strings()[54]);
    set_checkbox_state(run.dialog, iALTERNATE_PRESET_RECALL, false);
    hit(iALTERNATE_PRESET_RECALL);
    EXPECT_EQ(caption_text(rotate), action_name(_selection_rotate_preset_bit));

    for (bool enabled : {false, true}) {
        set_checkbox_state(run.dialog, iMOUSE_MOVEMENT_ENABLED, enabled);
        hit(iMOUSE_MOVEMENT_ENABLED);
        for (int16_t item = iTOP_CORNERS_TURN_CAMERA; item <= iREVERSE_AXIS; ++item)
            EXPECT_EQ(bitmap_get_item_enabled(run.dialog, item), enabled) << item;
    }

    set_bitmap_dialog_edit_item_text(run.dialog, key_field(0), "no such key");
    hit(NONE);
    EXPECT_EQ(run.sets[_set_0].controls[8].code, _key_w);
    set_bitmap_dialog_edit_item_text(run.dialog, key_field(0), key_name(_key_p).c_str());
    hit(NONE);
    EXPECT_EQ(run.sets[_set_0].controls[8].code, _key_p);
}

// Fails the allocation of that number, counted from 1.
int allocation_to_fail = 0, allocations = 0;
void *failing_allocator(size_t size)
{
    return ++allocations == allocation_to_fail ? nullptr : calloc(1, size);
}

TEST_F(controls_dialog, no_memory_for_the_copies_ends_the_program_as_out_of_memory)
{
    struct row {
        int failing;
        const char *text;
    };
    const row rows[] = {
        {1, "not enough memory to allocate 2640 bytes for input definitions!"},
        {2, "not enough memory to allocate 100 bytes for mouse controls!"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        test::log_capture log;
        test::child_result child = test::run_in_child([&] {
            allocation_to_fail = r.failing;
            allocations = 0;
            set_keybindings_allocator_for_tests(failing_allocator);
            // Reported as a failure to the caller only if the error lets the program go on.
            if (!modal_control_prefs_dialog()) _exit(0);
        });
        EXPECT_TRUE(child.exited) << child.output;
        EXPECT_EQ(child.exit_status, _error_out_of_memory) << child.output;
        EXPECT_TRUE(log.contains(r.text)) << log.text();
    }
}

// The modal run: scripted hits, each after the dialog is up.
std::vector<int16_t> scripted_hits;
int scripted_steps = 0;
int16_t scripted_step(dialog_data *dialog)
{
    EXPECT_NE(dialog, nullptr);
    // Bounded: a run the script cannot end fails its test rather than hanging.
    if (size_t(scripted_steps) >= scripted_hits.size() || scripted_steps > 50) return iKEYBINDINGS_CANCEL;
    const int16_t item = scripted_hits[size_t(scripted_steps++)];
    if (item == NONE) set_keybinding_control_key(dialog, iKEY, _key_o);
    return item;
}

TEST_F(controls_dialog, the_modal_run_and_the_controls_panel_answer_what_the_user_did)
{
    set_keybindings_modal_step_for_tests(scripted_step);
    // Cancel first: whatever was stored stays as it was.
    const std::vector<byte> before = stored_input_record();
    scripted_hits = {NONE, iKEYBINDINGS_CANCEL};
    scripted_steps = 0;
    EXPECT_FALSE(modal_control_prefs_dialog());
    EXPECT_EQ(scripted_steps, 2);
    EXPECT_EQ(get_first_dialog(), nullptr);
    EXPECT_EQ(stored_input_record(), before);

    scripted_hits = {NONE, iKEYBINDINGS_OK};
    scripted_steps = 0;
    EXPECT_TRUE(modal_control_prefs_dialog());
    EXPECT_EQ(get_first_dialog(), nullptr);
    const std::vector<byte> image = stored_input_record();
    ASSERT_EQ(image.size(), 2748u);
    EXPECT_EQ(big_endian(image, stored_code_offset(0, 8), 2), _key_o);

    // The panel's item 4 runs the same dialog.
    scripted_hits = {iKEYBINDINGS_CANCEL};
    scripted_steps = 0;
    EXPECT_TRUE(controls_preferences_panel_handler(nullptr, 2, iCONFIGURE_CONTROLS));
    EXPECT_EQ(scripted_steps, 1);
}

TEST_F(controls_dialog, a_message_that_is_not_three_texts_shows_as_it_is)
{
    for (const char *message : {"%n%s", "%s %d", "%s %s %s %s", "plain words"}) {
        SCOPED_TRACE(message);
        preference_message = message;
        TearDown();
        SetUp();
        open();
        bind(1, default_right_handed_input_definition.controls[8].code);
        hit(NONE);
        EXPECT_EQ(status(), message);
        EXPECT_FALSE(bitmap_get_item_enabled(run.dialog, iKEYBINDINGS_OK));
        close_controls_dialog(&run);
    }
}

void press(int symbol, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = SDLKey(symbol);
    queue_input_event_if_necessary(&event);
}

class keybinding_overlay : public controls_dialog {
protected:
    void TearDown() override
    {
        press(SDLK_HELP, false);
        press(SDLK_F1, false);
        flush_actions();
        controls_dialog::TearDown();
    }
};

constexpr uint32_t FLAT = 0x00C86432;
// A 32-bit frame of one colour, its hole inset so that 22 rows fit and the fills can be seen to clip at its edges.
struct flat_frame {
    std::unique_ptr<test::test_bitmap> bitmap = test::make_plain_bitmap(700, 600, _32bit_encoding, 0, 4,
        std::vector<uint32_t>(700 * 600, FLAT));
    uint32_t at(int x, int y) const
    {
        uint32_t value;
        memcpy(&value, bitmap->pixels.data() + (size_t(y) * 700 + size_t(x)) * 4, 4);
        return value;
    }
};

bool is_half_of_flat(uint32_t pixel)
{
    for (int shift : {0, 8, 16}) {
        // The transparency table's steps: within a 32nd of full scale of the exact half.
        int channel = int((pixel >> shift) & 0xFF), half = int((FLAT >> shift) & 0xFF) / 2;
        if (channel < half - 8 || channel > half + 8) return false;
    }
    return true;
}

TEST_F(keybinding_overlay, help_or_f1_in_network_and_demo_games_draws_two_columns_of_half_black_rows)
{
    make_44_configurable_slots();
    struct row {
        const char *what;
        int16_t game_type;
        int key; // SDL symbol held, 0 none
        bool drawn;
    };
    const row rows[] = {
        {"nothing held", _game_type_local, 0, false},
        {"F1 in a local game", _game_type_local, SDLK_F1, false},
        {"Help in a local game", _game_type_local, SDLK_HELP, true},
        {"F1 in a demo game", _game_type_demo, SDLK_F1, true},
        {"F1 in a network game", _game_type_networked, SDLK_F1, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.type = r.game_type;
        if (r.key) press(r.key, true);
        flat_frame frame;
        view_data view = {};
        view.screen = &frame.bitmap->bitmap;
        view.hole = {10, 20, 570, 680};
        rasterize_keybindings(&view);
        if (r.key) press(r.key, false);
        flush_actions();
        // Rows 0 and 21 of both columns, a probe left of the text; row 21 of 22 lies at 10 + 3 + 21 x 25.
        const int first_left = 20 + 3, second_left = 20 + 323, probe = 5;
        for (int line : {0, 21}) {
            const int y = 10 + 3 + line * 25 + 12;
            for (int left : {first_left, second_left}) {
                SCOPED_TRACE(line);
                EXPECT_EQ(is_half_of_flat(frame.at(left + probe, y)), r.drawn) << std::hex << frame.at(left + probe, y);
                // The row's edge: 310 wide.
                EXPECT_EQ(is_half_of_flat(frame.at(left + 309, y)), r.drawn);
                if (left == second_left) {
                    EXPECT_EQ(frame.at(left + 310, y) & 0xFFFFFF, FLAT);
                }
            }
        }
        // Between the columns, above the rows, and a 23rd row that 44 slots do not give, the frame stays.
        EXPECT_EQ(frame.at(first_left + 312, 30) & 0xFFFFFF, FLAT);
        EXPECT_EQ(frame.at(first_left + 5, 11), FLAT);
        EXPECT_EQ(frame.at(first_left + 5, 10 + 3 + 22 * 25 + 5), FLAT);
        // Nothing outside the hole, even where a row would reach: the second column ends at 20 + 323 + 310 = 653.
        EXPECT_EQ(frame.at(690, 30), FLAT);
    }
}

TEST_F(keybinding_overlay, rows_clip_at_the_hole)
{
    game_.type = _game_type_local;
    press(SDLK_HELP, true);
    flat_frame frame;
    view_data view = {};
    view.screen = &frame.bitmap->bitmap;
    view.hole = {10, 20, 200, 400}; // rows past 200 and the second column past 400 are cut
    rasterize_keybindings(&view);
    EXPECT_TRUE(is_half_of_flat(frame.at(30, 190)));
    EXPECT_EQ(frame.at(30, 205), FLAT);
    EXPECT_TRUE(is_half_of_flat(frame.at(390, 20)));
    EXPECT_EQ(frame.at(405, 20), FLAT);
}

} // namespace
} // namespace vesk
