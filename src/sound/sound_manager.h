// sound_manager.h: the sound manager.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_sound_manager();
void update_sound_manager(int32_t ticks_elapsed);
void sound_mute(boolean mute);

void initialize_sound_manager_for_new_map();
void dispose_sound_manager_from_old_map();
void initialize_sound_mesh_parameters_for_new_map();
void continuous_volume_adjustment(boolean down, boolean up, boolean extreme);

void new_sound_source_palette_entry(marker_palette_entry *entry);
int16_t new_sound_source(marker_data *marker);

} // namespace vesk
