// plugin_list_control.cpp: the plugin list item: installed plugins in four flavours (active, inactive, those with
// single-player maps, those with multiplayer maps), filtered by a linked search field and sorted by name or map count.

#include "dialogs/plugin_list_control.h"

#include <cctype>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "graphics/bitmap_text.h"

namespace vesk {

// Fills a list item with plugin_list_data rows, copies of what the registry held at that moment,
// and sorts, matches, draws, filters and encodes them. The control procedure sets the draw, sort
// and match callbacks once the item exists; initialize_plugin_list_control then empties the list
// and adds the rows its type asks for. Filtering changes which rows show, driven by keys typed in
// a linked edit field. The callbacks rely on one row size, 36 bytes, and do not read a row of
// another length.
static constexpr int16_t PLUGIN_LIST_DATA_SIZE = int16_t(sizeof(plugin_list_data));
static constexpr int16_t MAXIMUM_FILTER_LENGTH = 255;

// Clears the row first and ends the name by force, so the caller gets a terminated name even when
// less than a whole row comes back. The result tells whether the full size arrived.
static bool read_row(dialog_data *dialog, int16_t item_id, int16_t row, plugin_list_data *data)
{
    int16_t length = PLUGIN_LIST_DATA_SIZE;
    *data = {};
    bitmap_get_listbox_row_data(dialog, item_id, row, data, &length);
    data->name[sizeof(data->name) - 1] = 0;
    return length == PLUGIN_LIST_DATA_SIZE;
}

static const plugin_list_data *row_of(const void *data)
{
    return static_cast<const plugin_list_data *>(data);
}

// The names are compared within their 32 bytes: a row copied from outside may lack its terminator.
static int compare_names(const plugin_list_data *a, const plugin_list_data *b)
{
    char name_a[sizeof(a->name) + 1] = {}, name_b[sizeof(b->name) + 1] = {};
    memcpy(name_a, a->name, sizeof(a->name));
    memcpy(name_b, b->name, sizeof(b->name));
    return csstrcmp(name_a, name_b);
}

// The base game goes before the plugins whatever its name; it is known by its
// BASE_GAME_ENTRY_POINTS count, not its index. Rows of another length compare as equal.
static int sort_plugins_by_name(const void *a, int16_t length_a, const void *b, int16_t length_b)
{
    if (length_a != PLUGIN_LIST_DATA_SIZE || length_b != PLUGIN_LIST_DATA_SIZE) return 0;
    bool base_a = row_of(a)->entry_points == BASE_GAME_ENTRY_POINTS;
    bool base_b = row_of(b)->entry_points == BASE_GAME_ENTRY_POINTS;
    if (base_a != base_b) return base_a ? -1 : 1;
    return compare_names(row_of(a), row_of(b));
}

// The larger count comes first and equal counts fall back to the name. The base game needs no
// special case, as its 32767 is the most an int16_t can hold.
static int sort_plugins_by_map_count(const void *a, int16_t length_a, const void *b, int16_t length_b)
{
    if (length_a != PLUGIN_LIST_DATA_SIZE || length_b != PLUGIN_LIST_DATA_SIZE) return 0;
    int16_t count_a = row_of(a)->entry_points, count_b = row_of(b)->entry_points;
    if (count_a != count_b) return count_a > count_b ? -1 : 1;
    return compare_names(row_of(a), row_of(b));
}

static boolean match_plugin(const void *data, int16_t length, const char *text)
{
    if (length != PLUGIN_LIST_DATA_SIZE) return false;
    char name[sizeof(row_of(data)->name) + 1] = {};
    memcpy(name, row_of(data)->name, sizeof(row_of(data)->name));
    return string_starts_with_fuzzy(name, text);
}

static void draw_plugin_row(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags)
{
    if (!vesk_assert_true(length == PLUGIN_LIST_DATA_SIZE)) return;
    char name[sizeof(row_of(data)->name) + 1] = {};
    memcpy(name, row_of(data)->name, sizeof(row_of(data)->name));
    rgb_color text_color;
    list_row_colors(destination, row_bounds, clip, row_flags, &text_color);
    uint32_t flags = (row_flags & _row_selected_flag) ? 0u : uint32_t(_draw_string_shadow_flag);
    draw_string(destination, nullptr, row_bounds, clip, font_id, int16_t(NONE), &text_color, name, flags, 0);
}

// The list must exist before its callbacks and flags can be set, hence the two steps. The
// completion verb is not used up here but also goes on to list_control_def_proc.
intptr_t plugin_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb == _control_new_verb) {
        return new_list_control_with_flags(dialog, item_id, parameters, _list_cant_lose_selection_flag);
    }
    if (verb == _control_new_completion_verb) {
        bitmap_set_list_draw_proc(dialog, item_id, draw_plugin_row);
        bitmap_set_list_sort_proc(dialog, item_id, sort_plugins_by_name);
        bitmap_set_list_match_proc(dialog, item_id, match_plugin);
        bitmap_set_list_flag(dialog, item_id,
            word(_list_has_shaded_background_flag | _list_scrollbars_have_background_flag), true);
    }
    return list_control_def_proc(verb, dialog, item_id, parameters);
}

// Gives null for an index outside the registry, which includes BASE_GAME_PLUGIN_INDEX (-1), so
// add_plugin_to_list handles the base game before asking here.
static const plugin_datum *registry_plugin(int16_t plugin_index)
{
    if (plugin_index < 0 || plugin_index >= tag_file_get_plugin_count()) return nullptr;
    return get_plugin_data(plugin_index);
}

static bool carries_maps(const plugin_datum *plugin)
{
    return plugin->solo_entrypoints != 0 || plugin->multi_entrypoints != 0;
}

// Returns false, adding nothing, for an index not in the registry, an entry of another type or a
// hidden one. solo picks the map count the row stores, which sort_plugins_by_map_count later
// reads.
boolean add_plugin_to_list(dialog_data *dialog, int16_t item_id, int16_t plugin_index, boolean selected, boolean solo)
{
    plugin_list_data row = {};
    row.plugin_index = plugin_index;
    if (plugin_index == BASE_GAME_PLUGIN_INDEX) {
        row.entry_points = BASE_GAME_ENTRY_POINTS;
        strlcpy(row.name, BASE_GAME_PLUGIN_NAME, sizeof(row.name));
    } else {
        const plugin_datum *plugin = registry_plugin(plugin_index);
        if (!plugin || plugin->type != _tag_file_type_plugin || plugin->hidden) return false;
        row.entry_points = solo ? plugin->solo_entrypoints : plugin->multi_entrypoints;
        strlcpy(row.name, plugin->name, sizeof(row.name));
    }
    int16_t added = bitmap_add_data_to_list(dialog, item_id, &row, PLUGIN_LIST_DATA_SIZE, 0, true);
    if (selected && added != NONE) bitmap_select_list_item(dialog, item_id, added);
    return true;
}

void initialize_plugin_list_control(dialog_data *dialog, int16_t item_id, const void *plugins, int16_t plugin_count,
    boolean decode, uint32_t chosen_map_set_checksum, int16_t type)
{
    bitmap_empty_list(dialog, item_id);
    bitmap_set_list_maximum_row_count(dialog, item_id, MAXIMUM_PLUGIN_LIST_ROWS);
    int16_t decoded[MAXIMUM_ENCODED_PLUGINS] = {};
    const int16_t *given = static_cast<const int16_t *>(plugins);
    // The count passed in is dropped when decoding: it starts at 0 for the decoder to fill, so a
    // null plugins gives no indexes.
    if (decode) {
        plugin_count = 0;
        // A list naming plugins not installed still gives the ones that are.
        if (plugins) tag_file_plugins_decode(decoded, &plugin_count, static_cast<const byte *>(plugins), nullptr);
        given = decoded;
    }
    if (!given) plugin_count = 0;
    auto is_given = [&](int16_t index) {
        for (int16_t i = 0; i < plugin_count; ++i) {
            if (given[i] == index) return true;
        }
        return false;
    };

    switch (type) {
    case _active_plugin_list_control:
        // Walks the given indexes in their own order, dropping those out of range or carrying
        // maps.
        for (int16_t i = 0; i < plugin_count; ++i) {
            const plugin_datum *plugin = registry_plugin(given[i]);
            if (plugin && !carries_maps(plugin)) add_plugin_to_list(dialog, item_id, given[i], false, false);
        }
        break;
    case _inactive_plugin_list_control:
        // The complement of the active list: if plugins 0 to 3 have no maps and 1 and 3 were
        // given, 0 and 2 are tried.
        for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
            const plugin_datum *plugin = registry_plugin(i);
            if (plugin && !carries_maps(plugin) && !is_given(i)) add_plugin_to_list(dialog, item_id, i, false, false);
        }
        break;
    case _solo_plugin_list_control:
    case _multi_plugin_list_control: {
        bool solo = type == _solo_plugin_list_control;
        bitmap_set_list_sort_proc(dialog, item_id, sort_plugins_by_map_count);
        bool matched = false;
        for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
            const plugin_datum *plugin = registry_plugin(i);
            if (!plugin || (solo ? plugin->solo_entrypoints : plugin->multi_entrypoints) == 0) continue;
            bool chosen = plugin->checksum == chosen_map_set_checksum;
            // A plugin counts as matched only if its row was accepted; a hidden one with the
            // chosen checksum leaves the selection to the base game.
            if (add_plugin_to_list(dialog, item_id, i, chosen, solo) && chosen) matched = true;
        }
        // Comes last because the base game is selected only when no plugin above took the chosen
        // checksum.
        add_plugin_to_list(dialog, item_id, BASE_GAME_PLUGIN_INDEX, !matched, solo);
        bitmap_focus_on_list_item(dialog, item_id, int16_t(NONE));
        break;
    }
    default: break;
    }
}

// Deletes the first row holding the index and returns at once, as count no longer holds after a
// deletion.
boolean remove_plugin_from_list(dialog_data *dialog, int16_t item_id, int16_t plugin_index)
{
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        plugin_list_data data;
        if (!vesk_assert_true(read_row(dialog, item_id, row, &data))) continue;
        if (data.plugin_index != plugin_index) continue;
        bitmap_delete_listbox_row(dialog, item_id, row);
        return true;
    }
    return false;
}

// Returns the number of rows, not the number encoded: with 20 rows the first 16 are encoded and 20
// is returned. A null buffer gives 0.
int16_t get_encoded_plugin_data_from_list(dialog_data *dialog, int16_t item_id, byte *plugin_data)
{
    if (!vesk_assert_true(plugin_data)) return 0;
    int16_t indexes[MAXIMUM_ENCODED_PLUGINS] = {};
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    int16_t encoded = 0;
    for (int16_t row = 0; row < count && encoded < MAXIMUM_ENCODED_PLUGINS; ++row) {
        plugin_list_data data;
        read_row(dialog, item_id, row, &data);
        indexes[encoded++] = data.plugin_index;
    }
    tag_file_plugins_encode(indexes, encoded, plugin_data);
    return count;
}

// Test the return value, not the index: the base game gives true with -1. With no selection
// plugin_index is left untouched, and it may be null.
boolean get_plugin_list_selected_plugin_index(dialog_data *dialog, int16_t item_id, int16_t *plugin_index)
{
    int16_t row = bitmap_get_listbox_value(dialog, item_id);
    if (row == NONE) return false;
    plugin_list_data data;
    read_row(dialog, item_id, row, &data);
    if (plugin_index) *plugin_index = data.plugin_index;
    return true;
}

// Tries the part at one position of text after another: "WARD" fails at 0 to 3 in "Duskwarden" and
// matches at 4. An empty part matches at once.
static bool contains_ignoring_case(const char *text, const char *part)
{
    size_t length = strlen(part);
    for (const char *at = text;; ++at) {
        size_t i = 0;
        // Stopping at the end of text keeps at[i] within the string; the casts are needed because
        // tolower is undefined for most negative values.
        while (i < length && at[i]
            && tolower(static_cast<unsigned char>(at[i])) == tolower(static_cast<unsigned char>(part[i]))) {
            ++i;
        }
        if (i == length) return true;
        if (!*at) return false;
    }
}

// Rows are hidden, not removed, so a shorter text can bring them back, and null or empty text
// shows them again.
void set_plugin_list_filter_text(dialog_data *dialog, int16_t item_id, const char *text)
{
    if (!text) text = "";
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        plugin_list_data data;
        if (!vesk_assert_true(read_row(dialog, item_id, row, &data))) continue;
        bitmap_set_row_visible(dialog, item_id, row, contains_ignoring_case(data.name, text));
    }
}

void refilter_plugin_list_now(dialog_data *dialog, int16_t list_item_id, int16_t edit_item_id)
{
    char text[MAXIMUM_FILTER_LENGTH + 1] = {};
    get_bitmap_dialog_edit_item_text(dialog, edit_item_id, text, sizeof(text));
    // The placeholder is not a search: applied as text it would hide the plugins whose names lack
    // it. Visibility stays as it was.
    if (!strcmp(text, PLUGIN_FILTER_PLACEHOLDER)) return;
    set_plugin_list_filter_text(dialog, list_item_id, text);
}

// item_id is the edit field that received the key; the list's id arrives in context as a plain
// number, not a pointer to follow.
static void filter_key_listener(dialog_data *dialog, int16_t item_id, const action_data *, void *context)
{
    refilter_plugin_list_now(dialog, int16_t(reinterpret_cast<intptr_t>(context)), item_id);
}

void set_plugin_list_filter_control(dialog_data *dialog, int16_t list_item_id, int16_t edit_item_id)
{
    set_bitmap_dialog_edit_item_text(dialog, edit_item_id, PLUGIN_FILTER_PLACEHOLDER);
    set_edit_text_key_listener(dialog, edit_item_id, filter_key_listener,
        reinterpret_cast<void *>(intptr_t(list_item_id)));
}

void set_plugin_list_sort_method(dialog_data *dialog, int16_t item_id, boolean alphabetical)
{
    bitmap_set_list_sort_proc(dialog, item_id, alphabetical ? sort_plugins_by_name : sort_plugins_by_map_count);
    // The new callback has to be set before this sort, which reorders the rows already present.
    bitmap_sort_list(dialog, item_id);
    bitmap_focus_on_list_item(dialog, item_id, int16_t(NONE));
}

} // namespace vesk
