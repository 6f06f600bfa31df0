// carnage_graph_control.cpp: the post-game graph item.

#include "dialogs/carnage_graph_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "game/game.h"

namespace vesk {

namespace {

struct carnage_graph_extra_data {
    int16_t type;
};

carnage_graph_extra_data *graph_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    if (!control || control->tag != DIALOG_CARNAGE_GRAPH_TAG) return nullptr;
    return static_cast<carnage_graph_extra_data *>(control->extra_data);
}

} // namespace

// Least version: the kind keeps the graph type it is set to and draws nothing yet; every other verb is the default
// handler's (a press tracked by the pointer).
intptr_t carnage_graph_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: return reinterpret_cast<intptr_t>(calloc(1, sizeof(carnage_graph_extra_data)));
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

bool graph_type_is_valid(int16_t type)
{
    switch (type) {
    case _total_kills_vs_time:
    case _total_damage_vs_time:
    case _player_kills_vs_time: return true;
    case _total_score_vs_time: return game_.scoring == _game_scoring_cattle_drive;
    default: return false;
    }
}

void set_carnage_graph_type(dialog_data *dialog, int16_t item_id, int16_t type)
{
    carnage_graph_extra_data *data = graph_data(dialog, item_id);
    if (!data || !graph_type_is_valid(type)) return;
    data->type = type;
    set_dialog_item_dirty(dialog, item_id);
}

int16_t get_carnage_graph_type(dialog_data *dialog, int16_t item_id)
{
    const carnage_graph_extra_data *data = graph_data(dialog, item_id);
    return data ? data->type : int16_t(NONE);
}

} // namespace vesk
