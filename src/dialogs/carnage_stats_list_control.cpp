// carnage_stats_list_control.cpp: the post-game statistics list item, a list item whose refcon is the statistics
// type it shows.

#include "dialogs/carnage_stats_list_control.h"

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/postgame_permanent_stats.h"
#include "dialogs/postgame_player_stats.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "units/player_statistics.h"

namespace vesk {

namespace {

// Turns a plain list item into the statistics list by answering two verbs itself and leaving the
// rest to list_control_def_proc. The list's refcon holds the statistics type, and that one value
// picks both the row builder and the draw proc, so it is set before the rows are rebuilt.
// ranking_sequence_id remembers which rankings the rows came from, so that a draw can notice newer
// ones and rebuild first.
inline constexpr int16_t CARNAGE_STATS_ROW_HEIGHT = 21;

bool is_stats_list(dialog_data *dialog, int16_t item_id)
{
    // extra_data is null until the creation verb has returned, so an item still being made, or one
    // whose creation gave nothing, is refused.
    control_data *control = find_control(dialog, item_id);
    return control && control->tag == DIALOG_CARNAGE_STATS_LIST_TAG && control->extra_data;
}

// The rankings the rows were last built from, one for the module as there is one post-game dialog at a time.
uint16_t ranking_sequence_id;

void rebuild_stats_rows(dialog_data *dialog, int16_t item_id)
{
    if (bitmap_get_listbox_refcon(dialog, item_id) == _stats_permanent_player_rankings) {
        rebuild_postgame_permanent_stats_list(dialog, item_id);
    } else {
        rebuild_postgame_player_stats_list(dialog, item_id);
    }
}

} // namespace

intptr_t carnage_stats_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb == _control_draw_verb && is_stats_list(dialog, item_id)) {
        // Compared at draw time, so that several ranking changes between two draws cost one
        // rebuild: with 4 stored and 6 current the rows are rebuilt once and 6 is stored.
        if (get_ranking_sequence() != ranking_sequence_id) {
            set_dialog_item_dirty(dialog, item_id);
            rebuild_stats_rows(dialog, item_id);
            ranking_sequence_id = get_ranking_sequence();
        }
        const int32_t type = bitmap_get_listbox_refcon(dialog, item_id);
        switch (type) {
        case _stats_player_or_team_rankings:
            bitmap_set_list_draw_proc(dialog, item_id, draw_player_rankings_proc);
            break;
        case _stats_permanent_player_rankings:
            bitmap_set_list_draw_proc(dialog, item_id, draw_permanent_player_rankings_proc);
            break;
        default: vhalt("What kind of stats are %d", int(type)); break;
        }
    }
    // A draw arrives here too, with the draw proc now matching the type, and the list does the
    // drawing.
    if (verb != _control_new_completion_verb) return list_control_def_proc(verb, dialog, item_id, parameters);
    intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
    // The list's own completion runs first; the refcon comes before the rebuild because
    // rebuild_stats_rows reads it to pick a builder.
    bitmap_set_listbox_refcon(dialog, item_id, _stats_player_or_team_rankings);
    rebuild_stats_rows(dialog, item_id);
    bitmap_set_list_line_height(dialog, item_id, CARNAGE_STATS_ROW_HEIGHT);
    bitmap_set_list_flag(dialog, item_id, word(_list_can_be_focused_flag | _list_has_shaded_background_flag), false);
    bitmap_set_list_flag(dialog, item_id, _list_scrollbars_have_background_flag, true);
    bitmap_set_list_gutters(dialog, item_id, 2, 2);
    ranking_sequence_id = get_ranking_sequence();
    return result;
}

bool stats_type_is_valid(int16_t type)
{
    switch (type) {
    case _stats_player_or_team_rankings: return true;
    case _stats_permanent_player_rankings: return game_.type < _game_type_local; // a replay or a network game
    default: return false;
    }
}

void set_carnage_stats_type(dialog_data *dialog, int16_t item_id, int16_t type)
{
    // A refused type leaves the refcon as it was, so the draw's switch does not reach its halt
    // through this function.
    if (!is_stats_list(dialog, item_id) || !stats_type_is_valid(type)) return;
    bitmap_set_listbox_refcon(dialog, item_id, type);
    set_dialog_item_dirty(dialog, item_id);
    rebuild_stats_rows(dialog, item_id);
}

int16_t get_carnage_stats_type(dialog_data *dialog, int16_t item_id)
{
    return is_stats_list(dialog, item_id) ? int16_t(bitmap_get_listbox_refcon(dialog, item_id)) : int16_t(NONE);
}

} // namespace vesk
