// interface.cpp: the interface definition, mouse cursor and interface effects.

#include "interface/interface.h"

namespace vesk {

// Least version: the interface is not built yet, so there is nothing to set up.
void initialize_interface()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_interface_for_new_map(tag /*interface_tag*/)
{
}

void dispose_interface_from_old_map()
{
}

void open_unit_trading_dialog()
{
}

void position_unit_trading_dialog()
{
}

void close_unit_trading_dialog()
{
}

void dispose_unit_trading_dialog()
{
}

void initialize_status_bar_for_new_map()
{
}

void initialize_control_bar_for_new_map()
{
}

void dispose_status_bar_from_old_map()
{
}

void dispose_control_bar_from_old_map()
{
}

void set_status_bar_visible(boolean /*visible*/)
{
}

void set_control_bar_visible(boolean /*visible*/)
{
}

void update_control_bar()
{
}

void update_status_bar()
{
}

void cache_endgame_state(int16_t /*endgame_state*/)
{
}

void push_help_button()
{
}

void close_postgame_report_dialog()
{
}

void close_quit_dialog()
{
}

void close_hints_dialog()
{
}

void handle_preferences_dialog(boolean /*from_running_game*/)
{
}

void display_mesh_prologue(tag /*mesh*/)
{
}

void display_mesh_epilogue(tag /*mesh*/, boolean /*solo_postgame*/)
{
}

void mark_next_level_as_visited(tag /*mesh*/)
{
}

void autosave_game(boolean /*save*/)
{
}

} // namespace vesk
