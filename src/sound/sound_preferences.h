// sound_preferences.h: the "sound" preference record and the volume keys.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

inline constexpr int32_t SOUND_PREFERENCES_VERSION_NUMBER = 1;

enum : uint16_t {
    _sound_preferences_3D_positional_audio_flag = 1, // the back end adds the map's reverb
    _sound_preferences_ambient_flag = 2,
    _sound_preferences_no_cutscenes_flag = 4,
    _sound_preferences_disable_menu_music_flag = 8,
    NUMBER_OF_SOUND_PREFERENCES_FLAGS = 4
};

enum : int16_t { _sound_provider_none = -1, _sound_provider_native, _sound_provider_openal, _sound_provider_count };

struct sound_preferences {
    uint16_t flags;
    int16_t sound_channel_count; // 1 to 5; kept, the manager always has five foreground channels
    short_fixed master_volume;   // 0 to 256
    short_fixed master_pitch;    // always 256
    int16_t provider_id;
    int16_t padding;
};
static_assert(sizeof(sound_preferences) == 12);
inline constexpr byte_swap_code sound_preferences_bs_data[] = {_begin_bs_array, 6, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(sound_preferences_bs_data, sizeof(sound_preferences)));

// The volume popup's strings ('insv').
inline constexpr tag INTERNAL_SOUND_VOLUME_STRING_TAG = make_tag("insv");
enum : int16_t {
    _sound_volume_string_index,
    _sound_volume_off_string_index,
    _sound_volume_percentage_string_index,
};

struct preferences_globals;
void default_sound_preferences(preferences_globals *preferences);
bool verify_sound_preferences(preferences_globals *preferences);

// The record, read again (with defaults and checks) by every read; null while not loaded.
sound_preferences *read_sound_preferences();
sound_preferences *get_sound_preferences();
void write_sound_preferences();
void free_sound_preferences();

// Once a frame, with the held states of the volume-down, volume-up and extreme keys.
void continuous_volume_adjustment(boolean down, boolean up, boolean extreme);

// Test seam: the millisecond clock the volume keys read (null: the machine's).
void set_volume_key_clock_for_tests(uint32_t (*clock)());

} // namespace vesk
