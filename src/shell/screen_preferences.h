// screen_preferences.h: the "screen preferences" record: display device, mode and display options chosen by the user.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "game/upcalls.h"

namespace vesk {

inline constexpr uint16_t MINIMUM_TEXTURE_CACHE_SIZE = 16;
inline constexpr uint16_t MAXIMUM_TEXTURE_CACHE_SIZE = 512;
inline constexpr short_fixed MINIMUM_GAMMA = 128;
inline constexpr short_fixed MAXIMUM_GAMMA = 341;
inline constexpr short_fixed DEFAULT_GAMMA = 256;
inline constexpr short_fixed GAMMA_DELTA = 25;
inline constexpr int16_t MINIMUM_MAX_FPS = 15;
inline constexpr int16_t MAXIMUM_MAX_FPS = 300;
inline constexpr int16_t DEFAULT_MAX_FPS = -90;
inline constexpr int32_t SCREEN_PREFERENCES_VERSION_NUMBER = 4;


// Texture cache in MiB for a machine with this much memory, as the defaults choose it.
uint16_t default_texture_cache_size(int64_t physical_memory_bytes);
void default_screen_parameters(screen_parameters *parameters);
// True when the record is kept (perhaps repaired), false when the defaults replaced it.
bool verify_screen_parameters(screen_parameters *parameters);
bool convert_screen_parameters(const screen_parameters *old_parameters, screen_parameters *parameters, int32_t version);
void load_screen_parameters(screen_parameters *parameters);
void save_screen_parameters(const screen_parameters *parameters);

} // namespace vesk
