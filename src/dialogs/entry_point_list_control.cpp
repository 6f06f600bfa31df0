// entry_point_list_control.cpp: the entry point list item: the maps a player may start, filtered by map flags, by
// the solo campaign's progress and by plugin, levels beyond the progress shown but disabled.

#include "dialogs/entry_point_list_control.h"

#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/upcalls.h"
#include "game/upcalls.h"
#include "graphics/bitmap_text.h"

namespace vesk {

// Fills a list item with map entry points and reads them back, each row being a whole ep_list_data
// copied into the list. The definition procedure is a list control with its own drawing, sorting
// and matching callbacks. Filling makes two passes over the cached entry points: the first finds
// the map to select and the lowest level, the second adds rows, whose enabled state depends on
// both. The getters go through read_row, which accepts NONE for the selected row. Rows are
// recognised by their size, so every callback checks the length before reading one.
static constexpr int16_t EP_LIST_DATA_SIZE = int16_t(sizeof(ep_list_data));
static constexpr int32_t DISABLED_COLOR_FRACTION = 43690; // two thirds of 65536

const rgb_color entry_point_colors[NUMBER_OF_ENTRY_POINT_COLORS] = {
    {17664, 38144, 58624, 0},
    {44288, 3584, 58880, 0},
    {54528, 16384, 25856, 0},
    {16384, 54528, 20480, 0},
    {49152, 54528, 16384, 0},
    {54528, 34048, 16384, 0},
};

static const ep_list_data *row_of(const void *data)
{
    return static_cast<const ep_list_data *>(data);
}

// The printed name may fill its array without a terminator, so the copy has one byte more and ends
// there. The array reference makes the compiler reject a buffer of any other size.
static void terminated_name(const full_entry_point *ep, char (&name)[sizeof(full_entry_point::printed_name) + 1])
{
    memcpy(name, ep->printed_name, sizeof(ep->printed_name));
    name[sizeof(ep->printed_name)] = 0;
}

static void draw_entry_point_row(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags)
{
    if (!vesk_assert_true(length == EP_LIST_DATA_SIZE)) return;
    const ep_list_data *row = row_of(data);
    rgb_color color;
    uint32_t flags = 0;
    // 1.
    if (row_flags & _row_selected_flag) {
        // A selected row takes its colour from the list and is drawn without the shadow that other
        // rows get.
        list_row_colors(destination, row_bounds, clip, row_flags, &color);
    } else {
        // 2.
        flags = _draw_string_shadow_flag;
        int16_t level = row->ep.level;
        // The unfinished warning outranks the level colour.
        if (!(row->ep.mesh_flags & _mesh_is_complete_flag)) {
            // Levels below 100, and those past the last colour, use the ordinary list colour. The
            // others take one colour for each hundred: level 250 gives 250 / 100 - 1 = 1, the
            // second entry of the table.
            get_dialog_color(&color, _dialog_color_list_warning_text);
        } else if (level >= 100 && level / 100 <= NUMBER_OF_ENTRY_POINT_COLORS) {
            color = entry_point_colors[level / 100 - 1];
        } else {
            get_dialog_color(&color, _dialog_color_list_enabled_text);
        }
        // 3.
        if (!(row_flags & _row_enabled_flag)) {
            color.red = uint16_t(color.red * DISABLED_COLOR_FRACTION >> 16);
            color.green = uint16_t(color.green * DISABLED_COLOR_FRACTION >> 16);
            color.blue = uint16_t(color.blue * DISABLED_COLOR_FRACTION >> 16);
        }
    }
    // 4.
    char name[sizeof(full_entry_point::printed_name) + 1];
    terminated_name(&row->ep, name);
    // The 4 extra bytes leave room for the prefix symbol and its space before a name of full
    // length.
    char text[sizeof(name) + 4];
    if (row->prefix_symbol != NO_PREFIX) slprintf(text, sizeof(text), "%c %s", char(row->prefix_symbol), name);
    else strlcpy(text, name, sizeof(text));
    draw_string(destination, nullptr, row_bounds, clip, font_id, int16_t(NONE), &color, text, flags, 0);
}

// Only the level counts. Maps of equal level compare as equal, so their order is left to the
// list's sort.
static int sort_by_level(const void *a, int16_t length_a, const void *b, int16_t length_b)
{
    if (length_a != EP_LIST_DATA_SIZE || length_b != EP_LIST_DATA_SIZE) return 0;
    int16_t level_a = row_of(a)->ep.level, level_b = row_of(b)->ep.level;
    return level_a < level_b ? -1 : level_a > level_b ? 1 : 0;
}

static boolean match_entry_point(const void *data, int16_t length, const char *text)
{
    if (length != EP_LIST_DATA_SIZE) return false;
    char name[sizeof(full_entry_point::printed_name) + 1];
    terminated_name(&row_of(data)->ep, name);
    // The match is against the name alone, not the prefix symbol drawn before it, so typed text
    // finds a level as the player reads its name.
    return string_starts_with_fuzzy(name, text);
}

intptr_t entry_point_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb == _control_new_verb) {
        return new_list_control_with_flags(dialog, item_id, parameters, _list_cant_lose_selection_flag);
    }
    // The callbacks are attached to a list that already exists, hence at the completion verb and
    // not at creation. Any verb not handled here goes to the plain list control.
    if (verb == _control_new_completion_verb) {
        bitmap_set_list_draw_proc(dialog, item_id, draw_entry_point_row);
        bitmap_set_list_sort_proc(dialog, item_id, sort_by_level);
        bitmap_set_list_match_proc(dialog, item_id, match_entry_point);
        bitmap_set_list_flag(dialog, item_id,
            word(_list_has_shaded_background_flag | _list_scrollbars_have_background_flag), true);
        return 0;
    }
    return list_control_def_proc(verb, dialog, item_id, parameters);
}

static bool is_secret_map(tag mesh_tag)
{
    return mesh_tag == SECRET_MAP_MESH_TAG1 || mesh_tag == SECRET_MAP_MESH_TAG2;
}

// Replaces the list's rows. It settles the rules of the filter first, then runs the same test in
// both passes so that they agree on which maps are listed.
static void populate_map_list(dialog_data *dialog, int16_t item_id, uint32_t filter_flags, tag default_scenario,
    boolean allow_all_maps, bool plugin_restricted, int16_t plugin_index, boolean net_mode)
{
    // 1. Every installed plugin's maps, the inactive ones' after the active set.
    const bool solo = filter_flags & _mesh_is_single_player_entry_point_flag;
    full_entry_point *const *entry_points = nullptr;
    int32_t active_count = 0, total_count = 0;
    get_cached_entry_points(&entry_points, &active_count, &total_count);
    // Without a cache both loops are skipped and the list stays empty.
    if (!entry_points) total_count = 0;
    bitmap_empty_list(dialog, item_id);

    // 2.
    bool show_all = false, training_allowed = false, enable_all = false;
    int16_t first_level = INT16_MIN, last_level = INT16_MAX;
    // The held key works only where the caller allows all maps. It lists unfinished maps, lifts
    // the level range, enables every row, and lets training maps in unless this is for a net game.
    if (key_down(KEY_TO_SHOW_ALL_UNFINISHED_MAPS) && allow_all_maps) {
        show_all = enable_all = true;
        training_allowed = !net_mode;
    } else {
        // Only the solo campaign limits levels; otherwise the range stays at the full span of
        // int16_t and every row is enabled.
        if (solo) get_level_range(&first_level, &last_level);
        enable_all = !solo;
    }

    // 3.
    struct candidate {
        const full_entry_point *ep;
        bool visited;
    };
    auto included = [&](const full_entry_point *ep, bool *visited) {
        *visited = true;
        // One shared flag is enough to pass. The test also drops null entries, so code after a
        // successful call may use the pointer.
        if (!ep || !(ep->mesh_flags & filter_flags)) return false;
        if (!show_all && !(ep->mesh_flags & _mesh_is_complete_flag)) return false;
        // Outside the solo campaign visited stays true, so progress has no effect there.
        if (solo) *visited = solo_level_visited(ep->subgroup_tag, ep->plugin_index);
        if (ep->mesh_flags & _mesh_is_single_player_entry_point_flag) {
            // A secret map is left out entirely until it has been visited, where another unvisited
            // level may be shown disabled.
            if (is_secret_map(ep->subgroup_tag) && !*visited) return false;
            if (ep->level < first_level || ep->level > last_level) return false;
        }
        if ((ep->mesh_flags & _mesh_is_training_map_flag) && !training_allowed) return false;
        if (plugin_restricted && ep->plugin_index != plugin_index) return false;
        return true;
    };

    // 4. From the last cached to the first.
    const full_entry_point *default_ep = nullptr, *lowest = nullptr;
    for (int32_t i = total_count - 1; i >= 0; --i) {
        bool visited;
        const full_entry_point *ep = entry_points[i];
        if (!included(ep, &visited)) continue;
        // Going backwards, the last assignment wins, so among duplicates of the default scenario
        // the one earliest in the cache is chosen, which prefers an active plugin over an inactive
        // one. It must also have been visited. For the lowest level the comparison is strict, so a
        // tie keeps the later cached map.
        if (visited && ep->subgroup_tag == default_scenario) default_ep = ep;
        if (!(ep->mesh_flags & _mesh_is_training_map_flag) && (!lowest || ep->level < lowest->level)) lowest = ep;
    }
    const full_entry_point *target = default_ep ? default_ep : lowest;

    // 5.
    int16_t selection_index = NONE;
    bool added = false;
    for (int32_t i = total_count - 1; i >= 0; --i) {
        bool visited;
        const full_entry_point *ep = entry_points[i];
        if (!included(ep, &visited)) continue;
        // In the solo campaign an unvisited level is still enabled if it is the lowest listed or
        // the first of a hundred. With lowest level 3, levels 3, 101 and 201 are enabled while an
        // unvisited 105 is not.
        bool enabled = visited || (ep->mesh_flags & _mesh_is_training_map_flag)
            || (lowest && ep->level <= lowest->level) || ep->level % 100 == 1 || ep == default_ep || enable_all;
        ep_list_data row = {};
        row.ep = *ep;
        row.prefix_symbol = solo ? (enabled ? ENABLED_SOLO_LEVEL_PREFIX : DISABLED_SOLO_LEVEL_PREFIX) : NO_PREFIX;
        int16_t row_index = bitmap_add_data_to_list(dialog, item_id, &row, EP_LIST_DATA_SIZE, 0, enabled);
        // A row the list didn't take is passed over, so it can't be selected or counted as added.
        if (row_index == NONE) continue;
        added = true;
        if (ep == target) {
            vesk_assert(selection_index == NONE);
            selection_index = row_index;
            bitmap_select_list_item(dialog, item_id, row_index);
        }
    }
    // 6.
    if (added && bitmap_get_listbox_value(dialog, item_id) == NONE) bitmap_select_list_item(dialog, item_id, 0);
    bitmap_focus_on_list_item(dialog, item_id, int16_t(NONE));
}

void append_entry_points_to_list(dialog_data *dialog, int16_t item_id, uint32_t filter_flags, tag default_scenario,
    boolean allow_all_maps)
{
    populate_map_list(dialog, item_id, filter_flags, default_scenario, allow_all_maps, false, NONE, false);
}

void populate_map_list_plugin_restricted(dialog_data *dialog, int16_t item_id, uint32_t filter_flags,
    tag default_scenario, int16_t plugin_index, boolean net_mode)
{
    populate_map_list(dialog, item_id, filter_flags, default_scenario, true, true, plugin_index, net_mode);
}

static bool read_row(dialog_data *dialog, int16_t item_id, int16_t row, ep_list_data *data)
{
    // NONE stands for the selected row. With no selection it stays NONE, which the range check
    // below turns into a failure.
    if (row == NONE) row = bitmap_get_listbox_value(dialog, item_id);
    if (row < 0 || row >= bitmap_get_listbox_row_count(dialog, item_id)) return false;
    // The length goes in as the room available and is checked again afterwards, so a row of
    // another size isn't taken for an entry point.
    int16_t length = EP_LIST_DATA_SIZE;
    *data = {};
    bitmap_get_listbox_row_data(dialog, item_id, row, data, &length);
    return vesk_assert_true(length == EP_LIST_DATA_SIZE);
}

boolean get_entry_point_list_item_data(dialog_data *dialog, int16_t item_id, int16_t row, full_entry_point *entry_point)
{
    ep_list_data data;
    if (!read_row(dialog, item_id, row, &data)) return false;
    // A null entry_point makes this a plain test of whether the row can be read.
    if (entry_point) *entry_point = data.ep;
    return true;
}

tag get_entry_point_list_item_value(dialog_data *dialog, int16_t item_id, int16_t row)
{
    ep_list_data data;
    return read_row(dialog, item_id, row, &data) ? data.ep.subgroup_tag : tag(NONE);
}

boolean get_entry_point_list_item_name(dialog_data *dialog, int16_t item_id, int16_t row, char *name)
{
    ep_list_data data;
    if (!name || !read_row(dialog, item_id, row, &data)) return false;
    // The caller's buffer must hold the full printed_name array. The terminator takes its last
    // byte, so a name filling the array loses its last character here, unlike in a drawn row. On
    // failure the buffer is left untouched.
    memcpy(name, data.ep.printed_name, sizeof(data.ep.printed_name));
    name[sizeof(data.ep.printed_name) - 1] = 0;
    return true;
}

int16_t get_entry_point_list_item_plugin_index(dialog_data *dialog, int16_t item_id, int16_t row)
{
    ep_list_data data;
    return read_row(dialog, item_id, row, &data) ? data.ep.plugin_index : int16_t(-1);
}

uint32_t get_entry_point_list_item_mesh_flags(dialog_data *dialog, int16_t item_id, int16_t row)
{
    ep_list_data data;
    // The failure value has every bit set, so a caller must compare against it before testing
    // single flags.
    return read_row(dialog, item_id, row, &data) ? data.ep.mesh_flags : uint32_t(-1);
}

int32_t get_entry_point_list_item_prefix(dialog_data *dialog, int16_t item_id, int16_t row)
{
    ep_list_data data;
    // NO_PREFIX is returned both for an unreadable row and for one listed outside the solo
    // campaign, so it doesn't tell the two apart.
    return read_row(dialog, item_id, row, &data) ? data.prefix_symbol : NO_PREFIX;
}

} // namespace vesk
