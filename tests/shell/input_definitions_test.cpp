// input_definitions_test.cpp: the "input" record's stored image, its repair, the mouse settings folded and rebuilt,
// the defaults, the set in use and the names of actions and keys.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/sdl_input.h"
#include "support/definition_fixtures.h"

namespace vesk {
namespace {

// Gives each test an open tag system and freshly initialized input definitions. The tests change
// settings through the input functions and can then compare the raw stored bytes with what they
// expect.
class input_definitions_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tag system must be open before the input record is initialized. A fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(tags.opened());
        initialize_input_definition();
    }

    // Returns the record's bytes as they are stored, with no conversion to memory order. A record
    // that can't be opened or read gives an empty vector, which the caller's size check catches.
    std::vector<byte> stored_record()
    {
        int32_t index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag(INPUT_PREFERENCES_NAME));
        if (index == NONE) return {};
        std::vector<byte> bytes(size_t(tag_file_get_header_data_size(index)));
        if (!tag_file_read(index, 0, int32_t(bytes.size()), bytes.data())) return {};
        return bytes;
    }

    // As a member it is constructed before SetUp runs and destroyed after the test has finished.
    test::open_tag_system tags;
};

// Appends the low width bytes of the value, the most significant first: 0x0102 with a width of 2
// adds 01 and then 02. Negative fields are passed as uint16_t, so -1 becomes FF FF.
void put_big_endian(std::vector<byte> &image, uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) image.push_back(byte(value >> (8 * i)));
}

// The stored image written field by field, apart from the byte-swap table.
std::vector<byte> hand_made_image(int16_t selected, int16_t layout, const input_definition *sets,
    const mouse_control_data *mouse_sets)
{
    // The layout is an 8-byte header, then the five sets, then their five mouse blocks. A set
    // takes 96 bytes plus 8 for each of its 54 controls, 528 in all, and a mouse block takes 20,
    // so the image is 8 + 2640 + 100 = 2748 bytes.
    std::vector<byte> image;
    put_big_endian(image, uint16_t(selected), 2);
    put_big_endian(image, 0, 2);
    put_big_endian(image, uint16_t(layout), 2);
    put_big_endian(image, 0, 2);
    for (int i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        const input_definition &set = sets[i];
        // The name is copied at its full 64 bytes, including whatever follows the terminator, and
        // characters need no swapping.
        image.insert(image.end(), set.name, set.name + sizeof(set.name));
        put_big_endian(image, set.flags, 4);
        // These bytes must be zero in the stored record, as must the ten at the end of each mouse
        // block.
        image.insert(image.end(), 24, 0);
        image.push_back(set.unused2);
        image.push_back(set.caps_lock_action);
        put_big_endian(image, uint16_t(set.set_index), 2);
        for (const control_definition &control : set.controls) {
            put_big_endian(image, uint16_t(control.device), 2);
            put_big_endian(image, uint16_t(control.code), 2);
            put_big_endian(image, uint16_t(control.action_bit), 2);
            put_big_endian(image, uint16_t(control.action_bit_flags), 2);
        }
    }
    // The mouse blocks follow all of the sets and are not interleaved with them, which is why this
    // is a second loop.
    for (int i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        const mouse_control_data &mouse = mouse_sets[i];
        put_big_endian(image, mouse.flags, 4);
        // The bit-field word goes out as it is in memory.
        const byte *word = reinterpret_cast<const byte *>(&mouse.bit_fields);
        image.insert(image.end(), word, word + 4);
        put_big_endian(image, uint16_t(mouse.encoded_horizontal_action), 2);
        image.insert(image.end(), 10, 0);
    }
    return image;
}

TEST_F(input_definitions_test, the_record_written_is_the_big_endian_image)
{
    input_definition sets[NUMBER_OF_INPUT_SETS];
    mouse_control_data mouse_sets[NUMBER_OF_INPUT_SETS];
    int16_t layout = NONE;
    load_input_definitions(sets, mouse_sets, &layout);
    EXPECT_EQ(layout, _keyboard_layout_system_default);
    // One key in set 3 and the mouse choices of set 2 are changed, so the check covers both parts
    // of the record and sets other than the first.
    sets[3].controls[20].code = _key_x;
    set_mouse_bit_fields(&mouse_sets[2], _horizontal_movement_rotate, _mouse_wheel_zoom, _right_click_acttack_ground);
    save_input_definitions(sets, mouse_sets, 2, _keyboard_layout_qwerty);

    // What saving stores: the folded mouse settings with their bit fields as they were.
    input_definition expected_sets[NUMBER_OF_INPUT_SETS];
    // The fold is applied to copies, because it rewrites the flags of both the set and its mouse
    // block, and the image has to be built from the folded values.
    mouse_control_data expected_mouse[NUMBER_OF_INPUT_SETS];
    memcpy(expected_sets, sets, sizeof(sets));
    memcpy(expected_mouse, mouse_sets, sizeof(mouse_sets));
    for (int i = 0; i < NUMBER_OF_INPUT_SETS; ++i) fold_mouse_bit_fields(&expected_sets[i].flags, &expected_mouse[i]);
    // Zooming and attacking each have a flag of their own, while rotation is kept only in the
    // encoded field as 4.
    EXPECT_EQ(expected_mouse[2].flags,
        uint32_t(
            _mouse_control_enabled_flag | _mouse_control_wheel_zooms_flag | _mouse_control_right_click_attack_flag));
    EXPECT_EQ(expected_mouse[2].encoded_horizontal_action, 4);

    std::vector<byte> stored = stored_record();
    // Stops here on a wrong size, which also covers the empty vector from a failed read, before
    // the bytes are compared.
    ASSERT_EQ(stored.size(), 2748u);
    EXPECT_EQ(stored, hand_made_image(2, _keyboard_layout_qwerty, expected_sets, expected_mouse));

    // Loading by number makes that set the current one, whichever set was saved as selected; here
    // the selected set is 2 and set 3 is loaded first.
    load_input_definition(3);
    EXPECT_EQ(get_input_definition()->controls[20].code, _key_x);
    EXPECT_EQ(get_current_input_definition_set_index(), 3);
    EXPECT_EQ(get_current_keyboard_layout(), _keyboard_layout_qwerty);
    load_input_definition(2);
    // These choices come back after a round trip through the stored flags and the encoded value.
    EXPECT_EQ(get_wheel_action(get_mouse_controls()), _mouse_wheel_zoom);
    EXPECT_EQ(get_horizontal_action(get_mouse_controls()), _horizontal_movement_rotate);
    EXPECT_EQ(get_right_click_action(get_mouse_controls()), _right_click_acttack_ground);
}

TEST_F(input_definitions_test, verifying_keeps_the_users_keys_and_nothing_else)
{
    input_definitions_data data;
    // Starts from sound defaults, so that every difference found later comes from the damage done
    // below.
    default_input_preferences(&data);
    input_definition *set = &data.sets[2];
    set->controls[20] = {_input_device_keyboard, _key_x, _zoom_out_bit, 0};              // rebound, with damage
    set->controls[8] = {_input_device_none, 77, 0, 0};                                   // unbound
    set->controls[0] = {_input_device_joystick, 3, _pause_game_bit, _configurable_flag}; // device damaged
    set->set_index = 4;
    memset(data.sets[4].name, 'a', sizeof(data.sets[4].name)); // no terminator within its 64 characters
    data.last_selected_set = 7;
    data.keyboard_layout = 2;
    EXPECT_TRUE(verify_input_preferences(&data));

    const input_definition &built_in = default_right_handed_input_definition;
    // For the rebound control the user's key survives, but the action and its flags come from the
    // built-in set: the damaged zoom-out action turns back into the stop action of slot 20.
    EXPECT_EQ(set->controls[20].code, _key_x);
    EXPECT_EQ(set->controls[20].device, _input_device_keyboard);
    EXPECT_EQ(set->controls[20].action_bit, _selection_stop_bit);
    EXPECT_EQ(set->controls[20].action_bit_flags, built_in.controls[20].action_bit_flags);
    EXPECT_EQ(set->controls[20].action_bit_flags, _configurable_flag | _synchronous_only_flag);
    // A control with no device loses its stored code of 77 as well and gets the built-in W key
    // back.
    EXPECT_EQ(set->controls[8].code, _key_w);
    EXPECT_EQ(set->controls[8].device, _input_device_keyboard);
    // A device that does not belong to this control is replaced by the built-in one, here the
    // mouse, and the action is restored with it.
    EXPECT_EQ(set->controls[0].device, _input_device_mouse);
    EXPECT_EQ(set->controls[0].action_bit, _left_mouse_down_bit);
    // The set number has to match the set's position in the array, so the stored 4 becomes 2.
    EXPECT_EQ(set->set_index, 2);
    // The terminator goes into the last of the 64 characters, leaving 63 of the name.
    EXPECT_EQ(strlen(data.sets[4].name), 63u);
    // An out-of-range selection or layout falls back to 0 and is not clamped to the nearest valid
    // value.
    EXPECT_EQ(data.last_selected_set, 0);
    EXPECT_EQ(data.keyboard_layout, 0);

    struct row {
        int16_t stored, verified;
    };
    // With five sets, 4 is the last valid selection; 5 and -2 lie on either side of the range and
    // both become 0.
    for (row r : {row{4, 4}, row{5, 0}, row{-2, 0}}) {
        data.last_selected_set = r.stored;
        verify_input_preferences(&data);
        EXPECT_EQ(data.last_selected_set, r.verified) << r.stored;
    }
}

TEST_F(input_definitions_test, a_binding_code_outside_its_device_never_fires)
{
    // The list includes both ends of int16_t and the value just below zero. Each code is tried as
    // a key and as a mouse button, because the two devices are looked up separately.
    for (int16_t code : {int16_t(-1), int16_t(100), int16_t(300), int16_t(32767), int16_t(-32768)}) {
        control_definition key = {_input_device_keyboard, code, _move_forward_bit, 0};
        control_definition button = {_input_device_mouse, code, _left_mouse_down_bit, 0};
        EXPECT_FALSE(test_control_definition(&key)) << code;
        EXPECT_FALSE(test_control_definition(&button)) << code;
        EXPECT_FALSE(key_down(code)) << code;
    }
}

// Every byte 0xFF: every device, code and set number -1, no name terminated.
TEST_F(input_definitions_test, a_damaged_stored_record_loads_and_its_keys_never_fire)
{
    // The record has its full size and the current version, so only its contents are damaged and
    // the loader has to deal with every field.
    ASSERT_NE(test::write_local_tag(PREFERENCES_GROUP_TAG, INPUT_PREFERENCES_NAME, INPUT_PREFERENCES_VERSION,
                  std::string(sizeof(input_definitions_data), '\xFF')),
        tag(NONE));
    // SetUp has already initialized the definitions once; this second call makes them load from
    // the record just written.
    initialize_input_definition();
    const input_definition *set = get_input_definition();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(get_current_input_definition_set_index(), 0);
    EXPECT_EQ(strlen(set->name), 63u);
    for (const control_definition &control : set->controls) {
        // The repair leaves the code at -1 and does not put the built-in key back, so the input
        // test itself must refuse such a code.
        EXPECT_EQ(control.code, -1);
        EXPECT_FALSE(test_control_definition(&control));
    }
    // The action is restored from the built-in set even though the key is not, so the control can
    // still be recognized and bound again.
    EXPECT_EQ(set->controls[8].action_bit, _move_forward_bit);
}

TEST_F(input_definitions_test, mouse_settings_fold_into_their_stored_form_and_back)
{
    struct row {
        const char *what;
        // The three choices as they are held in the bit fields. Folding spreads them over the
        // mouse flags, one flag of the set and the encoded horizontal value.
        uint32_t horizontal, wheel, right_click;
        uint32_t mouse_flags; // after folding, from the enabled flag alone
        uint32_t set_flags;   // the set's right-button flag
        int16_t encoded;
        uint32_t rebuilt_horizontal; // the undefined values come back as rotate
    };
    // Pan is stored as 6, rotate as 4, orbit as 0 and ignored as 0x8000. An ignored wheel and the
    // gesture move have no flag in the folded form; they are recognized by the absence of the
    // others. The undefined horizontal value 5 is stored as 4, so it comes back as rotate.
    const row rows[] = {
        {"wheel zooms, right click deselects", _horizontal_movement_pan, _mouse_wheel_zoom, _right_click_deselect_units,
            _mouse_control_enabled_flag | _mouse_control_wheel_zooms_flag,
            _input_definition_right_button_deselects_flag, 6, _horizontal_movement_pan},
        {"wheel moves, right click attacks", _horizontal_movement_rotate, _mouse_wheel_move,
            _right_click_acttack_ground,
            _mouse_control_enabled_flag | _mouse_control_wheel_moves_flag | _mouse_control_right_click_attack_flag, 0,
            4, _horizontal_movement_rotate},
        {"presets, right click ignored", _horizontal_movement_orbit, _mouse_wheel_cycle_presets, _right_click_ignored,
            _mouse_control_enabled_flag | _mouse_control_wheel_cycle_presets_flag
                | _mouse_control_right_click_ignored_flag,
            0, 0, _horizontal_movement_orbit},
        {"inventory, gestures", _horizontal_movement_ignored, _mouse_wheel_cycle_inventory, _right_click_gesture_move,
            _mouse_control_enabled_flag | _mouse_control_wheel_cycle_inventory_flag, 0, int16_t(0x8000),
            _horizontal_movement_ignored},
        {"an undefined horizontal value, the wheel ignored", 5, _mouse_wheel_ignored, _right_click_gesture_move,
            _mouse_control_enabled_flag, 0, 4, _horizontal_movement_rotate},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Stale stored choices are replaced, not added to.
        mouse_control_data mouse = {_mouse_control_enabled_flag | _mouse_control_wheel_does_nothing_flag
                | _mouse_control_right_click_attack_flag | _mouse_control_right_click_ignored_flag,
            0, 0, {0, 0, 0, 0, 0}};
        // The deselect flag starts raised, so the rows that expect no set flag show that folding
        // also clears it. The valid flag must survive in every row.
        uint32_t set_flags = _input_definition_valid_flag | _input_definition_right_button_deselects_flag;
        // The choices have to be in the bit fields before the fold, which takes its values from
        // there.
        set_mouse_bit_fields(&mouse, r.horizontal, r.wheel, r.right_click);
        fold_mouse_bit_fields(&set_flags, &mouse);
        EXPECT_EQ(mouse.flags, r.mouse_flags);
        EXPECT_EQ(set_flags, _input_definition_valid_flag | r.set_flags);
        EXPECT_EQ(mouse.encoded_horizontal_action, r.encoded);
        // Filling the word with ones proves that the rebuild depends only on the flags and the
        // encoded value: any bit carried over from here would spoil the comparisons.
        mouse.bit_fields = 0xFFFFFFFF; // the stored word is never trusted
        rebuild_mouse_bit_fields(&set_flags, &mouse);
        EXPECT_EQ(get_horizontal_action(&mouse), r.rebuilt_horizontal);
        EXPECT_EQ(get_wheel_action(&mouse), r.wheel);
        EXPECT_EQ(get_right_click_action(&mouse), r.right_click);
        // The choices occupy the low nine bits, and the rebuild must clear the rest of the word,
        // which was all ones before.
        EXPECT_EQ(mouse.bit_fields >> 9, 0u);
    }
}

TEST_F(input_definitions_test, the_defaults_hold_both_layouts_named_and_valid)
{
    input_definitions_data data;
    default_input_preferences(&data);
    EXPECT_EQ(data.last_selected_set, 0);
    EXPECT_EQ(data.keyboard_layout, 0);
    // Set 1 alone uses the keypad layout; the other four share the layout built around the W key.
    for (int16_t i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(data.sets[i].name, set_names[i]);
        EXPECT_EQ(data.sets[i].set_index, i);
        EXPECT_TRUE(data.sets[i].flags & _input_definition_valid_flag);
        EXPECT_EQ(data.sets[i].controls[8].code, i == 1 ? _keypad_8 : _key_w);
        EXPECT_EQ(data.sets[i].controls[17].code, i == 1 ? _keypad_minus : _key_v);
        EXPECT_EQ(data.mouse_sets[i].flags, uint32_t(_mouse_control_enabled_flag));
        // The stored form and the bit fields of the defaults have to agree from the start: 6 is
        // the encoded form of the pan checked on the next line.
        EXPECT_EQ(data.mouse_sets[i].encoded_horizontal_action, 6);
        EXPECT_EQ(get_horizontal_action(&data.mouse_sets[i]), _horizontal_movement_pan);
        EXPECT_EQ(get_right_click_action(&data.mouse_sets[i]), _right_click_gesture_move);
    }
    // The digit row recalls presets 0 to 9, the 0 key last.
    const input_definition &built_in = default_right_handed_input_definition;
    // Slots 37 to 46 form one series, with the preset number added to the series flag: slot 37 + n
    // recalls preset n. The 0 key is in slot 46 and so recalls preset 9.
    EXPECT_EQ(built_in.controls[37].code, _key_1);
    EXPECT_EQ(built_in.controls[37].action_bit_flags, _action_bit_is_encoded_series_flag + 0);
    EXPECT_EQ(built_in.controls[46].code, _key_0);
    EXPECT_EQ(built_in.controls[46].action_bit_flags, _action_bit_is_encoded_series_flag + 9);
    EXPECT_EQ(built_in.controls[52].device, _input_device_none);
    // The controls checked here and below show that the two flags are independent: slot 34 has
    // both, slot 35 can't be reconfigured and slot 8 is not limited to synchronous use.
    EXPECT_EQ(built_in.controls[34].action_bit_flags, _configurable_flag | _synchronous_only_flag);
    EXPECT_EQ(built_in.controls[35].action_bit_flags, _synchronous_only_flag);
    EXPECT_EQ(built_in.controls[8].action_bit_flags, _configurable_flag);
}

TEST_F(input_definitions_test, the_built_in_layout_is_swapped_in_and_the_users_set_put_back)
{
    input_definition sets[NUMBER_OF_INPUT_SETS];
    mouse_control_data mouse_sets[NUMBER_OF_INPUT_SETS];
    // The layout is not needed here, and the function accepts a null pointer for it.
    load_input_definitions(sets, mouse_sets, nullptr);
    // J differs from the built-in W in this slot, so the checks below can tell which bindings are
    // in force.
    sets[4].controls[8].code = _key_j;
    save_input_definitions(sets, mouse_sets, 4, 0);
    load_input_definition(4);
    switch_to_default_keybindings();
    EXPECT_EQ(get_input_definition()->controls[8].code, _key_w);
    // Swapping in the built-in bindings leaves the set number alone, so the user's set is still
    // the current one and can be put back.
    EXPECT_EQ(get_current_input_definition_set_index(), 4);
    restore_previous_user_keybindings();
    EXPECT_EQ(get_input_definition()->controls[8].code, _key_j);
    EXPECT_EQ(get_current_input_definition_set_index(), 4);

    input_set_data names[NUMBER_OF_INPUT_SETS];
    get_input_set_data(names);
    EXPECT_TRUE(names[2].used);
    strlcpy(names[2].name, "Mine", sizeof(names[2].name));
    names[3].used = false;
    set_input_set_data(names);
    // The names are read into a second array, so the checks see what was stored and not the values
    // just written to the first.
    input_set_data again[NUMBER_OF_INPUT_SETS];
    get_input_set_data(again);
    EXPECT_STREQ(again[2].name, "Mine");
    EXPECT_FALSE(again[3].used);
}

TEST_F(input_definitions_test, actions_and_keys_are_named_from_their_string_lists)
{
    // The string definitions are set up for the program and then for the map before the list's tag
    // is turned into an index; the map's part is disposed of at the end of the test.
    initialize_string_definitions();
    initialize_string_definitions_for_new_map();
    std::string text;
    // Each line carries its own position, so the returned text tells which index was looked up.
    // Sixty lines are enough for the highest one used here, 54.
    for (int i = 0; i < 60; ++i) text += "string " + std::to_string(i) + "\n";
    tag list_tag = test::write_local_tag(STRING_LIST_GROUP_TAG, "action names", 1, text);
    ASSERT_NE(list_tag, tag(NONE));
    int16_t list = string_list_tag_to_string_index(list_tag);
    EXPECT_STREQ(get_control_action_string(list, _selection_rotate_preset_bit, 0), "string 11");
    // The alternate recall flag moves the rotate preset action from string 11 to string 54. The
    // stop action below ignores the flag and keeps string 12.
    EXPECT_STREQ(get_control_action_string(list, _selection_rotate_preset_bit,
                     _input_definition_alternate_preset_recall_flag),
        "string 54");
    EXPECT_STREQ(get_control_action_string(list, _selection_stop_bit, _input_definition_alternate_preset_recall_flag),
        "string 12");
    EXPECT_STREQ(get_key_string(list, _key_w), "string 32");
    // Without a string list the result is an empty string and not a null pointer, so callers can
    // use it directly.
    EXPECT_STREQ(get_key_string(NONE, _key_w), "");
    dispose_string_definitions_from_old_map();
}

} // namespace
} // namespace vesk
