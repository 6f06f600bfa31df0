// sound_manager.h: the sound manager.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_sound_manager();
void update_sound_manager(int32_t ticks_elapsed);
void sound_mute(boolean mute);

void initialize_sound_manager_for_new_map();
void dispose_sound_manager_from_old_map();
void initialize_sound_mesh_parameters_for_new_map();
void continuous_volume_adjustment(boolean down, boolean up, boolean extreme);

} // namespace vesk
