// anylogue.cpp: the map prologue, the map epilogue and the game epilogue.

#include "interface/anylogue.h"

namespace vesk {

// Least version: the prologue and epilogue dialogs are not built yet, so a map goes straight on and no outcome is
// kept.
void cache_endgame_state(int16_t)
{
}

void display_mesh_prologue(tag)
{
}

void display_mesh_epilogue(tag, boolean)
{
}

void mark_next_level_as_visited(tag)
{
}

} // namespace vesk
