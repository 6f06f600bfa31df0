// sound_manager.cpp: the sound manager.

#include "sound/sound_manager.h"

#include "sound/sound_definitions.h"

namespace vesk {

// Least version: no back end plays yet, so there is nothing to update or mute; only the sound definition kind is
// set up, the first time only, so that collections can resolve their sequences' sounds.
void initialize_sound_manager()
{
    if (!sound_definitions.definitions) initialize_definitions(&sound_definitions);
}

void update_sound_manager(int32_t)
{
}

void sound_mute(boolean)
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem but the sound definitions is built yet, so there is nothing else to set
// up, run or free.

void initialize_sound_manager_for_new_map()
{
    initialize_definitions_for_new_map(&sound_definitions);
}

void dispose_sound_manager_from_old_map()
{
    dispose_definitions_from_old_map(&sound_definitions);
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
