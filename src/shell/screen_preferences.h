// screen_preferences.h: the "screen preferences" record: display device, mode and display options chosen by the user.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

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
inline constexpr int SCREEN_PREFERENCES_DEVICE_NAME_LENGTH = 64;

enum : uint16_t {
    _screen_pref_32bit_flag = 1,
    _screen_pref_landscape_filtering_flag = 2,
    _screen_pref_fog_enabled_flag = 4,
    _screen_pref_highres_sprites_flag = 8,
    _screen_pref_windowed_flag = 16,
    _screen_pref_landscape_textures_flag = 32,
    _screen_pref_anisotropic_filtering_flag = 64,
    _screen_pref_vsync_enabled_flag = 128,
    _screen_pref_fullscreen_windowed_flag = 256,
    _screen_pref_texture_cache_size_updated_flag = 512,
    NUMBER_OF_SCREEN_FLAGS = 10,
};
// The flags that belong to a device: all but fog, windowed and full-screen-windowed.
inline constexpr int16_t _screen_pref_per_device_mask = -277;

struct screen_parameters {
    uint16_t texture_cache_size;
    uint16_t flags;
    int16_t device_index;
    int16_t mode_index;
    short_fixed gamma;
    int16_t max_fps;
    uint16_t width;
    uint16_t height;
    int32_t rasterizer_id;
    char device_name[SCREEN_PREFERENCES_DEVICE_NAME_LENGTH];
};
static_assert(sizeof(screen_parameters) == 84);

inline constexpr byte_swap_code screen_parameters_byte_swapping_data[] = {
    _begin_bs_array,
    1,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _4byte,
    SCREEN_PREFERENCES_DEVICE_NAME_LENGTH,
    _end_bs_array,
};
static_assert(byte_swap_codes_measure(screen_parameters_byte_swapping_data, sizeof(screen_parameters)));

// Texture cache in MiB for a machine with this much memory, as the defaults choose it.
uint16_t default_texture_cache_size(int64_t physical_memory_bytes);
void default_screen_parameters(screen_parameters *parameters);
// True when the record is kept (perhaps repaired), false when the defaults replaced it.
bool verify_screen_parameters(screen_parameters *parameters);
bool convert_screen_parameters(const screen_parameters *old_parameters, screen_parameters *parameters, int32_t version);
void load_screen_parameters(screen_parameters *parameters);
void save_screen_parameters(const screen_parameters *parameters);

} // namespace vesk
