// anylogue.h: the map prologue, the map epilogue and the game epilogue.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

void cache_endgame_state(int16_t endgame_state);
void display_mesh_prologue(tag mesh);
void display_mesh_epilogue(tag mesh, boolean solo_postgame);
void mark_next_level_as_visited(tag mesh);

} // namespace vesk
