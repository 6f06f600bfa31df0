// game_statistics.cpp: the carnage report dialog.
//
// Buttons 5 and 6 choose the two statistics tables, 7 to 11 the five graphs; each is enabled only when the game has
// that table's or graph's data, and the one showing stays pressed. Presentation only: the pause is the shell's.

#include "units/game_statistics.h"

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/list_control.h"
#include "foundation/definitions.h"
#include "game/upcalls.h"
#include "graphics/shapes.h"

namespace vesk {

namespace {

dialog_data *carnage_dialog = nullptr;
uint32_t carnage_dialog_serial = 0;

// The report while it is still open, null when it was disposed of elsewhere (its pause is still lifted by
// close_postgame_carnage_report_dialog).
dialog_data *open_carnage_dialog()
{
    return carnage_dialog && dialog_is_open(carnage_dialog, carnage_dialog_serial) ? carnage_dialog : nullptr;
}

inline constexpr int16_t FIRST_STATS_BUTTON = iCARNAGE_BUTTON_1;
inline constexpr int16_t FIRST_GRAPH_BUTTON = int16_t(iCARNAGE_BUTTON_1) + int16_t(NUMBER_OF_STATS_TYPES);
static_assert(FIRST_GRAPH_BUTTON + int16_t(NUMBER_OF_GRAPH_TYPES) - 1 == int16_t(iCARNAGE_BUTTON_7));

const carnage_report_items report_items = {iSTATS, iGRAPHS, iHEADER, iCARNAGE_BUTTON_1, iCARNAGE_BUTTON_7};

int16_t button_of(const carnage_report_items *items, int16_t type, bool is_graph)
{
    return int16_t(items->first_button + (is_graph ? NUMBER_OF_STATS_TYPES : 0) + type);
}

// A collection of the game's data by tag, loaded if need be but never reloaded (the elements are in use by every
// dialog); NONE without one.
int16_t collection_for_dialog(tag collection)
{
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

} // namespace

dialog_data *open_postgame_carnage_report_dialog()
{
    if (dialog_data *open = open_carnage_dialog()) return open;
    // A game folder without the definition shows no report rather than ending the program at a film's end.
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(GAME_STATISTICS_DIALOG_TAG, &bounds)) return nullptr;
    dialog_data *dialog = new_dialog(GAME_STATISTICS_DIALOG_TAG, carnage_dialog_handler_proc, nullptr, NONE, 0);
    if (!dialog) return nullptr;

    dialog->default_item = iOK;
    bitmap_set_list_flag(dialog, iSTATS, _list_has_shaded_background_flag, true);
    const int16_t background = collection_for_dialog(GAME_STATISTICS_DIALOG_BACKGROUND_TAG);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    prepare_carnage_report_buttons(dialog, &report_items);

    start_showing_proper_stats(dialog, _stats_player_or_team_rankings, false);
    carnage_dialog = dialog;
    carnage_dialog_serial = dialog->serial;
    pause_game(true);
    return dialog;
}

void close_postgame_carnage_report_dialog()
{
    if (!carnage_dialog) return;
    if (dialog_data *open = open_carnage_dialog()) dispose_dialog(open);
    carnage_dialog = nullptr;
    pause_game(false);
}

dialog_data *get_postgame_carnage_report_dialog()
{
    return open_carnage_dialog();
}

void carnage_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *)
{
    if (item_id == iOK) {
        close_postgame_carnage_report_dialog();
    } else if (item_id >= FIRST_STATS_BUTTON && item_id < FIRST_GRAPH_BUTTON) {
        start_showing_proper_stats(dialog, int16_t(item_id - FIRST_STATS_BUTTON), false);
    } else if (item_id >= FIRST_GRAPH_BUTTON && item_id <= iCARNAGE_BUTTON_7) {
        start_showing_proper_stats(dialog, int16_t(item_id - FIRST_GRAPH_BUTTON), true);
    }
}

void start_showing_proper_stats(dialog_data *dialog, int16_t type, bool is_graph)
{
    show_carnage_report_type(dialog, &report_items, type, is_graph);
}

void prepare_carnage_report_buttons(dialog_data *dialog, const carnage_report_items *items)
{
    const int16_t elements = collection_for_dialog(INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG);
    for (int16_t item = items->first_button; item <= items->last_button; ++item) {
        set_button_control_flags(dialog, item, _button_control_locks_flag);
        if (elements != NONE) set_button_control_shape(dialog, item, elements, CARNAGE_BUTTON_SEQUENCE_INDEX);
    }
    for (int16_t type = 0; type < NUMBER_OF_STATS_TYPES; ++type)
        bitmap_set_item_enabled(dialog, button_of(items, type, false), stats_type_is_valid(type));
    for (int16_t type = 0; type < NUMBER_OF_GRAPH_TYPES; ++type)
        bitmap_set_item_enabled(dialog, button_of(items, type, true), graph_type_is_valid(type));
}

void show_carnage_report_type(dialog_data *dialog, const carnage_report_items *items, int16_t type, bool is_graph)
{
    if (is_graph) {
        if (!graph_type_is_valid(type)) return;
        bitmap_set_item_visible(dialog, items->stats, false);
        bitmap_set_item_visible(dialog, items->graphs, true);
        set_carnage_graph_type(dialog, items->graphs, type);
    } else {
        if (!stats_type_is_valid(type)) return;
        bitmap_set_item_visible(dialog, items->stats, true);
        bitmap_set_item_visible(dialog, items->graphs, false);
        set_carnage_stats_type(dialog, items->stats, type);
    }
    set_carnage_header_type(dialog, items->header, type, is_graph);
    const int16_t pressed = button_of(items, type, is_graph);
    for (int16_t item = items->first_button; item <= items->last_button; ++item)
        set_button_control_state(dialog, item, item == pressed ? 1 : 0);
}

} // namespace vesk
