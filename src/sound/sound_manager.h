// sound_manager.h: the sound manager.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_sound_manager();
void update_sound_manager(int32_t ticks_elapsed);
void sound_mute(boolean mute);

} // namespace vesk
