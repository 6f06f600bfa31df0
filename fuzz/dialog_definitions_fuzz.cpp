// dialog_definitions_fuzz.cpp: a dialog definition ('bina') and the 'ditl' list of its subgroup from anywhere, loaded
// into a dialog with every item kind registered, drawn onto a small screen wherever its bounds put it, offered a
// click, a drag, Tab, Return and a wheel turn through the dialogs' routing, disposed, and read again for its bounds
// alone.

#include <algorithm>

#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "fuzz_support.h"
#include "game/keyboard.h"
#include "graphics/bitmaps.h"
#include "interface/vesk_controls.h"

using namespace vesk;

static bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system()) return false;
    initialize_string_definitions();
    return register_vesk_controls();
}

static void ignore_hit(dialog_data *, int16_t, action_data *)
{
}

static action_data action_at(point2d pointer, std::initializer_list<int16_t> bits)
{
    action_data action = {};
    action.time_delta = 1;
    action.pointer = pointer;
    action.ascii_code = NONE;
    action.key_code = NONE;
    for (int16_t bit : bits) set_action_flag(&action, bit);
    return action;
}

static action_data key_at(point2d pointer, int16_t key_code, int16_t ascii_code, std::initializer_list<int16_t> bits)
{
    action_data action = action_at(pointer, bits);
    action.key_code = key_code;
    action.ascii_code = ascii_code;
    return action;
}

static int16_t middle(int32_t low, int32_t high)
{
    return int16_t(std::clamp<int32_t>(low + (high - low) / 2, -32768, 32767));
}

// What a player would do to it: down on the first item, out and back with the button held, up, Tab both ways,
// Return, a wheel turn over the item, with ticks between so that every press runs to its report.
static void offer_input(dialog_data *dialog)
{
    const rectangle2d &bounds = dialog->bounds;
    point2d centre = {middle(bounds.left, bounds.right), middle(bounds.top, bounds.bottom)};
    point2d item = centre;
    if (control_data *control = get_first_dialog_control(dialog)) {
        item = {middle(int32_t(bounds.left) + control->bounds.left, int32_t(bounds.left) + control->bounds.right),
            middle(int32_t(bounds.top) + control->bounds.top, int32_t(bounds.top) + control->bounds.bottom)};
    }
    point2d outside = {int16_t(bounds.right), int16_t(bounds.bottom)};
    action_data wheel = action_at(item, {});
    wheel.wheel_delta = 40;
    action_data actions[] = {action_at(item, {_left_mouse_click_bit, _left_mouse_down_bit}),
        action_at(outside, {_left_mouse_down_bit}), action_at(item, {_left_mouse_down_bit}), action_at(item, {}),
        action_at(item, {}), action_at(item, {}), action_at(item, {}), key_at(item, _key_tab, '\t', {}),
        key_at(item, _key_tab, '\t', {_shift_down_bit}), key_at(item, _key_return, '\r', {}), action_at(item, {}),
        action_at(item, {}), action_at(item, {}), wheel, key_at(item, _key_escape, 27, {})};
    for (action_data &action : actions) dialogs_handled_action(&action);
}

// The input: a big-endian 16-bit length n, n bytes of the 'ditl' list, and the rest the definition's data. Both tags
// take one name, so they share their subgroup tag.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the tag system and the item kinds");
    if (!ready || size < 2) return 0;
    size_t list_size = std::min(size - 2, size_t(data[0]) << 8 | data[1]);
    const uint8_t *list = data + 2;
    const uint8_t *definition = list + list_size;
    size_t definition_size = size - 2 - list_size;

    int32_t definition_index = fuzz::new_tag_holding(DIALOG_GROUP_TAG, "fuzz dialog", CURRENT_DIALOG_VERSION,
        definition, definition_size);
    if (definition_index == NONE) return 0;
    tag subgroup = tag_file_get_header_subgroup(definition_index);
    int32_t list_index = NONE;
    if (list_size > 0) {
        list_index = fuzz::new_tag_holding(DIALOG_STRING_LIST_GROUP_TAG, "fuzz dialog", 1, list, list_size);
    }

    initialize_string_definitions_for_new_map();
    if (dialog_data *dialog = new_dialog(subgroup, ignore_hit, nullptr, 2, 0)) {
        append_ditl(dialog, subgroup);
        static bitmap_data *screen = new_bitmap(320, 240, 0, _16bit_565_encoding, 0);
        const rgb_color grey = {0x8000, 0x8000, 0x8000, 0};
        set_dialog_background_color(dialog, &grey);
        if (screen) render_dialogs(screen);
        offer_input(dialog);
        if (screen) render_dialogs(screen);
        dispose_dialog(dialog);
    }
    rectangle2d bounds;
    get_dialog_bounds_from_file(subgroup, &bounds);
    dispose_string_definitions_from_old_map();

    if (list_index != NONE) tag_file_delete(list_index);
    tag_file_delete(definition_index);
    fuzz::reset_errors();
    return 0;
}
