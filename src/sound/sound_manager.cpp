// sound_manager.cpp: the sound manager.

#include "sound/sound_manager.h"

namespace vesk {

// Least version: sound is not built yet, so there is nothing to set up, update or mute.
void initialize_sound_manager()
{
}

void update_sound_manager(int32_t)
{
}

void sound_mute(boolean)
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_sound_manager_for_new_map()
{
}

void dispose_sound_manager_from_old_map()
{
}

void initialize_sound_mesh_parameters_for_new_map()
{
}

void continuous_volume_adjustment(boolean /*down*/, boolean /*up*/, boolean /*extreme*/)
{
}

// Least version: ambient sounds are not built yet, so no palette entry resolves.
void new_sound_source_palette_entry(marker_palette_entry * /*entry*/)
{
}

// Least version: ambient sounds are not built yet, so a marker places no sound source.
int16_t new_sound_source(marker_data * /*marker*/)
{
    return NONE;
}

} // namespace vesk
