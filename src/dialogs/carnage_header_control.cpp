// carnage_header_control.cpp: the post-game header item.

#include "dialogs/carnage_header_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"

namespace vesk {

namespace {

struct carnage_header_extra_data {
    int16_t type;
    boolean is_graph;
};

carnage_header_extra_data *header_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    if (!control || control->tag != DIALOG_CARNAGE_HEADER_TAG) return nullptr;
    return static_cast<carnage_header_extra_data *>(control->extra_data);
}

} // namespace

// Least version: the kind keeps the type it is set to and draws nothing yet; every other verb is the default
// handler's (a press tracked by the pointer).
intptr_t carnage_header_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: return reinterpret_cast<intptr_t>(calloc(1, sizeof(carnage_header_extra_data)));
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

void set_carnage_header_type(dialog_data *dialog, int16_t item_id, int16_t type, bool is_graph)
{
    carnage_header_extra_data *data = header_data(dialog, item_id);
    if (!data) return;
    data->type = type;
    data->is_graph = is_graph;
    set_dialog_item_dirty(dialog, item_id);
}

int16_t get_carnage_header_type(dialog_data *dialog, int16_t item_id, bool *is_graph)
{
    const carnage_header_extra_data *data = header_data(dialog, item_id);
    if (is_graph) *is_graph = data && data->is_graph;
    return data ? data->type : int16_t(NONE);
}

} // namespace vesk
