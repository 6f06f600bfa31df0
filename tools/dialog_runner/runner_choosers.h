// runner_choosers.h: the dialog runner's choosers mode: every plugin list of the dialog filled with the installed
// plugins that carry no maps and filtered by the dialog's first edit field, every map list with the base game's
// single-player maps (a double click presses the dialog's first push button), every missing plugins list with four
// fixed rows, every post-game graph and the first post-game header set to the kills graph, the other headers to the
// rankings' column headers. Hits on them do not end the run; at its end the rows each list shows, the chosen map and
// the addresses handed to the browser are printed.
#pragma once

#include <cstdio>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/button_control.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/list_control.h"
#include "dialogs/missing_plugins_list_control.h"
#include "dialogs/plugin_list_control.h"
#include "foundation/entry_points.h"
#include "net/plugin_lookup.h"

namespace vesk {

inline constexpr missing_plugin_info RUNNER_MISSING_PLUGINS[] = {
    {"Tall Grass", "www.grass.example/get", 0x1001},
    {"Old Roads", "http://roads.example/", 0x1002},
    {"Lost Banners", "banners.example", 0x1003},
    {"No Address", "", 0x1004},
};

inline void fill_runner_choosers(dialog_data *dialog)
{
    // The dialog's first push button, edit field and post-game header, in item order.
    int16_t first_button = NONE, filter = NONE, first_header = NONE;
    for (control_data *control = get_first_dialog_control(dialog); control; control = control->next) {
        if (control->tag == DIALOG_CARNAGE_HEADER_TAG && (first_header == NONE || control->item_id < first_header)) {
            first_header = control->item_id;
        }
        if (control->tag == DIALOG_BUTTON_TAG && (first_button == NONE || control->item_id < first_button)) {
            first_button = control->item_id;
        }
        if (control->tag == DIALOG_EDITTEXT_TAG && (filter == NONE || control->item_id < filter)) {
            filter = control->item_id;
        }
    }
    // The maps the new game dialog lists when the base game is the chosen map set.
    int16_t base_game[1] = {BASE_GAME_PLUGIN_INDEX};
    entry_points_open(NONE, base_game, 1);
    for (control_data *control = get_first_dialog_control(dialog); control; control = control->next) {
        const int16_t id = control->item_id;
        if (control->tag == DIALOG_PLUGIN_LIST_TAG) {
            initialize_plugin_list_control(dialog, id, nullptr, 0, false, 0, _inactive_plugin_list_control);
            if (filter != NONE) set_plugin_list_filter_control(dialog, id, filter);
        } else if (control->tag == DIALOG_MAP_LIST_TAG) {
            populate_map_list_plugin_restricted(dialog, id, _mesh_is_single_player_entry_point_flag, tag(NONE),
                BASE_GAME_PLUGIN_INDEX, false);
            if (first_button != NONE) bitmap_set_listbox_doubleclick_itemhit(dialog, id, first_button);
        } else if (control->tag == MISSING_PLUGINS_LIST_CONTROL_TAG) {
            for (const missing_plugin_info &plugin : RUNNER_MISSING_PLUGINS)
                add_missing_plugin_to_list(dialog, id, &plugin);
        } else if (control->tag == DIALOG_CARNAGE_HEADER_TAG) {
            if (id == first_header) set_carnage_header_type(dialog, id, _total_kills_vs_time, true);
            else set_carnage_header_type(dialog, id, _stats_player_or_team_rankings, false);
        } else if (control->tag == DIALOG_CARNAGE_GRAPH_TAG) {
            set_carnage_graph_type(dialog, id, _total_kills_vs_time);
        }
    }
}

// Push buttons end the run; every other item's hit is printed and the run goes on.
inline bool report_runner_choosers_hit(dialog_data *dialog, int16_t item_id)
{
    const control_data *control = find_control(dialog, item_id);
    if (!control || control->tag == DIALOG_BUTTON_TAG) return false;
    printf("hit %d\n", int(item_id));
    fflush(stdout);
    return true;
}

inline void report_runner_choosers_end(dialog_data *dialog)
{
    for (control_data *control = get_first_dialog_control(dialog); control; control = control->next) {
        const int16_t id = control->item_id;
        if (control->tag == DIALOG_PLUGIN_LIST_TAG) {
            printf("plugin list %d shows:", int(id));
            for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, id); ++row) {
                if (!bitmap_list_item_visible(dialog, id, row)) continue;
                plugin_list_data data = {};
                int16_t length = sizeof(data);
                bitmap_get_listbox_row_data(dialog, id, row, &data, &length);
                if (length == int16_t(sizeof(data))) printf(" [%.*s]", int(sizeof(data.name)), data.name);
            }
            printf("\n");
        } else if (control->tag == DIALOG_MAP_LIST_TAG) {
            printf("map list %d shows:", int(id));
            for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, id); ++row) {
                full_entry_point map = {};
                if (get_entry_point_list_item_data(dialog, id, row, &map)) {
                    printf(" [%.*s]", int(sizeof(map.printed_name)), map.printed_name);
                }
            }
            printf("\n");
            full_entry_point chosen = {};
            if (get_entry_point_list_item_data(dialog, id, int16_t(NONE), &chosen)) {
                printf("map list %d chose %s \"%.*s\" level %d\n", int(id), tag_to_string(chosen.subgroup_tag),
                    int(sizeof(chosen.printed_name)), chosen.printed_name, int(chosen.level));
            } else {
                printf("map list %d chose none\n", int(id));
            }
        }
    }
    printf("urls opened %d", int(get_urls_opened_count()));
    if (get_urls_opened_count()) printf(", the last \"%s\"", get_last_url_opened());
    printf("\n");
    fflush(stdout);
}

} // namespace vesk
