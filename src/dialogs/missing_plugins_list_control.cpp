// missing_plugins_list_control.cpp: the missing plugins list item: a row per plugin a game or film needs and this
// machine lacks, with a link button that asks the lookup service where to get it.

#include "dialogs/missing_plugins_list_control.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "net/plugin_lookup.h"

namespace vesk {

// Keeps one fixed-size record per missing plugin in a list item, draws it as an icon, a name, an
// address and a link button, and turns a press and release of that button into a lookup. The
// handler lets the list control finish creating the item before it installs the row drawing and
// sizes, and gives clicks to the button code before the list sees them. Pressed and not-found
// states live in the records, so the click code copies a record out, changes it and writes it back
// for the drawing to read.
static constexpr int16_t MISSING_PLUGINS_ROW_SIZE = int16_t(sizeof(missing_plugins_list_row_data));
static constexpr int16_t ICON_BORDER_WIDTH = 3;
static constexpr int16_t ICON_AND_TEXT_SEPARATION = 2;
static constexpr int16_t LINE_HEIGHT_WITHOUT_ICON = 64;
static constexpr int16_t BOLD_STYLE = 1;
static constexpr int16_t PLAIN_STYLE = -1;
static constexpr fixed_fraction DISABLED_ROW_TRANSPARENCY = 32768;
static const char NOT_FOUND_TEXT[] = "|iNot Found";
static const char HTTP_PREFIX[] = "http://";

// Gives NONE while there is no definition table to search. collection_bitmap turns that into a
// null bitmap, and the row is then laid out without its icon.
static int16_t icon_collection_index()
{
    if (collection_definitions.count == NONE || !collection_definitions.definitions) return NONE;
    return try_definition_tag_to_index(&collection_definitions, MISSING_PLUGIN_ICON_COLLECTION_TAG, false, false);
}

static const bitmap_data *collection_bitmap(int16_t collection_index, int16_t bitmap_index)
{
    if (collection_index == NONE || !verify_bitmap_index(collection_index, bitmap_index)) return nullptr;
    return get_bitmap(collection_index, bitmap_index);
}

static const bitmap_data *link_button(bool down)
{
    return collection_bitmap(dialog_elements_collection_index(),
        down ? MISSING_PLUGIN_LINK_BUTTON_DOWN_BITMAP : MISSING_PLUGIN_LINK_BUTTON_UP_BITMAP);
}

static void copy_art(bitmap_data *destination, int16_t collection_index, const bitmap_data *bitmap, point2d at,
    const rectangle2d *clip, fixed_fraction transparency)
{
    const byte *table = temporary_shading_table(collection_index, nullptr, true);
    if (!table) return;
    copy_bitmap(destination, &at, bitmap, clip, table, transparency, get_transparency_table(0));
}

static void draw_missing_plugin_row(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t, int16_t row_flags)
{
    // 1.
    if (!vesk_assert_true(length == MISSING_PLUGINS_ROW_SIZE)) return;
    const auto *row = static_cast<const missing_plugins_list_row_data *>(data);
    const fixed_fraction transparency = (row_flags & _row_enabled_flag) ? 0 : DISABLED_ROW_TRANSPARENCY;
    const int16_t font = get_interface_font_index(0);
    const uint32_t text_flags = _draw_string_prevent_partial_vertical_clipping_flag
        | ((row_flags & _row_selected_flag) ? 0u : uint32_t(_draw_string_shadow_flag));
    // 2.
    int16_t icons = icon_collection_index();
    if (const bitmap_data *icon = collection_bitmap(icons, MISSING_PLUGIN_ICON_BITMAP_INDEX)) {
        copy_art(destination, icons, icon,
            {int16_t(row_bounds->left + ICON_BORDER_WIDTH), int16_t(row_bounds->top + ICON_BORDER_WIDTH)}, clip,
            transparency);
    }
    // Without a font the row stops at its icon: the link button below is left out as well.
    if (font == NONE) return;
    // 3.
    rectangle2d text_area = *row_bounds;
    // The row's height stands in for the icon's width, so the text starts at the same place with
    // or without the art. A row 43 high at left 10 puts the text at 10 + 43 + 2 = 55.
    text_area.left = int16_t(row_bounds->left + (row_bounds->bottom - row_bounds->top) + ICON_AND_TEXT_SEPARATION);
    const bitmap_data *button = row->not_found ? nullptr : link_button(row->is_pressed);
    if (!row->not_found) {
        // The width comes from the up bitmap even while the button is pressed, so the text does
        // not reflow during a press. click_link_buttons measures by the same bitmap.
        if (const bitmap_data *up = link_button(false)) text_area.right = int16_t(text_area.right - up->width);
    } else {
        rgb_color warning;
        get_dialog_color(&warning, _dialog_color_list_warning_text);
        draw_string(destination, nullptr, &text_area, clip, font, BOLD_STYLE, &warning, NOT_FOUND_TEXT,
            text_flags | _draw_string_right_justified_flag, transparency);
        text_area.right = int16_t(text_area.right - string_width(font, BOLD_STYLE, NOT_FOUND_TEXT));
    }
    // 4.
    rgb_color text_color;
    get_dialog_color(&text_color, _dialog_color_list_enabled_text);
    char line[2 * sizeof(row->plugin.url)];
    char name[sizeof(row->plugin.name)];
    strlcpy(name, row->plugin.name, sizeof(name));
    slprintf(line, sizeof(line), "%s\r", name);
    point2d origin = {0, 0};
    draw_string(destination, &origin, &text_area, clip, font, BOLD_STYLE, &text_color, line, text_flags, transparency);
    // The same origin serves the name and the address. x goes back to the left edge, while y keeps
    // what the name's draw left in it, plus a gap of two pixels.
    origin.x = 0;
    origin.y = int16_t(origin.y + 2);
    // 5.
    char url[sizeof(row->plugin.url)];
    strlcpy(url, row->plugin.url, sizeof(url));
    if (*url) {
        bool has_prefix = !strncmp(url, HTTP_PREFIX, sizeof(HTTP_PREFIX) - 1);
        slprintf(line, sizeof(line), has_prefix ? "|i%s\r" : "|ihttp://%s\r", url);
        draw_string(destination, &origin, &text_area, clip, font, PLAIN_STYLE, &text_color, line,
            text_flags | _draw_string_wrap_flag, transparency);
    }
    // 6.
    if (button) {
        copy_art(destination, dialog_elements_collection_index(), button,
            {int16_t(clip->right - button->width), int16_t(clip->top + 2)}, clip, transparency);
    }
}

bool plugin_address_can_be_opened(const char *address)
{
    if (!address) return false;
    if (strncasecmp(address, "http://", 7) != 0 && strncasecmp(address, "https://", 8) != 0) return false;
    // The cast matters where char is signed: iscntrl is undefined for the negative values that
    // bytes above 127 would give.
    for (const char *c = address; *c; ++c) {
        if (iscntrl(static_cast<unsigned char>(*c))) return false;
    }
    return true;
}

// The record is zeroed before the copy and both strings are terminated after it, so they can be
// used as C strings whatever the row held. length goes in as the record's size and must come back
// the same; otherwise the result is false and click_link_buttons leaves that row alone.
static bool read_row(dialog_data *dialog, int16_t item_id, int16_t row, missing_plugins_list_row_data *data)
{
    int16_t length = MISSING_PLUGINS_ROW_SIZE;
    *data = {};
    bitmap_get_listbox_row_data(dialog, item_id, row, data, &length);
    data->plugin.name[sizeof(data->plugin.name) - 1] = 0;
    data->plugin.url[sizeof(data->plugin.url) - 1] = 0;
    return length == MISSING_PLUGINS_ROW_SIZE;
}

// Only an http or https address goes to the browser: anything else the service answers could start another program.
static void look_up(missing_plugins_list_row_data *row)
{
    char address[MAXIMUM_PLUGIN_ADDRESS_LENGTH + 1] = {};
    // A failed lookup and a refused address end the same way, with not_found set. A successful one
    // leaves that flag clear, so the button stays and can be used again.
    if (lookup_plugin(row->plugin.name, row->plugin.url, row->plugin.checksum, address, sizeof(address))
        && plugin_address_can_be_opened(address)) {
        go_to_url(address);
    } else {
        row->not_found = true;
    }
}

// A lookup takes two calls in order: one with the mouse button down over the link, which sets
// is_pressed, then one with it up over the same link. A call in between with the pointer elsewhere
// clears is_pressed, so a later release there or back on the link does nothing.
static void click_link_buttons(dialog_data *dialog, int16_t item_id, action_data *action)
{
    rectangle2d distances = {};
    int16_t hit = bitmap_list_get_row_at_point(dialog, item_id, action->pointer, &distances);
    const bitmap_data *up = link_button(false);
    // The limits match a button two pixels below the top and flush with the right edge. With an up
    // bitmap 20 high and 50 wide, top distances 2 to 21 and right distances 0 to 49 are hits.
    bool on_button = hit != NONE && up && distances.top > 1 && distances.top <= up->height + 1 && distances.right >= 0
        && distances.right < up->width;
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        missing_plugins_list_row_data data;
        if (!read_row(dialog, item_id, row, &data)) continue;
        if (on_button && row == hit) {
            // The old state is saved because the next line overwrites it, and a release shows as
            // the change from pressed to not pressed.
            bool was_pressed = data.is_pressed;
            data.is_pressed = test_action_flag(action, _left_mouse_down_bit);
            if (was_pressed && !data.is_pressed && !data.not_found) look_up(&data);
        } else {
            data.is_pressed = false;
        }
        bitmap_set_listbox_row_data(dialog, item_id, row, &data, MISSING_PLUGINS_ROW_SIZE);
    }
}

intptr_t missing_plugins_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb: {
        intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
        bitmap_set_list_draw_proc(dialog, item_id, draw_missing_plugin_row);
        const bitmap_data *icon = collection_bitmap(icon_collection_index(), MISSING_PLUGIN_ICON_BITMAP_INDEX);
        // The icon is drawn ICON_BORDER_WIDTH below the row's top, so the row needs that much more
        // than the icon's height: an icon 40 high gives 43.
        bitmap_set_list_line_height(dialog, item_id,
            icon ? int16_t(icon->height + ICON_BORDER_WIDTH) : LINE_HEIGHT_WITHOUT_ICON);
        bitmap_set_list_gutters(dialog, item_id, 2, 2);
        bitmap_set_list_flag(dialog, item_id, _list_can_be_focused_flag, false);
        bitmap_set_list_flag(dialog, item_id,
            word(_list_has_shaded_background_flag | _list_scrollbars_have_background_flag
                | _list_disabled_row_allow_click_flag),
            true);
        return result;
    }
    case _control_click_verb:
        click_link_buttons(dialog, item_id, static_cast<param_control_click_verb *>(parameters)->action);
        return list_control_def_proc(verb, dialog, item_id, parameters);
    default: return list_control_def_proc(verb, dialog, item_id, parameters);
    }
}

void add_missing_plugin_to_list(dialog_data *dialog, int16_t item_id, const missing_plugin_info *plugin)
{
    if (!plugin) return;
    // Zeroing the record makes a new row neither pressed nor marked not found, so it starts with
    // its button. The strings are terminated because the drawing copies them with strlcpy, which
    // reads its source up to a terminator.
    missing_plugins_list_row_data row = {};
    row.plugin = *plugin;
    row.plugin.name[sizeof(row.plugin.name) - 1] = 0;
    row.plugin.url[sizeof(row.plugin.url) - 1] = 0;
    bitmap_add_data_to_list(dialog, item_id, &row, MISSING_PLUGINS_ROW_SIZE, 0, true);
}

void clear_missing_plugins_list(dialog_data *dialog, int16_t item_id)
{
    // Goes from the last row to the first, so a deletion does not shift the indexes still to be
    // visited. An empty list starts at -1 and skips the loop.
    for (int16_t row = int16_t(bitmap_get_listbox_row_count(dialog, item_id) - 1); row >= 0; --row) {
        bitmap_delete_listbox_row(dialog, item_id, row);
    }
}

} // namespace vesk
