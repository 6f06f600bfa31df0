// carnage_header_control.cpp: the post-game header item: the graph's title, or the column header of the statistics
// list.

#include "dialogs/carnage_header_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/postgame_permanent_stats.h"
#include "dialogs/postgame_player_stats.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

// Fills the item with translucent black and then draws over it either a graph's title or the
// column headings of the statistics list. One type number serves both uses, and a flag stored
// beside it tells which set of types it belongs to. The setter stores the pair as given and marks
// the item dirty; the number is tested only at the draw verb, by the routine that the flag
// selects.
static constexpr fixed_fraction HEADER_BACKGROUND_TRANSPARENCY = 10922;

namespace {

// type is a graph type when is_graph is true and a statistics list type otherwise, so the two have
// to be set together.
struct carnage_header_extra_data {
    int16_t type;
    boolean is_graph;
};

// The tag is tested before the cast, since extra_data holds this record only for a carnage header;
// a missing item also gives null.
carnage_header_extra_data *header_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    if (!control || control->tag != DIALOG_CARNAGE_HEADER_TAG) return nullptr;
    return static_cast<carnage_header_extra_data *>(control->extra_data);
}

} // namespace

static void draw_graph_title(bitmap_data *destination, const rectangle2d &bounds, int16_t type)
{
    if (type < 0 || type >= NUMBER_OF_GRAPH_TYPES) {
        vhalt("What kind of graph is %d", int(type));
        return;
    }
    int16_t list = string_list_tag_to_string_index(GRAPH_STRING_LIST_TAG);
    // The graph type is the index into the string list, so the list must keep the order of the
    // graph types. A missing list is caught before its strings are counted, and a list that is too
    // short gives no title, leaving just the background.
    const char *title = list == NONE || type >= count_strings_in_list(list) ? nullptr
                                                                            : get_string_from_list(list, type);
    int16_t font = get_interface_font_index(0);
    if (!title || font == NONE) return;
    draw_string(destination, nullptr, &bounds, nullptr, font, _font_style_bold, &white, title,
        _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag, 0);
}

static void draw_stats_column_header(bitmap_data *destination, const rectangle2d &bounds, int16_t type)
{
    switch (type) {
    case _stats_player_or_team_rankings: draw_player_stats_header(destination, &bounds); break;
    case _stats_permanent_player_rankings: draw_permanent_stats_header(destination, &bounds); break;
    default: vhalt("What kind of stats type is %d", int(type)); break;
    }
}

intptr_t carnage_header_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    // Zeroed memory makes a new item a column header of type 0 until set_carnage_header_type is
    // called.
    case _control_new_verb: return reinterpret_cast<intptr_t>(calloc(1, sizeof(carnage_header_extra_data)));
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_draw_verb: {
        const carnage_header_extra_data *data = header_data(dialog, item_id);
        if (!data) return 0;
        bitmap_data *destination = static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap;
        rectangle2d bounds;
        get_dialog_item_bounds(dialog, item_id, &bounds);
        fill_rectangle_clipped(destination, &black, &bounds, nullptr, HEADER_BACKGROUND_TRANSPARENCY,
            get_transparency_table(0));
        if (data->is_graph) draw_graph_title(destination, bounds, data->type);
        else draw_stats_column_header(destination, bounds, data->type);
        return 0;
    }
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
    // The caller may pass null for is_graph; otherwise it is written even when the item is not a
    // carnage header, as false.
    if (is_graph) *is_graph = data && data->is_graph;
    return data ? data->type : int16_t(NONE);
}

} // namespace vesk
