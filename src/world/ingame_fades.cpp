// ingame_fades.cpp: in-game fades of the screen.

#include "world/ingame_fades.h"

#include "render/render_rasterize.h"

namespace vesk {

// Least version: fades are not built yet, so there is nothing to set up.
void initialize_ingame_fades()
{
    register_postrasterization_effect(2, rasterize_ingame_fades);
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_ingame_fades_for_new_game()
{
}

void update_ingame_fades()
{
}

} // namespace vesk

namespace vesk {

// Least version: no fade runs yet, so a frame is never faded.
void rasterize_ingame_fades(view_data *)
{
}

} // namespace vesk
