// carnage_stats_list_control.cpp: the post-game statistics list item.

#include "dialogs/carnage_stats_list_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "game/game.h"

namespace vesk {

namespace {

struct carnage_stats_extra_data {
    int16_t type;
};

carnage_stats_extra_data *stats_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    if (!control || control->tag != DIALOG_CARNAGE_STATS_LIST_TAG) return nullptr;
    return static_cast<carnage_stats_extra_data *>(control->extra_data);
}

} // namespace

// Least version: the kind keeps the statistics type it is set to and builds no rows yet; every other verb is the
// default handler's (a press tracked by the pointer, nothing drawn).
intptr_t carnage_stats_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: return reinterpret_cast<intptr_t>(calloc(1, sizeof(carnage_stats_extra_data)));
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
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
    carnage_stats_extra_data *data = stats_data(dialog, item_id);
    if (!data || !stats_type_is_valid(type)) return;
    data->type = type;
    set_dialog_item_dirty(dialog, item_id);
}

int16_t get_carnage_stats_type(dialog_data *dialog, int16_t item_id)
{
    const carnage_stats_extra_data *data = stats_data(dialog, item_id);
    return data ? data->type : int16_t(NONE);
}

} // namespace vesk
