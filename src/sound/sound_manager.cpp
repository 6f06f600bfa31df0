// sound_manager.cpp: the sound manager.

#include "sound/sound_manager.h"

namespace vesk {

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
