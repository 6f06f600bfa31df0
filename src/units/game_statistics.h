// game_statistics.h: the carnage report dialog: the rankings tables and the time graphs of the game just ended,
// shown when a film's playback ends, the game paused while it is open.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;
struct dialog_data;

inline constexpr tag GAME_STATISTICS_DIALOG_TAG = make_tag("pocr");
inline constexpr tag GAME_STATISTICS_DIALOG_BACKGROUND_TAG = make_tag("infs");
inline constexpr int16_t CARNAGE_BUTTON_SEQUENCE_INDEX = 10; // of the internal dialog elements

// The dialog's items.
enum : int16_t {
    iOK = 1,
    iSTATS,  // the carnage statistics list
    iGRAPHS, // the carnage graph
    iHEADER, // the header above the two
    iCARNAGE_BUTTON_1,
    iCARNAGE_BUTTON_2,
    iCARNAGE_BUTTON_3,
    iCARNAGE_BUTTON_4,
    iCARNAGE_BUTTON_5,
    iCARNAGE_BUTTON_6,
    iCARNAGE_BUTTON_7,
};

// Opens the report (a second call gives the one already open) and pauses the game; null when it cannot be made or
// the game's data has no "pocr" definition.
dialog_data *open_postgame_carnage_report_dialog();
// Closes it and lets the game run again; nothing when none is open.
void close_postgame_carnage_report_dialog();
// The open report, null when none is.
dialog_data *get_postgame_carnage_report_dialog();
void carnage_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *action);
// Shows a statistics type (is_graph false) or a graph type; a type without data changes nothing.
void start_showing_proper_stats(dialog_data *dialog, int16_t type, bool is_graph);

// The same report inside another dialog: its items, the buttons in the order statistics types then graph types.
struct carnage_report_items {
    int16_t stats, graphs, header;
    int16_t first_button, last_button;
};
// The buttons' flags and art, each enabled only when its table or graph has data.
void prepare_carnage_report_buttons(dialog_data *dialog, const carnage_report_items *items);
// Shows a type and presses its button alone; a type without data changes nothing.
void show_carnage_report_type(dialog_data *dialog, const carnage_report_items *items, int16_t type, bool is_graph);

} // namespace vesk
